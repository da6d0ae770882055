// A property sheet that lives as a child window of a dialog: a tab control with one page per tab. A page's
// window is created the first time the page becomes current. The pages belong to the caller.
#pragma once

#include "windows/ui/PropertyPage.h"
#include "windows/ui/WindowBase.h"

#include <windows.h>

#include <vector>

namespace Windows {

class PropertySheetHost : private WindowBase {
public:
    PropertySheetHost() = default;
    ~PropertySheetHost() override;

    // Pages are added before create().
    void addPage(PropertyPage* page);

    // Creates the sheet at the top-left corner of `parent`'s client area, large enough for the largest
    // page (measured in `parent`'s dialog units), and makes the first page current. False on failure.
    bool create(HWND parent, DWORD style, DWORD exStyle);
    HWND hwnd() const { return handle(); }
    HWND tabControl() const { return _tab; }

    int pageCount() const { return static_cast<int>(_pages.size()); }
    PropertyPage* page(int index) const;
    int pageIndex(const PropertyPage* page) const;
    int activeIndex() const { return _active; }
    PropertyPage* activePage() const { return page(_active); }

    // Makes a page current, creating its window when needed. The current page may refuse to be left
    // (onKillActive) and the new page to become current (onSetActive): false then, and nothing changes.
    bool setActivePage(int index);
    bool setActivePage(PropertyPage* page) { return setActivePage(pageIndex(page)); }

private:
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool activate(int index, bool askCurrent);
    RECT pageArea() const;

    std::vector<PropertyPage*> _pages;
    HWND _tab = nullptr;
    int _active = -1;
};

} // namespace Windows
