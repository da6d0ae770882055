// A popup menu whose items show an icon beside their text. The items are owner-drawn: the icons are drawn
// with DrawIconEx, so their alpha channel survives (a 32-bpp menu bitmap loses it on some systems). Icons,
// text and item heights follow the DPI of the monitor the menu opens on, and the colours the system's
// light, dark or high-contrast setting (prepareToShow). The owner window forwards WM_MEASUREITEM,
// WM_DRAWITEM, WM_INITMENUPOPUP and WM_MENUCHAR to HandleMessage; the kit answers only for its own menus
// and items.
//
// All menus, items and the image cache belong to the user-interface thread.
#pragma once

#include "windows/ui/MenuLook.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Windows {

class IconMenu {
public:
    // What one item of a kit menu holds, for drawing and for inspection.
    struct Item {
        UINT type = 0;  // MFT_* bits (MFT_SEPARATOR, MFT_OWNERDRAW, ...)
        UINT state = 0; // MFS_* bits (MFS_GRAYED, MFS_DEFAULT, ...)
        UINT id = 0;
        HMENU subMenu = nullptr;
        std::wstring text;
        int iconID = -1;
    };

    IconMenu();
    IconMenu(const IconMenu&) = delete;
    IconMenu& operator=(const IconMenu&) = delete;
    ~IconMenu();

    // Loads a menu resource of the module (the program itself when null) and makes all its items the
    // kit's. False when the resource cannot be loaded.
    bool loadMenu(UINT resourceID, HINSTANCE module = nullptr);
    // An empty popup menu of the kit's own.
    bool createPopupMenu();
    HMENU handle() const { return _menu; }

    // The submenu at a position, as a kit menu owned by this one; null when the item is not a popup.
    IconMenu* getSubMenu(int position);
    // Deletes the item at a position (with its submenu, if any).
    bool deleteMenu(UINT position);
    // Appends a command item (flags: 0, MF_GRAYED or MF_SEPARATOR) with an icon resource (-1: none).
    bool appendMenu(UINT flags, UINT id, const wchar_t* text, int iconID = -1);
    // Appends a popup item and returns its new submenu, or null.
    IconMenu* appendPopup(const wchar_t* text, int iconID = -1);
    // Sets the icon (-1: none) of the first item with this text, in this menu and then in its submenus
    // (level by level); the text stays. False when no item carries the text.
    bool modifyIcon(const std::wstring& text, int iconID);
    // Sets the icon (-1: none) of the kit's item at a position of this menu. False when there is none.
    bool modifyIconAt(UINT position, int iconID);
    // Destroys the menu (and its submenus); the object is empty afterwards.
    void destroyMenu();

    // The size of every icon the kit draws at 96 DPI: 16 or 32 pixels (other values are taken as 32).
    static void SetIconSize(int pixels);
    static int IconSize();
    // The DPI the kit measures and draws for (96 at first). A change makes every kit menu measure its
    // items again when it is next shown.
    static void SetDpi(UINT dpi);
    static UINT Dpi();
    // The icon image drawn at the current DPI: the nearest of the .ico's images to the scaled size.
    static int IconPixels();
    static void SetTheme(MenuTheme theme);
    static MenuTheme Theme();
    // Called right before the menu is tracked at `anchor`: takes the DPI of that monitor and the system's
    // theme, and gives this menu and its submenus the theme's background.
    void prepareToShow(POINT anchor);
    // Releases the process-wide cache of icon images (and the fonts measured with).
    static void ClearImageCache();

    // The item at a position of any menu; false when there is none. Text and icon are filled for the
    // kit's items only.
    static bool GetItem(HMENU menu, UINT position, Item& item);
    static std::vector<Item> GetItems(HMENU menu);
    static bool IsKitMenu(HMENU menu);

    // The owner-draw messages. True when the message concerned the kit (result then holds the answer).
    static bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    static bool MeasureItem(MEASUREITEMSTRUCT& measure);
    static bool DrawItem(const DRAWITEMSTRUCT& draw);
    // WM_MENUCHAR: selects the item whose access key (the first letter of its text, underlined while the
    // system shows keyboard cues) is the key: MNC_EXECUTE when one item has it, MNC_SELECT of the next one
    // when several do.
    static LRESULT MenuChar(wchar_t key, HMENU menu);
    // The icon image of a resource at the current size and DPI, from the cache; null when it cannot be
    // loaded.
    static HICON CachedIcon(int iconID);

private:
    struct ItemData;

    void adopt(HMENU menu, bool owner);
    void makeItemsOwnerDrawn();
    ItemData* newItemData(const wchar_t* text, int iconID);
    void forgetItemData(ItemData* data);
    void forgetSubMenu(HMENU subMenu);
    IconMenu* findSubMenu(HMENU subMenu) const;
    void applyBackground(HBRUSH brush);
    static void RemeasureAll();

    HMENU _menu = nullptr;
    bool _owner = false;
    std::vector<std::unique_ptr<ItemData>> _items;
    std::vector<std::unique_ptr<IconMenu>> _subMenus;
};

} // namespace Windows
