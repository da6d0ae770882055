/*
 * Keeps a per-item check state beside a subclassed owner-drawn list box. windowProc watches the
 * messages that add, delete or clear items so that _checks stays in step with the list. It also
 * turns clicks and the space bar into toggles. reflectDrawItem paints each item's box from _checks
 * and then its text. Item height and box size come from onAttached, which reads the font and the
 * window's DPI.
 */
#include "windows/ui/CheckListBoxControl.h"

#include "foundation/Sentries.h"
#include "foundation/ShownText.h"
#include "foundation/Trace.h"
#include "windows/ui/Dpi.h"

#include <algorithm>

namespace Windows {

namespace {
const int CheckBoxSize = 13;
const int CheckMargin = 2;
} // namespace

bool CheckListBoxControl::create(HWND parent, int id, const RECT& bounds, HWND insertAfter)
{
    HWND window = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
            LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
        bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return false;
    // The list takes the parent dialog's font, so its text matches the dialog.
    SendMessageW(window, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
    // The z-order position sets the tab order among the dialog's controls.
    SetWindowPos(window, insertAfter ? insertAfter : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!subclassWindow(window)) {
        DestroyWindow(window);
        return false;
    }
    return true;
}

void CheckListBoxControl::onAttached()
{
    // Items already present when attaching start unchecked.
    _checks.assign(static_cast<size_t>(std::max(0, count())), BST_UNCHECKED);
    // Read before scaled is used below.
    _dpi = WindowDpi(hwnd());
    TEXTMETRICW metrics{};
    {
        const WindowDCSentry dc(hwnd());
        const SelectionSentry font(dc.get(), reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0)));
        GetTextMetricsW(dc.get(), &metrics);
    }
    // At 96 DPI, a font 16 pixels high gives items max(16, 13) + 2 = 18 pixels high.
    const int height = std::max(static_cast<int>(metrics.tmHeight), scaled(CheckBoxSize)) + 2;
    SendMessageW(hwnd(), LB_SETITEMHEIGHT, 0, height);
}

