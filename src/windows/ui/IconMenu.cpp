#include "windows/ui/IconMenu.h"

#include "foundation/ShownText.h"
#include "foundation/Trace.h"
#include "foundation/Sentries.h"

#include <algorithm>
#include <cwctype>
#include <deque>
#include <map>
#include <set>

namespace Windows {

// The kit's data of one item; the menu item's dwItemData points at it.
struct IconMenu::ItemData {
    std::wstring text;
    int iconID = -1;
    UINT id = 0;
    IconMenu* subMenu = nullptr;
    bool separator = false;
};

namespace {

// In pixels at 96 DPI, scaled for others. Item height beyond the icon: at 96 DPI the items of a menu with N
// services then measure 23 or 39 pixels.
const int ItemPaddingY = 7;
const int IconLeft = 4;
const int TextGap = 8;
// Room for the submenu arrow, which the system draws behind an owner-drawn popup item.
const int RightMargin = 24;
const int SeparatorHeight = 9;

int s_iconSize = 32;
UINT s_dpi = DefaultDpi;
MenuTheme s_theme = MenuTheme::Light;
HBRUSH s_backgroundBrush = nullptr;
HINSTANCE s_resourceModule = nullptr;
std::map<HMENU, IconMenu*> s_menus;
std::set<const void*> s_itemData;
std::map<std::pair<int, int>, HICON> s_icons;
std::map<std::pair<int, int>, HBITMAP> s_disabledImages;
HFONT s_font = nullptr;
HFONT s_boldFont = nullptr;

HINSTANCE ResourceModule()
{
    return s_resourceModule ? s_resourceModule : GetModuleHandleW(nullptr);
}

HFONT MenuFont(bool bold)
{
    HFONT& font = bold ? s_boldFont : s_font;
    if (!font)
        font = CreateMenuFontForDpi(s_dpi, bold);
    return font;
}

void ReleaseFonts()
{
    for (HFONT* font : {&s_font, &s_boldFont}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

int Scaled(int pixels)
{
    return ScaleForDpi(pixels, s_dpi);
}

HBITMAP CachedDisabledImage(int iconID)
{
    const int pixels = IconMenu::IconPixels();
    auto key = std::make_pair(iconID, pixels);
    auto found = s_disabledImages.find(key);
    if (found != s_disabledImages.end())
        return found->second;
    HICON icon = IconMenu::CachedIcon(iconID);
    HBITMAP image = icon ? CreateDisabledIconImage(icon, pixels) : nullptr;
    s_disabledImages[key] = image;
    return image;
}

// Where the character that selects an item from the keyboard is: the first one that is not blank. Texts
// are drawn as they are ("R&D Server" is a service's name, not a mnemonic): the first letter selects.
size_t MnemonicPosition(const std::wstring& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (!std::iswspace(text[i]))
            return i;
    return std::wstring::npos;
}

wchar_t Mnemonic(const std::wstring& text)
{
    const size_t position = MnemonicPosition(text);
    return position == std::wstring::npos ? 0 : static_cast<wchar_t>(std::towupper(text[position]));
}

// The text for DrawText with prefix processing while keyboard cues are shown: every '&' of the text
// doubled, so that it shows, and one '&' before the access key, which the system then underlines. The
// item's text itself is not changed.
std::wstring WithAccessKeyPrefix(const std::wstring& shown)
{
    const size_t key = MnemonicPosition(shown);
    std::wstring drawn;
    drawn.reserve(shown.size() + 8);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i == key)
            drawn += L'&';
        drawn += shown[i];
        if (shown[i] == L'&')
            drawn += L'&';
    }
    return drawn;
}

// Longer labels end in an ellipsis: a 300-character name would otherwise make the menu wider than the screen.
int MaxTextWidth(HDC dc)
{
    TEXTMETRICW metrics = {};
    const int byCharacters = GetTextMetricsW(dc, &metrics) ? metrics.tmAveCharWidth * 60 : 420;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    return screen > 0 ? std::min(byCharacters, screen / 2) : byCharacters;
}

const UINT TextFormat = DT_SINGLELINE | DT_NOPREFIX;

} // namespace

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
    s_menus[menu] = this;
    makeItemsOwnerDrawn();
}

// Items that were not made by the kit (a loaded resource, plain AppendMenu calls) become the kit's; their
// submenus get kit menus of their own.
void IconMenu::makeItemsOwnerDrawn()
{
    int count = GetMenuItemCount(_menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[512] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = ARRAYSIZE(text);
        if (!GetMenuItemInfoW(_menu, position, TRUE, &info) || (info.fType & MFT_SEPARATOR))
            continue;
        if (s_itemData.count(reinterpret_cast<const void*>(info.dwItemData)))
            continue;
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
        update.fType = (info.fType & ~(MFT_BITMAP | MFT_SEPARATOR)) | MFT_OWNERDRAW;
        update.dwItemData = reinterpret_cast<ULONG_PTR>(data);
        SetMenuItemInfoW(_menu, position, TRUE, &update);
    }
}

