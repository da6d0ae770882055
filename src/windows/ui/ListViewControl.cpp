/*
 * Wraps a dialog's list-view control by sending LVM_* messages to hwnd(). Selection changes that
 * the class makes itself run inside a Quiet scope, which raises _quiet so that reflectNotify does
 * not pass them on. reflectNotify turns LVN_ITEMCHANGED notifications into the state-change and
 * check-toggle signals. windowProc lets the default painting run first and then draws _emptyText
 * over a list that has no items.
 */
#include "windows/ui/ListViewControl.h"

#include "foundation/Sentries.h"
#include "foundation/Trace.h"

namespace Windows {

// Keeps the state-change signal quiet while the control changes selections itself.
class ListViewControl::Quiet {
public:
    // A counter rather than a flag, so scopes can nest: the signal comes back only when every
    // Quiet alive has ended. Only notifications that reach reflectNotify while the scope lives are
    // kept quiet.
    explicit Quiet(ListViewControl& list) : _list(list) { ++_list._quiet; }
    ~Quiet() { --_list._quiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    ListViewControl& _list;
};

int ListViewControl::count() const
{
    return hwnd() ? static_cast<int>(SendMessageW(hwnd(), LVM_GETITEMCOUNT, 0, 0)) : 0;
}

bool ListViewControl::hasSelection() const
{
    return hwnd() && SendMessageW(hwnd(), LVM_GETSELECTEDCOUNT, 0, 0) > 0;
}

std::vector<int> ListViewControl::selectedIndices() const
{
    std::vector<int> indices;
    // A control that is not attached (or no list view) answers 0 to everything, which would be item 0 for
    // ever: only a later item within the list counts.
    const int items = count();
    // LVM_GETNEXTITEM with start -1 searches from the first item, and each found index becomes the
    // next start. With items 2 and 5 selected out of 8, -1 gives 2, 2 gives 5, and 5 gives -1,
    // which ends the loop.
    for (int index = -1;;) {
        const int next = static_cast<int>(
            SendMessageW(hwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(index), MAKELPARAM(LVNI_SELECTED, 0)));
        if (next <= index || next >= items)
            return indices;
        indices.push_back(next);
        index = next;
    }
}

// Only the bits named in mask change, and the other state bits of the item stay as they are. The
// index is not checked here, so callers check it first.
void ListViewControl::setItemState(int index, UINT state, UINT mask) const
{
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(hwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void ListViewControl::selectItem(int index, bool select)
{
    // inRange asks the control for its count on every call, so an unattached control rejects every
    // index.
    if (!inRange(index)) {
        REPORT_FAILURE(L"ListViewControl::selectItem: List item is out of range!");
        return;
    }
    Quiet quiet(*this);
    setItemState(index, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void ListViewControl::focusItem(int index)
{
    if (!inRange(index)) {
        REPORT_FAILURE(L"ListViewControl::focusItem: List item is out of range!");
        return;
    }
    Quiet quiet(*this);
    setItemState(index, LVIS_FOCUSED, LVIS_FOCUSED);
}

void ListViewControl::deselectAll()
{
    Quiet quiet(*this);
    // Index -1 stands for every item.
    setItemState(-1, 0, LVIS_SELECTED);
}

// Each out-of-range index writes its own failure report and is skipped, and the remaining indices
// are still selected. With deselectFirst false, the indices are added to the current selection.
void ListViewControl::selectItems(const std::vector<int>& indices, bool deselectFirst)
{
    if (deselectFirst)
        deselectAll();
    for (int index : indices)
        selectItem(index);
}

void ListViewControl::deleteAllItems()
{
    Quiet quiet(*this);
    // Any item-state notifications raised while the items are removed reach no listener.
    SendMessageW(hwnd(), LVM_DELETEALLITEMS, 0, 0);
}

void ListViewControl::showSelectionAlways(bool show) const
{
    LONG_PTR style = GetWindowLongPtrW(hwnd(), GWL_STYLE);
    // LVS_SHOWSELALWAYS keeps the selection highlighted while the control does not have the focus.
    style = show ? (style | LVS_SHOWSELALWAYS) : (style & ~static_cast<LONG_PTR>(LVS_SHOWSELALWAYS));
    SetWindowLongPtrW(hwnd(), GWL_STYLE, style);
}

void ListViewControl::setExtendedStyle(DWORD mask, DWORD style) const
{
    // Only the extended-style bits in mask are changed; a mask of 0 lets style replace them all.
    SendMessageW(hwnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, mask, style);
}

int ListViewControl::columnCount() const
{
    // The column count is read from the header child, and a missing header gives 0.
    HWND header = reinterpret_cast<HWND>(SendMessageW(hwnd(), LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int ListViewControl::insertColumn(int index, const std::wstring& title, int format, int width) const
{
    LVCOLUMNW column{};
    // iSubItem is set to the insert position, so the new column shows that subitem. The result is
    // the new column's index, or -1.
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(title.c_str());
    column.iSubItem = index;
    return static_cast<int>(SendMessageW(hwnd(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(&column)));
}

void ListViewControl::fillLastColumn() const
{
    const int columns = columnCount();
    // With no columns, the index would be -1, so the call returns here after the assertion.
    if (!ASSERT(columns > 0))
        return;
    // LVSCW_AUTOSIZE_USEHEADER on the last column stretches it over the rest of the client width.
    SendMessageW(hwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(columns - 1),
                 MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
}

int ListViewControl::insertItem(int index, const std::wstring& text) const
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    // Sets the text of subitem 0 only. The result is the index the item got, or -1.
    return static_cast<int>(SendMessageW(hwnd(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListViewControl::setItemText(int index, int column, const std::wstring& text) const
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(hwnd(), LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

std::wstring ListViewControl::itemText(int index, int column) const
{
    // A longer text comes back cut to 1023 characters. A failed call returns the empty string that
    // the buffer starts with.
    wchar_t buffer[1024] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = ARRAYSIZE(buffer);
    SendMessageW(hwnd(), LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

void ListViewControl::setEmptyText(const std::wstring& text)
{
    _emptyText = text;
    // Erasing and repainting lets windowProc draw the new text. An unattached control shows the
    // text at its first paint.
    if (hwnd())
        InvalidateRect(hwnd(), nullptr, TRUE);
}

RECT ListViewControl::emptyTextArea() const
{
    RECT area{};
    GetClientRect(hwnd(), &area);
    int headerHeight = 0;
    HWND header = reinterpret_cast<HWND>(SendMessageW(hwnd(), LVM_GETHEADER, 0, 0));
    RECT headerBounds{};
    if (header && IsWindowVisible(header) && GetWindowRect(header, &headerBounds))
        headerHeight = headerBounds.bottom - headerBounds.top;
    // A visible header pushes the text down by its height: a 24-pixel header puts the top at 24 +
    // 40 = 64.
    area.top += headerHeight + EmptyTextTopGap;
    area.left += EmptyTextSideMargin;
    area.right -= EmptyTextSideMargin;
    return area;
}

void ListViewControl::paintEmptyText() const
{
    // Drawn through a window DC after the default WM_PAINT has finished, so the control's own
    // painting cannot cover it.
    const WindowDCSentry window(hwnd());
    if (!window)
        return;
    HDC dc = window.get();
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
    const SelectionSentry selected(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(ANSI_VAR_FONT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT area = emptyTextArea();
    // DT_WORDBREAK wraps a long text within the area, and DT_NOPREFIX shows '&' as it is.
    DrawTextW(dc, _emptyText.c_str(), static_cast<int>(_emptyText.size()), &area,
              DT_CENTER | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);
}

bool ListViewControl::reflectNotify(NMHDR& header, LRESULT&)
{
    if (header.code != LVN_ITEMCHANGED)
        return false;
    // Every LVN_ITEMCHANGED counts as handled, even when no signal is emitted.
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if (!(change.uChanged & LVIF_STATE))
        return true;
    if (_quiet == 0 && change.uNewState != change.uOldState)
        itemStateChangedSignal.emit(change);
    // The state image index sits in bits 12 to 15: a uNewState of 0x2000 gives 2, a checked box.
    // Unlike the signal above, the check signal is emitted while Quiet is active too.
    const UINT newImage = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
    const UINT oldImage = (change.uOldState & LVIS_STATEIMAGEMASK) >> 12;
    // State image 1 is the cleared box, 2 the checked one; 0 means no box yet.
    if (newImage != 0 && oldImage != 0 && newImage != oldImage)
        itemCheckToggledSignal.emit(change.iItem, newImage == 2, oldImage == 2);
    return true;
}

LRESULT ListViewControl::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Runs the default first and paints afterwards, so the default painting does not wipe out the
    // empty-list text.
    LRESULT result = defaultProc(message, wParam, lParam);
    if (message == WM_PAINT && count() == 0 && !_emptyText.empty())
        paintEmptyText();
    return result;
}

} // namespace Windows
