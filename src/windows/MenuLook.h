// How the owner-drawn menu looks on this display and in this theme: the DPI of the monitor it opens on,
// the menu font and icon image size for that DPI, and its colours for the light, dark and high-contrast
// settings of the system.
#pragma once

#include <windows.h>

namespace Windows {

const UINT DefaultDpi = USER_DEFAULT_SCREEN_DPI;

// The DPI of the monitor that holds the point (the system DPI where monitors have none of their own).
UINT DpiAtPoint(POINT point);
// The system's menu font for a DPI; the caller owns it.
HFONT CreateMenuFontForDpi(UINT dpi, bool bold);
// A length of 96-DPI pixels at a DPI, rounded.
int ScaleForDpi(int pixels, UINT dpi);
// The icon images the program's .ico resources hold, smallest first.
const int* IconImageSizes(int& count);
// The image size nearest to an icon of `pixels` at 96 DPI scaled to `dpi`: the picture is drawn as drawn
// for that size, never scaled up from a smaller one (ties go to the larger image).
int NearestIconImageSize(int pixels, UINT dpi);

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

// A dimmed, grey copy of an icon as a premultiplied 32-bit image of `size` pixels, for grayed items; the
// caller owns it. Null when the icon cannot be read.
HBITMAP CreateDisabledIconImage(HICON icon, int size);

// SPI_GETHIGHCONTRAST. Tests put their own answer in front of it, since Wine refuses SPI_SETHIGHCONTRAST;
// returns the previous query.
using HighContrastQuery = bool (*)();
HighContrastQuery SetHighContrastQuery(HighContrastQuery query);
bool SystemHighContrastIsOn();
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize, AppsUseLightTheme: light when absent.
bool SystemAppsUseLightTheme();

} // namespace Windows
