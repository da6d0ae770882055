// What the icon menu's two halves share: the menus and items (IconMenu.cpp) and their measuring and
// drawing (IconMenuDrawing.cpp).
#pragma once

#include "windows/ui/IconMenu.h"

#include <string>

namespace Windows {

// The kit's data of one item; the menu item's dwItemData points at it.
struct IconMenu::ItemData {
    std::wstring text;
    int iconID = -1;
    UINT id = 0;
    IconMenu* subMenu = nullptr;
    bool separator = false;
};

namespace IconMenuKit {

// Whether a menu item's data is one of the kit's ItemData (other items carry data of their own or none).
bool IsKitItem(ULONG_PTR itemData);
// The module of the icon resources: the last one a menu was loaded from, else the program.
HINSTANCE ResourceModule();
// Where the character that selects an item from the keyboard is: the first one that is not blank. Texts
// are drawn as they are ("R&D Server" is a service's name, not a mnemonic): the first letter selects.
size_t MnemonicPosition(const std::wstring& text);

} // namespace IconMenuKit

} // namespace Windows
