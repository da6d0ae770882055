/*
 * Hosts a tab control in a private child window and shows one caller-owned PropertyPage at a time
 * under it. create sizes the tab control so its display area holds the largest page, adds one tab
 * per page title and activates page 0; a page's window is created the first time it becomes
 * current. A click on a tab first asks the current page through TCN_SELCHANGING, where
 * onKillActive can veto, then TCN_SELCHANGE activates the new page without asking again and puts
 * the old tab back when the new page refuses.
 */
#include "windows/ui/PropertySheetHost.h"

#include "foundation/Trace.h"

#include <commctrl.h>

#include <algorithm>

namespace Windows {

PropertySheetHost::~PropertySheetHost()
{
    // The tab notifications must not reach a half-destroyed object.
    destroyWindow();
}

void PropertySheetHost::addPage(PropertyPage* page)
{
    if (ASSERT(page != NULL))
        _pages.push_back(page);
}

PropertyPage* PropertySheetHost::page(int index) const
{
    // Any index out of range, -1 included, yields null, so activePage() is null until a page
    // became current.
    return index >= 0 && index < pageCount() ? _pages[static_cast<size_t>(index)] : nullptr;
}

int PropertySheetHost::pageIndex(const PropertyPage* page) const
{
    auto found = std::find(_pages.begin(), _pages.end(), page);
    return found == _pages.end() ? -1 : static_cast<int>(found - _pages.begin());
}

bool PropertySheetHost::create(HWND parent, DWORD style, DWORD exStyle)
{
    // Fails when the sheet already exists or there is no page to show.
    if (hwnd() || _pages.empty())
        return false;
    // Pages are measured in the dialog units of the dialog that hosts the sheet: they share its font.
    SIZE largest{0, 0};
    for (PropertyPage* page : _pages) {
        SIZE units = page->templateSize();
        RECT bounds{0, 0, units.cx, units.cy};
        // MapDialogRect fails when the parent is not a dialog; the system base units are used
        // instead, with x = cx * baseX / 4 and y = cy * baseY / 8. For a 200 by 100 unit page and
        // base units of 8 by 16: 400 by 200 pixels.
        if (!MapDialogRect(parent, &bounds)) {
            LONG base = GetDialogBaseUnits();
            bounds.right = MulDiv(units.cx, LOWORD(base), 4);
            bounds.bottom = MulDiv(units.cy, HIWORD(base), 8);
        }
        largest.cx = std::max(largest.cx, bounds.right);
        largest.cy = std::max(largest.cy, bounds.bottom);
    }

    HINSTANCE module = GetModuleHandleW(nullptr);
    // COLOR_BTNFACE + 1 is the system-colour brush form, so the background follows the button-face
    // colour.
    const std::wstring className =
        RegisterWindowClass(0, LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Created invisible and with no size; it gets its size below and is shown only afterwards.
    if (!createEx(exStyle | WS_EX_CONTROLPARENT, className, L"",
                  (style | WS_CHILD | WS_CLIPCHILDREN) & ~WS_VISIBLE, RECT{0, 0, 0, 0}, parent, nullptr))
        return false;
    _tab = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0,
                           largest.cx, largest.cy, hwnd(), nullptr, module, nullptr);
    if (_tab == nullptr) {
        destroyWindow();
        return false;
    }
    // The tab control uses the parent's font, the one the page sizes were measured with.
    SendMessageW(_tab, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
    for (int index = 0; index < pageCount(); ++index) {
        std::wstring title = page(index)->title();
        TCITEMW tabItem{};
        tabItem.mask = TCIF_TEXT;
        // TCITEMW takes a non-const pointer, so the title is copied into writable storage first.
        tabItem.pszText = &title[0];
        SendMessageW(_tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tabItem));
    }
    RECT bounds{0, 0, largest.cx, largest.cy};
    // TRUE turns a display area into the window rectangle that holds it, so the tab control and
    // the host both get the size that fits the largest page.
    SendMessageW(_tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&bounds));
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    SetWindowPos(_tab, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd(), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (style & WS_VISIBLE)
        ShowWindow(hwnd(), SW_SHOWNA);
    // When page 0 refuses to become current, create returns false even though the sheet window
    // exists.
    return setActivePage(0);
}

RECT PropertySheetHost::pageArea() const
{
    RECT area{};
    GetClientRect(_tab, &area);
    // FALSE shrinks the client rectangle to the display area under the tabs; with the tab control
    // at the host's origin this is also in host client coordinates.
    SendMessageW(_tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    return area;
}

bool PropertySheetHost::setActivePage(int index)
{
    return activate(index, true);
}

bool PropertySheetHost::activate(int index, bool askCurrent)
{
    PropertyPage* next = page(index);
    if (!hwnd() || next == nullptr)
        return false;
    PropertyPage* current = activePage();
    // Choosing the page that is already current and created succeeds without asking it.
    if (current == next && next->isCreated())
        return true;
    // askCurrent is false on the TCN_SELCHANGE path, since TCN_SELCHANGING already asked.
    if (askCurrent && current && current->isCreated() && !current->onKillActive())
        return false;
    // The page's create throws on failure, and the exception leaves this method.
    if (!next->isCreated())
        next->create(hwnd(), pageArea());
    // A refusal leaves the current page shown and current, though the next page may already have a
    // window.
    if (!next->onSetActive())
        return false;

    if (current && current->isCreated()) {
        // Focus inside the page about to be hidden moves to the tab control first, so it does not
        // stay on a hidden control.
        if (IsChild(current->hwnd(), GetFocus()))
            SetFocus(_tab);
        ShowWindow(current->hwnd(), SW_HIDE);
    }
    // Above the tab control, so that the mouse reaches the page's controls.
    SetWindowPos(next->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SendMessageW(_tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    _active = index;
    // Nothing is emitted as deactivated when a current page that had no window is created and
    // shown.
    if (current && current != next)
        current->deactivatedSignal.emit();
    next->activatedSignal.emit();
    return true;
}

LRESULT PropertySheetHost::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == _tab && header->code == TCN_SELCHANGING) {
            PropertyPage* current = activePage();
            // TRUE keeps the tab control from changing its selection.
            return current && current->isCreated() && !current->onKillActive() ? TRUE : FALSE;
        }
        if (header->hwndFrom == _tab && header->code == TCN_SELCHANGE) {
            // The current page agreed to go while the selection was changing.
            if (!activate(static_cast<int>(SendMessageW(_tab, TCM_GETCURSEL, 0, 0)), false))
                SendMessageW(_tab, TCM_SETCURSEL, static_cast<WPARAM>(_active), 0);
            return 0;
        }
    } else if (message == WM_NCDESTROY) {
        // After WM_NCDESTROY the tab control is gone; -1 makes activePage() null again.
        _tab = nullptr;
        _active = -1;
    }
    return WindowBase::windowProc(message, wParam, lParam);
}

} // namespace Windows
