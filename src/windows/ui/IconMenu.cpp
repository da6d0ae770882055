// The kit's menus and items: made, loaded, changed and looked into; the theme's background; the
// owner-draw and keyboard messages of the owner window.
#include "windows/ui/IconMenuKit.h"

#include "foundation/Sentries.h"

#include <cwctype>
#include <deque>
#include <map>
#include <set>

namespace Windows {

namespace {

// One brush serves every kit menu and is replaced by each prepareToShow: a dark solid brush, or
// empty for the other themes.
BrushSentry s_backgroundBrush;
// loadMenu sets this when it is given a module, and it is kept for later loads that pass none;
// ResourceModule falls back to the executable.
HINSTANCE s_resourceModule = nullptr;
// Maps every menu handle a wrapper has adopted to that wrapper, and entries leave in destroyMenu;
// WM_INITMENUPOPUP, IsKitMenu and RemeasureAll work from this map.
std::map<HMENU, IconMenu*> s_menus;
// Holds the address of every live ItemData, so that item data of unknown origin is checked before
// it is cast.
std::set<const void*> s_itemData;

wchar_t Mnemonic(const std::wstring& text)
{
    // The key is the first non-blank character in upper case, with 0 for a blank text: "  save"
    // gives 'S'.
    const size_t position = IconMenuKit::MnemonicPosition(text);
    return position == std::wstring::npos ? 0 : static_cast<wchar_t>(std::towupper(text[position]));
}

} // namespace

namespace IconMenuKit {

bool IsKitItem(ULONG_PTR itemData)
{
    return s_itemData.count(reinterpret_cast<const void*>(itemData)) != 0;
}

HINSTANCE ResourceModule()
{
    return s_resourceModule ? s_resourceModule : GetModuleHandleW(nullptr);
}

size_t MnemonicPosition(const std::wstring& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (!std::iswspace(text[i]))
            return i;
    return std::wstring::npos;
}

} // namespace IconMenuKit

using IconMenuKit::IsKitItem;
using IconMenuKit::ResourceModule;

IconMenu::IconMenu() = default;

IconMenu::~IconMenu()
{
    destroyMenu();
}

bool IconMenu::loadMenu(UINT resourceID, HINSTANCE module)
{
    destroyMenu();
    if (module)
        s_resourceModule = module;
    HMENU menu = LoadMenuW(ResourceModule(), MAKEINTRESOURCEW(resourceID));
    if (!menu)
        return false;
    // The wrapper owns a loaded menu and destroys it; the popups inside it are adopted as
    // non-owners by makeItemsOwnerDrawn.
    adopt(menu, true);
    return true;
}

bool IconMenu::createPopupMenu()
{
    destroyMenu();
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return false;
    adopt(menu, true);
    return true;
}

void IconMenu::adopt(HMENU menu, bool owner)
{
    _menu = menu;
    _owner = owner;
    // The map entry comes first, so the menu is known to the kit while its items, and recursively
    // its submenus, are converted.
    s_menus[menu] = this;
    makeItemsOwnerDrawn();
}

// Items that were not made by the kit (a loaded resource, plain AppendMenu calls) become the kit's; their
// submenus get kit menus of their own.
void IconMenu::makeItemsOwnerDrawn()
{
    // The count is read once; items that already carry kit data are skipped, so calling this again
    // at each WM_INITMENUPOPUP converts only items added since.
    int count = GetMenuItemCount(_menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[512] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = ARRAYSIZE(text);
        // Texts longer than the 511 characters the buffer holds arrive cut; separators from other
        // sources are left to the system.
        if (!GetMenuItemInfoW(_menu, position, TRUE, &info) || (info.fType & MFT_SEPARATOR))
            continue;
        if (IsKitItem(info.dwItemData))
            continue;
        // -1 is the icon identifier GetItem also reports for items without kit data.
        ItemData* data = newItemData(text, -1);
        data->id = info.wID;
        if (info.hSubMenu) {
            auto subMenu = std::make_unique<IconMenu>();
            subMenu->adopt(info.hSubMenu, false);
            data->subMenu = subMenu.get();
            _subMenus.push_back(std::move(subMenu));
        }
        MENUITEMINFOW update = {};
        update.cbSize = sizeof(update);
        update.fMask = MIIM_FTYPE | MIIM_DATA;
        // Owner-draw replaces the bitmap type; the other type flags, such as radio checks or
        // column breaks, are kept.
        update.fType = (info.fType & ~(MFT_BITMAP | MFT_SEPARATOR)) | MFT_OWNERDRAW;
        update.dwItemData = reinterpret_cast<ULONG_PTR>(data);
        SetMenuItemInfoW(_menu, position, TRUE, &update);
    }
}

IconMenu::ItemData* IconMenu::newItemData(const wchar_t* text, int iconID)
{
    // The ItemData is owned by _items, so its address, stored in the menu item, stays valid until
    // forgetItemData or destroyMenu.
    auto data = std::make_unique<ItemData>();
    data->text = text ? text : L"";
    data->iconID = iconID;
    s_itemData.insert(data.get());
    _items.push_back(std::move(data));
    return _items.back().get();
}

void IconMenu::forgetItemData(ItemData* data)
{
    for (auto it = _items.begin(); it != _items.end(); ++it) {
        if (it->get() == data) {
            s_itemData.erase(data);
            _items.erase(it);
            return;
        }
    }
}

void IconMenu::forgetSubMenu(HMENU subMenu)
{
    for (auto it = _subMenus.begin(); it != _subMenus.end(); ++it) {
        if ((*it)->_menu == subMenu) {
            // The system destroyed the menu with its item: the wrapper must not destroy it again.
            (*it)->_owner = false;
            // Erasing destroys the wrapper, whose destructor unregisters the menu and its items
            // without destroying the handle.
            _subMenus.erase(it);
            return;
        }
    }
}

IconMenu* IconMenu::findSubMenu(HMENU subMenu) const
{
    for (const auto& menu : _subMenus)
        if (menu->_menu == subMenu)
            return menu.get();
    return nullptr;
}

IconMenu* IconMenu::getSubMenu(int position)
{
    if (!_menu)
        return nullptr;
    HMENU subMenu = GetSubMenu(_menu, position);
    if (!subMenu)
        return nullptr;
    // A popup that already has a wrapper keeps it, so repeated calls return the same object.
    if (IconMenu* known = findSubMenu(subMenu))
        return known;
    // A popup that was attached behind the kit's back.
    auto wrapper = std::make_unique<IconMenu>();
    wrapper->adopt(subMenu, false);
    _subMenus.push_back(std::move(wrapper));
    return _subMenus.back().get();
}

bool IconMenu::deleteMenu(UINT position)
{
    if (!_menu)
        return false;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA | MIIM_SUBMENU;
    // The submenu and the data are read before deletion, since the item is gone afterwards;
    // DeleteMenu also destroys the item's popup.
    if (!GetMenuItemInfoW(_menu, position, TRUE, &info))
        return false;
    if (!DeleteMenu(_menu, position, MF_BYPOSITION))
        return false;
    if (info.hSubMenu)
        forgetSubMenu(info.hSubMenu);
    if (IsKitItem(info.dwItemData))
        forgetItemData(reinterpret_cast<ItemData*>(info.dwItemData));
    return true;
}

bool IconMenu::appendMenu(UINT flags, UINT id, const wchar_t* text, int iconID)
{
    if (!_menu)
        return false;
    if (flags & MF_SEPARATOR) {
        // Drawn by the kit too: the system's separator would be a light band in a dark menu.
        ItemData* separator = newItemData(nullptr, -1);
        separator->separator = true;
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        info.fType = MFT_SEPARATOR | MFT_OWNERDRAW;
        info.dwItemData = reinterpret_cast<ULONG_PTR>(separator);
        // After a failed insert the data is dropped again, so no unused address stays registered.
        if (!InsertMenuItemW(_menu, GetMenuItemCount(_menu), TRUE, &info)) {
            forgetItemData(separator);
            return false;
        }
        return true;
    }
    ItemData* data = newItemData(text, iconID);
    data->id = id;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_DATA | MIIM_STRING;
    info.fType = MFT_OWNERDRAW;
    // MF_GRAYED wins when both flags are given; with neither flag the item is enabled.
    info.fState = (flags & MF_GRAYED) ? MFS_GRAYED : (flags & MF_DISABLED) ? MFS_DISABLED : MFS_ENABLED;
    info.wID = id;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(data);
    info.dwTypeData = const_cast<wchar_t*>(data->text.c_str());
    if (!InsertMenuItemW(_menu, GetMenuItemCount(_menu), TRUE, &info)) {
        forgetItemData(data);
        return false;
    }
    return true;
}

IconMenu* IconMenu::appendPopup(const wchar_t* text, int iconID)
{
    if (!_menu)
        return nullptr;
    // Until the insertion succeeds, the sentry owns the popup and destroys it on any early return.
    MenuSentry popup(CreatePopupMenu());
    if (!popup)
        return nullptr;
    ItemData* data = newItemData(text, iconID);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    info.fType = MFT_OWNERDRAW;
    info.hSubMenu = popup.get();
    info.dwItemData = reinterpret_cast<ULONG_PTR>(data);
    info.dwTypeData = const_cast<wchar_t*>(data->text.c_str());
    if (!InsertMenuItemW(_menu, GetMenuItemCount(_menu), TRUE, &info)) {
        forgetItemData(data);
        return nullptr;
    }
    // The item owns the popup now: it is destroyed with the menu.
    auto subMenu = std::make_unique<IconMenu>();
    subMenu->adopt(popup.release(), false);
    data->subMenu = subMenu.get();
    _subMenus.push_back(std::move(subMenu));
    return data->subMenu;
}

bool IconMenu::modifyIcon(const std::wstring& text, int iconID)
{
    // The kit's item list of a menu is in menu order, since items are only appended or deleted.
    std::deque<IconMenu*> pending(1, this);
    // The search is breadth-first over the kit submenus and changes only the first item whose text
    // matches exactly: with "Open" both here and in a submenu, the item here changes. Nothing is
    // redrawn.
    while (!pending.empty()) {
        IconMenu* menu = pending.front();
        pending.pop_front();
        for (const auto& item : menu->_items) {
            if (item->text == text) {
                item->iconID = iconID;
                return true;
            }
        }
        for (const auto& item : menu->_items)
            if (item->subMenu)
                pending.push_back(item->subMenu);
    }
    return false;
}

bool IconMenu::modifyIconAt(UINT position, int iconID)
{
    if (!_menu)
        return false;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA;
    // Only kit items carry an icon identifier; other items, and positions out of range, return
    // false.
    if (!GetMenuItemInfoW(_menu, position, TRUE, &info) || !IsKitItem(info.dwItemData))
        return false;
    reinterpret_cast<ItemData*>(info.dwItemData)->iconID = iconID;
    return true;
}

void IconMenu::destroyMenu()
{
    // Submenu wrappers go first: as non-owners they only unregister their handles and items,
    // before this menu's handle is possibly destroyed together with them.
    _subMenus.clear();
    for (const auto& item : _items)
        s_itemData.erase(item.get());
    _items.clear();
    if (_menu) {
        s_menus.erase(_menu);
        if (_owner)
            DestroyMenu(_menu);
    }
    _menu = nullptr;
    // The wrapper is empty again and can load or create another menu.
    _owner = false;
}

// The system keeps the size an owner-drawn item gave until the item is changed: setting its type again
// makes it ask anew, so that a menu measured on one monitor fits the next one.
void IconMenu::RemeasureAll()
{
    for (const auto& entry : s_menus) {
        HMENU menu = entry.first;
        const int count = GetMenuItemCount(menu);
        for (int position = 0; position < count; ++position) {
            MENUITEMINFOW info = {};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE;
            if (GetMenuItemInfoW(menu, position, TRUE, &info))
                SetMenuItemInfoW(menu, position, TRUE, &info);
        }
    }
}

void IconMenu::applyBackground(HBRUSH brush)
{
    if (!_menu)
        return;
    MENUINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIM_BACKGROUND;
    // The same brush, null for light and high contrast, goes to this menu and to every kit submenu
    // below it.
    info.hbrBack = brush;
    SetMenuInfo(_menu, &info);
    for (const auto& subMenu : _subMenus)
        subMenu->applyBackground(brush);
}

void IconMenu::prepareToShow(POINT anchor)
{
    // The DPI of the monitor at the anchor point is used, so items are measured for the monitor
    // the menu opens on.
    SetDpi(DpiAtPoint(anchor));
    SetTheme(SystemMenuTheme());
    // Light and high contrast keep the system's own menu background; only the dark one is the kit's.
    s_backgroundBrush = Theme() == MenuTheme::Dark
                            ? BrushSentry(CreateSolidBrush(ColorsForTheme(Theme()).background))
                            : BrushSentry();
    applyBackground(s_backgroundBrush.get());
}

bool IconMenu::IsKitMenu(HMENU menu)
{
    return menu && s_menus.count(menu) != 0;
}

bool IconMenu::GetItem(HMENU menu, UINT position, Item& item)
{
    wchar_t text[512] = L"";
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = ARRAYSIZE(text);
    if (!GetMenuItemInfoW(menu, position, TRUE, &info))
        return false;
    item.type = info.fType;
    item.state = info.fState;
    item.id = info.wID;
    item.subMenu = info.hSubMenu;
    item.iconID = -1;
    // A separator reports no text; for kit items, the text kept in ItemData replaces what the
    // system returns.
    item.text = (info.fType & MFT_SEPARATOR) ? std::wstring() : text;
    if (IsKitItem(info.dwItemData)) {
        const ItemData* data = reinterpret_cast<const ItemData*>(info.dwItemData);
        item.text = data->text;
        item.iconID = data->iconID;
    }
    return true;
}

std::vector<IconMenu::Item> IconMenu::GetItems(HMENU menu)
{
    std::vector<Item> items;
    // A null menu gives an empty list; items that cannot be read are left out, so list indices can
    // differ from menu positions.
    int count = menu ? GetMenuItemCount(menu) : 0;
    for (int position = 0; position < count; ++position) {
        Item item;
        if (GetItem(menu, position, item))
            items.push_back(item);
    }
    return items;
}

LRESULT IconMenu::MenuChar(wchar_t key, HMENU menu)
{
    const wchar_t wanted = static_cast<wchar_t>(std::towupper(key));
    std::vector<int> matches;
    int selected = -1;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        Item item;
        if (!GetItem(menu, position, item) || (item.type & MFT_SEPARATOR))
            continue;
        if (item.state & MFS_HILITE)
            selected = position;
        if (Mnemonic(item.text) == wanted)
            matches.push_back(position);
    }
    // The low word of the result is a position and the high word the command: no match lets the
    // system beep, and a single match runs the item.
    if (matches.empty())
        return MAKELRESULT(0, MNC_IGNORE);
    if (matches.size() == 1)
        return MAKELRESULT(matches[0], MNC_EXECUTE);
    // With several matches, the next match after the highlighted item is selected, wrapping to the
    // first: with Save, Settings and Open and Save highlighted, 's' selects Settings, then Save
    // again.
    for (int position : matches)
        if (position > selected)
            return MAKELRESULT(position, MNC_SELECT);
    return MAKELRESULT(matches[0], MNC_SELECT);
}

bool IconMenu::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // When MeasureItem or DrawItem returns false, the message is reported unhandled and the
        // owner window deals with it.
        if (!measure || !MeasureItem(*measure))
            return false;
        result = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!draw || !DrawItem(*draw))
            return false;
        result = TRUE;
        return true;
    }
    case WM_INITMENUPOPUP: {
        auto found = s_menus.find(reinterpret_cast<HMENU>(wParam));
        if (found == s_menus.end())
            return false;
        // Items appended to the popup since it was last shown become owner-drawn before the system
        // displays and measures it.
        found->second->makeItemsOwnerDrawn();
        result = 0;
        return true;
    }
    case WM_MENUCHAR: {
        HMENU menu = reinterpret_cast<HMENU>(lParam);
        // Only kit menus are answered; for any other menu the owner's own handling runs.
        if (!IsKitMenu(menu))
            return false;
        result = MenuChar(static_cast<wchar_t>(LOWORD(wParam)), menu);
        return true;
    }
    }
    return false;
}

} // namespace Windows