IconMenu::ItemData* IconMenu::newItemData(const wchar_t* text, int iconID)
{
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
    if (!GetMenuItemInfoW(_menu, position, TRUE, &info))
        return false;
    if (!DeleteMenu(_menu, position, MF_BYPOSITION))
        return false;
    if (info.hSubMenu)
        forgetSubMenu(info.hSubMenu);
    if (s_itemData.count(reinterpret_cast<const void*>(info.dwItemData)))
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
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return nullptr;
    ItemData* data = newItemData(text, iconID);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    info.fType = MFT_OWNERDRAW;
    info.hSubMenu = popup;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(data);
    info.dwTypeData = const_cast<wchar_t*>(data->text.c_str());
    if (!InsertMenuItemW(_menu, GetMenuItemCount(_menu), TRUE, &info)) {
        DestroyMenu(popup);
        forgetItemData(data);
        return nullptr;
    }
    auto subMenu = std::make_unique<IconMenu>();
    subMenu->adopt(popup, false);
    data->subMenu = subMenu.get();
    _subMenus.push_back(std::move(subMenu));
    return data->subMenu;
}

bool IconMenu::modifyIcon(const std::wstring& text, int iconID)
{
    // The kit's item list of a menu is in menu order, since items are only appended or deleted.
    std::deque<IconMenu*> pending(1, this);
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
    if (!GetMenuItemInfoW(_menu, position, TRUE, &info) ||
        !s_itemData.count(reinterpret_cast<const void*>(info.dwItemData)))
        return false;
    reinterpret_cast<ItemData*>(info.dwItemData)->iconID = iconID;
    return true;
}

void IconMenu::destroyMenu()
{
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
    _owner = false;
}

void IconMenu::SetIconSize(int pixels)
{
    s_iconSize = pixels == 16 ? 16 : 32;
}

int IconMenu::IconSize()
{
    return s_iconSize;
}

void IconMenu::SetDpi(UINT dpi)
{
    if (dpi == 0)
        dpi = DefaultDpi;
    if (dpi == s_dpi)
        return;
    s_dpi = dpi;
    ReleaseFonts();
    RemeasureAll();
}

UINT IconMenu::Dpi()
{
    return s_dpi;
}

int IconMenu::IconPixels()
{
    return NearestIconImageSize(s_iconSize, s_dpi);
}

void IconMenu::SetTheme(MenuTheme theme)
{
    s_theme = theme;
}

MenuTheme IconMenu::Theme()
{
    return s_theme;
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
    info.hbrBack = brush;
    SetMenuInfo(_menu, &info);
    for (const auto& subMenu : _subMenus)
        subMenu->applyBackground(brush);
}

void IconMenu::prepareToShow(POINT anchor)
{
    SetDpi(DpiAtPoint(anchor));
    SetTheme(SystemMenuTheme());
    if (s_backgroundBrush)
        DeleteObject(s_backgroundBrush);
    // Light and high contrast keep the system's own menu background; only the dark one is the kit's.
    s_backgroundBrush =
        s_theme == MenuTheme::Dark ? CreateSolidBrush(ColorsForTheme(s_theme).background) : nullptr;
    applyBackground(s_backgroundBrush);
}

void IconMenu::ClearImageCache()
{
    for (auto& entry : s_icons)
        if (entry.second)
            DestroyIcon(entry.second);
    s_icons.clear();
    for (auto& entry : s_disabledImages)
        if (entry.second)
            DeleteObject(entry.second);
    s_disabledImages.clear();
    ReleaseFonts();
}

HICON IconMenu::CachedIcon(int iconID)
{
    if (iconID < 0)
        return nullptr;
    const int pixels = IconPixels();
    auto key = std::make_pair(iconID, pixels);
    auto found = s_icons.find(key);
    if (found != s_icons.end())
        return found->second;
    HICON icon = static_cast<HICON>(
        LoadImageW(ResourceModule(), MAKEINTRESOURCEW(iconID), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR));
    if (!icon)
        TRACE(L"IconMenu: No icon resource [%d].\n", iconID);
    s_icons[key] = icon;
    return icon;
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
    item.text = (info.fType & MFT_SEPARATOR) ? std::wstring() : text;
    if (s_itemData.count(reinterpret_cast<const void*>(info.dwItemData))) {
        const ItemData* data = reinterpret_cast<const ItemData*>(info.dwItemData);
        item.text = data->text;
        item.iconID = data->iconID;
    }
    return true;
}

std::vector<IconMenu::Item> IconMenu::GetItems(HMENU menu)
{
    std::vector<Item> items;
    int count = menu ? GetMenuItemCount(menu) : 0;
    for (int position = 0; position < count; ++position) {
        Item item;
        if (GetItem(menu, position, item))
            items.push_back(item);
    }
    return items;
}

