// How the owner-drawn menu looks on this display and in this theme: the menu font and icon image size for
// a DPI, and its colours for the light, dark and high-contrast
// settings of the system.
#pragma once

#include "windows/ui/Dpi.h"

#include <windows.h>

namespace Windows {

// The system's menu font for a DPI.
FontSentry CreateMenuFontForDpi(UINT dpi, bool bold);
enum class MenuTheme { Light, Dark, HighContrast };

// The user's choice: high contrast first, then the apps' light/dark setting.
MenuTheme SystemMenuTheme();

struct MenuColors {
    COLORREF background;
    COLORREF text;
    COLORREF selectedBackground;
    COLORREF selectedText;
    COLORREF grayedText;
};
MenuColors ColorsForTheme(MenuTheme theme);

// A dimmed, grey copy of an icon as a premultiplied 32-bit image of `size` pixels, for grayed items. Empty
// when the icon cannot be read.
BitmapSentry CreateDisabledIconImage(HICON icon, int size);

// SPI_GETHIGHCONTRAST. Tests put their own answer in front of it, since Wine refuses SPI_SETHIGHCONTRAST;
// returns the previous query.
using HighContrastQuery = bool (*)();
HighContrastQuery SetHighContrastQuery(HighContrastQuery query);
bool SystemHighContrastIsOn();
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize, AppsUseLightTheme: light when absent.
bool SystemAppsUseLightTheme();

} // namespace Windows