int CheckListBoxControl::addString(const std::wstring& text) const
{
    return static_cast<int>(SendMessageW(hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CheckListBoxControl::count() const
{
    return hwnd() ? static_cast<int>(SendMessageW(hwnd(), LB_GETCOUNT, 0, 0)) : 0;
}

std::wstring CheckListBoxControl::itemText(int index) const
{
    return listItemText(LB_GETTEXTLEN, LB_GETTEXT, index);
}

LPARAM CheckListBoxControl::itemData(int index) const
{
    return SendMessageW(hwnd(), LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

void CheckListBoxControl::setItemData(int index, LPARAM data) const
{
    SendMessageW(hwnd(), LB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

int CheckListBoxControl::currentSelection() const
{
    return static_cast<int>(SendMessageW(hwnd(), LB_GETCURSEL, 0, 0));
}

void CheckListBoxControl::resetContent() const
{
    SendMessageW(hwnd(), LB_RESETCONTENT, 0, 0);
}

int CheckListBoxControl::getCheck(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < _checks.size() ? _checks[static_cast<size_t>(index)]
                                                                     : BST_UNCHECKED;
}

void CheckListBoxControl::setCheck(int index, int state)
{
    if (index < 0 || static_cast<size_t>(index) >= _checks.size())
        return;
    _checks[static_cast<size_t>(index)] = state;
    RECT bounds{};
    // Only that item is repainted; background erasing is off because drawing fills the whole item.
    if (SendMessageW(hwnd(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&bounds)) !=
        LB_ERR)
        InvalidateRect(hwnd(), &bounds, FALSE);
}

bool CheckListBoxControl::setCheck(const std::wstring& text)
{
    // Each pass asks the list box for the item's text, so a search reads every item up to the
    // match.
    for (int index = 0; index < count(); ++index) {
        if (itemText(index) == text) {
            setCheck(index, BST_CHECKED);
            return true;
        }
    }
    TRACE(L"CheckListBoxControl::setCheck: Unable to check item [%s].\n", text.c_str());
    return false;
}

void CheckListBoxControl::setChecks(const std::vector<std::wstring>& texts)
{
    for (const std::wstring& text : texts)
        setCheck(text);
}

void CheckListBoxControl::setChecks(const std::set<std::wstring>& texts)
{
    for (const std::wstring& text : texts)
        setCheck(text);
}

void CheckListBoxControl::setAllChecks(int state)
{
    std::fill(_checks.begin(), _checks.end(), state);
    if (hwnd())
        InvalidateRect(hwnd(), nullptr, FALSE);
}

std::vector<int> CheckListBoxControl::checkedIndices() const
{
    std::vector<int> indices;
    // Walks _checks rather than the list box, so the result follows the stored states only.
    for (size_t index = 0; index < _checks.size(); ++index) {
        if (_checks[index] == BST_CHECKED)
            indices.push_back(static_cast<int>(index));
    }
    return indices;
}

std::vector<LPARAM> CheckListBoxControl::checkedItemData() const
{
    std::vector<LPARAM> data;
    for (int index : checkedIndices())
        data.push_back(itemData(index));
    return data;
}

std::vector<std::wstring> CheckListBoxControl::checkedTexts() const
{
    std::vector<std::wstring> texts;
    for (int index : checkedIndices())
        texts.push_back(itemText(index));
    return texts;
}

std::set<std::wstring> CheckListBoxControl::checkedTextSet() const
{
    std::vector<std::wstring> texts = checkedTexts();
    return std::set<std::wstring>(texts.begin(), texts.end());
}

bool CheckListBoxControl::anyChecked() const
{
    return std::find(_checks.begin(), _checks.end(), BST_CHECKED) != _checks.end();
}

int CheckListBoxControl::checkAreaWidth() const
{
    // At 96 DPI this is 2 + 13 + 2 = 17 pixels, the strip left of the text where a click toggles.
    return scaled(CheckMargin) + scaled(CheckBoxSize) + scaled(CheckMargin);
}

int CheckListBoxControl::scaled(int pixels) const
{
    return ScaleForDpi(pixels, _dpi);
}

void CheckListBoxControl::toggle(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= _checks.size())
        return;
    // A checked item becomes unchecked; an unchecked or indeterminate item becomes checked.
    setCheck(index, getCheck(index) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    // Carries the current selection, not the toggled index; after a click both are the same,
    // because the default handling selected the item first.
    checkChangedSignal.emit(currentSelection());
}

bool CheckListBoxControl::reflectCommand(UINT code)
{
    if (code != LBN_SELCHANGE)
        return false;
    selectionChangedSignal.emit(currentSelection());
    return true;
}

bool CheckListBoxControl::reflectDrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT bounds = item.rcItem;
    // A negative id means the list has no items, so only the focus rectangle is drawn.
    if (static_cast<int>(item.itemID) < 0) {
        if (item.itemState & ODS_FOCUS)
            DrawFocusRect(dc, &bounds);
        return true;
    }
    const int index = static_cast<int>(item.itemID);
    RECT checkArea = bounds;
    checkArea.right = checkArea.left + checkAreaWidth();
    RECT textArea = bounds;
    textArea.left = checkArea.right;

    if (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const bool enabled = IsWindowEnabled(hwnd()) != FALSE;
        FillRect(dc, &checkArea, GetSysColorBrush(COLOR_WINDOW));
        FillRect(dc, &textArea, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

        const int boxSize = scaled(CheckBoxSize);
        const int top = checkArea.top + (checkArea.bottom - checkArea.top - boxSize) / 2;
        RECT box{checkArea.left + scaled(CheckMargin), top, checkArea.left + scaled(CheckMargin) + boxSize,
                 top + boxSize};
        UINT state = DFCS_BUTTONCHECK;
        const int check = getCheck(index);
        if (check == BST_CHECKED)
            state |= DFCS_CHECKED;
        else if (check == BST_INDETERMINATE)
            state = DFCS_BUTTON3STATE | DFCS_CHECKED;
        if (!enabled)
            state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &box, DFC_BUTTON, state);

        const std::wstring text = ShownText(itemText(index));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(!enabled   ? COLOR_GRAYTEXT
                                     : selected ? COLOR_HIGHLIGHTTEXT
                                                : COLOR_WINDOWTEXT));
        RECT textBounds = textArea;
        textBounds.left += scaled(CheckMargin);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textBounds,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // DrawFocusRect inverts, so a focus change draws it once to show it and once more to remove
    // it.
    if ((item.itemAction & ODA_FOCUS) || ((item.itemAction & ODA_DRAWENTIRE) && (item.itemState & ODS_FOCUS)))
        DrawFocusRect(dc, &textArea);
    return true;
}

LRESULT CheckListBoxControl::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        LRESULT index = defaultProc(message, wParam, lParam);
        // The returned index is where the item went, possibly mid-list in a sorted list; negative
        // error codes add no entry.
        if (index >= 0 && static_cast<size_t>(index) <= _checks.size())
            _checks.insert(_checks.begin() + index, BST_UNCHECKED);
        return index;
    }
    case LB_DELETESTRING: {
        LRESULT remaining = defaultProc(message, wParam, lParam);
        // The deleted item's check is removed only when the list box reports success.
        if (remaining != LB_ERR && wParam < _checks.size())
            _checks.erase(_checks.begin() + static_cast<std::ptrdiff_t>(wParam));
        return remaining;
    }
    case LB_RESETCONTENT:
        _checks.clear();
        return defaultProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The default handling runs first, so the click also selects the item before any toggle.
        LRESULT result = defaultProc(message, wParam, lParam);
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        LRESULT hit = SendMessageW(hwnd(), LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
        // HIWORD set: the point is below the last item.
        if (HIWORD(hit) == 0 && (message == WM_LBUTTONDBLCLK || point.x < checkAreaWidth()))
            toggle(LOWORD(hit));
        return result;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // With no selection the index is LB_ERR, which toggle ignores.
            toggle(currentSelection());
            return 0;
        }
        break;
    case WM_CHAR:
        // The space toggled a check; it must not also search for an item starting with a space.
        if (wParam == L' ')
            return 0;
        break;
    }
    return defaultProc(message, wParam, lParam);
}

} // namespace Windows