bool IconMenu::MeasureItem(MEASUREITEMSTRUCT& measure)
{
    if (measure.CtlType != ODT_MENU || !s_itemData.count(reinterpret_cast<const void*>(measure.itemData)))
        return false;
    const ItemData* data = reinterpret_cast<const ItemData*>(measure.itemData);
    if (data->separator) {
        measure.itemWidth = 0;
        measure.itemHeight = Scaled(SeparatorHeight);
        return true;
    }
    HDC screen = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(screen, MenuFont(true));
    RECT bounds = {0, 0, 0, 0};
    const std::wstring shown = ShownText(data->text);
    DrawTextW(screen, shown.c_str(), static_cast<int>(shown.size()), &bounds, TextFormat | DT_CALCRECT);
    const int textWidth = std::min<int>(bounds.right - bounds.left, MaxTextWidth(screen));
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    const int iconPixels = IconPixels();
    measure.itemWidth = Scaled(IconLeft) + iconPixels + Scaled(TextGap) + textWidth + Scaled(RightMargin);
    measure.itemHeight = std::max<UINT>(iconPixels, bounds.bottom - bounds.top) + Scaled(ItemPaddingY);
    return true;
}

bool IconMenu::DrawItem(const DRAWITEMSTRUCT& draw)
{
    if (draw.CtlType != ODT_MENU || !s_itemData.count(reinterpret_cast<const void*>(draw.itemData)))
        return false;
    const ItemData* data = reinterpret_cast<const ItemData*>(draw.itemData);
    HDC dc = draw.hDC;
    const RECT& area = draw.rcItem;
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    const bool grayed = (draw.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    HMENU menu = reinterpret_cast<HMENU>(draw.hwndItem);
    const bool isDefault = !data->subMenu && data->id != 0 && GetMenuDefaultItem(menu, FALSE, 0) == data->id;

    const MenuColors colors = ColorsForTheme(s_theme);
    const COLORREF background = selected ? colors.selectedBackground : colors.background;
    if (s_theme == MenuTheme::Dark) {
        GdiObjectSentry brush(CreateSolidBrush(background));
        FillRect(dc, &area, static_cast<HBRUSH>(brush.get()));
    } else {
        FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    }
    if (data->separator) {
        RECT line = area;
        line.top = area.top + (area.bottom - area.top) / 2 - 1;
        line.bottom = line.top + 2;
        if (s_theme == MenuTheme::Dark) {
            line.bottom = line.top + std::max(1, Scaled(1));
            GdiObjectSentry brush(CreateSolidBrush(RGB(80, 80, 80)));
            FillRect(dc, &line, static_cast<HBRUSH>(brush.get()));
        } else {
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        }
        return true;
    }

    const int iconPixels = IconPixels();
    const int iconLeft = area.left + Scaled(IconLeft);
    const int iconTop = area.top + (area.bottom - area.top - iconPixels) / 2;
    if (HICON icon = CachedIcon(data->iconID)) {
        HBITMAP disabled = grayed ? CachedDisabledImage(data->iconID) : nullptr;
        if (disabled) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, disabled);
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, iconLeft, iconTop, iconPixels, iconPixels, memory, 0, 0, iconPixels, iconPixels,
                       blend);
            SelectObject(memory, old);
            DeleteDC(memory);
        } else {
            DrawIconEx(dc, iconLeft, iconTop, icon, iconPixels, iconPixels, 0, nullptr, DI_NORMAL);
        }
    }

    RECT textArea = area;
    textArea.left += Scaled(IconLeft) + iconPixels + Scaled(TextGap);
    textArea.right -= Scaled(RightMargin);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, grayed     ? colors.grayedText
                                               : selected ? colors.selectedText
                                                          : colors.text);
    HGDIOBJ oldFont = SelectObject(dc, MenuFont(isDefault));
    // Without keyboard cues the text is drawn with no prefix processing at all (Wine ignores DT_HIDEPREFIX).
    const bool cues = (draw.itemState & ODS_NOACCEL) == 0;
    const std::wstring shown = ShownText(data->text);
    const std::wstring drawn = cues ? WithAccessKeyPrefix(shown) : shown;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | (cues ? 0 : DT_NOPREFIX);
    // Only a text that does not fit gets the ellipsis: Wine draws no underline in a text drawn with it.
    RECT needed = textArea;
    DrawTextW(dc, drawn.c_str(), static_cast<int>(drawn.size()), &needed, format | DT_CALCRECT);
    if (needed.right > textArea.right)
        format |= DT_END_ELLIPSIS;
    DrawTextW(dc, drawn.c_str(), static_cast<int>(drawn.size()), &textArea, format);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    return true;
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
    if (matches.empty())
        return MAKELRESULT(0, MNC_IGNORE);
    if (matches.size() == 1)
        return MAKELRESULT(matches[0], MNC_EXECUTE);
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
        found->second->makeItemsOwnerDrawn();
        result = 0;
        return true;
    }
    case WM_MENUCHAR: {
        HMENU menu = reinterpret_cast<HMENU>(lParam);
        if (!IsKitMenu(menu))
            return false;
        result = MenuChar(static_cast<wchar_t>(LOWORD(wParam)), menu);
        return true;
    }
    }
    return false;
}

} // namespace Windows
