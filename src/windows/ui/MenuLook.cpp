/*
 * Provides the system look that the icon menus follow: a menu font for a given DPI, the MenuTheme
 * chosen from the high-contrast setting and the apps' light-theme setting, a faded grey image for
 * disabled icons, and the colours of each theme. The high-contrast test goes through a replaceable
 * function pointer, which SystemMenuTheme uses.
 */
#include "windows/ui/MenuLook.h"

#include "windows/ui/DibImage.h"

#include <cstring>
#include <vector>

namespace Windows {

namespace {

bool QueryHighContrast()
{
    HIGHCONTRASTW highContrast = {};
    highContrast.cbSize = sizeof(highContrast);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(highContrast), &highContrast, 0) &&
           (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// Starts as the real system query; SetHighContrastQuery swaps it.
HighContrastQuery s_highContrastQuery = QueryHighContrast;

} // namespace

FontSentry CreateMenuFontForDpi(UINT dpi, bool bold)
{
    using ParametersForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    // Static, so the function is looked up only once per process. When it is found, the font comes
    // from the metrics of the requested DPI itself.
    static const auto parametersForDpi =
        SystemFunction<ParametersForDpiFunction>(L"user32.dll", "SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW logFont = {};
    if (parametersForDpi && parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
        logFont = metrics.lfMenuFont;
    } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // The system's metrics are those of the system DPI.
        logFont = metrics.lfMenuFont;
        // Rescales from the system DPI: an lfHeight of -12 at 96 DPI becomes -18 for 144 DPI.
        logFont.lfHeight = MulDiv(logFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
        logFont.lfHeight = MulDiv(logFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    // Bold changes only the weight; size and face stay the same.
    if (bold)
        logFont.lfWeight = FW_BOLD;
    return FontSentry(CreateFontIndirectW(&logFont));
}

HighContrastQuery SetHighContrastQuery(HighContrastQuery query)
{
    HighContrastQuery previous = s_highContrastQuery;
    // Null puts the real query back. The previous query is returned so the caller can restore it.
    s_highContrastQuery = query ? query : QueryHighContrast;
    return previous;
}

bool SystemHighContrastIsOn()
{
    return s_highContrastQuery();
}

bool SystemAppsUseLightTheme()
{
    DWORD value = 1;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing value or a failed read counts as light; only a stored 0 gives dark.
    return status != ERROR_SUCCESS || value != 0;
}

MenuTheme SystemMenuTheme()
{
    // High contrast wins over the dark setting.
    if (SystemHighContrastIsOn())
        return MenuTheme::HighContrast;
    return SystemAppsUseLightTheme() ? MenuTheme::Light : MenuTheme::Dark;
}

BitmapSentry CreateDisabledIconImage(HICON icon, int size)
{
    ICONINFO info = {};
    // GetIconInfo hands over bitmaps that the sentries below release. An icon with no colour
    // bitmap gives an empty result.
    if (!GetIconInfo(icon, &info))
        return BitmapSentry();
    const BitmapSentry color(info.hbmColor);
    const BitmapSentry mask(info.hbmMask);
    if (!color)
        return BitmapSentry();

    BITMAPINFO header = TopDownImageInfo(size, size);
    std::vector<DWORD> pixels(static_cast<size_t>(size) * size);
    std::vector<DWORD> maskPixels(pixels.size());
    bool read = false;
    bool maskRead = false;
    {
        const WindowDCSentry screen;
        read = GetDIBits(screen.get(), color.get(), 0, size, pixels.data(), &header, DIB_RGB_COLORS) != 0;
        maskRead = mask && GetDIBits(screen.get(), mask.get(), 0, size, maskPixels.data(), &header,
                                     DIB_RGB_COLORS) != 0;
    }
    if (!read)
        return BitmapSentry();

    // When any pixel carries alpha, the icon's own alpha is used. Otherwise a non-black mask pixel
    // makes that pixel transparent.
    bool hasAlpha = false;
    for (DWORD pixel : pixels)
        hasAlpha = hasAlpha || (pixel >> 24) != 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        DWORD pixel = pixels[i];
        DWORD alpha = hasAlpha ? pixel >> 24 : (maskRead && (maskPixels[i] & 0xFFFFFF) != 0 ? 0 : 255);
        // Luminance uses the 30/59/11 weights. 96 + gray * 5 / 8 then lifts the range 0..255 to
        // 96..255, and the alpha is halved. The colour is premultiplied for AlphaBlend with
        // AC_SRC_ALPHA: an opaque white pixel ends as alpha 127 and colour 127.
        DWORD gray = ((pixel >> 16 & 0xFF) * 30 + (pixel >> 8 & 0xFF) * 59 + (pixel & 0xFF) * 11) / 100;
        gray = 96 + gray * 5 / 8;
        alpha = alpha / 2;
        DWORD premultiplied = gray * alpha / 255;
        pixels[i] = alpha << 24 | premultiplied << 16 | premultiplied << 8 | premultiplied;
    }
    void* bits = nullptr;
    // When the DIB section cannot be created, the empty sentry is returned.
    BitmapSentry image(CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (image && bits)
        memcpy(bits, pixels.data(), pixels.size() * sizeof(DWORD));
    return image;
}

MenuColors ColorsForTheme(MenuTheme theme)
{
    if (theme == MenuTheme::Dark) {
        // The dark menus of the system: near-black ground, white text, a lighter grey for the selection.
        return {RGB(43, 43, 43), RGB(255, 255, 255), RGB(65, 65, 65), RGB(255, 255, 255), RGB(128, 128, 128)};
    }
    // Light and high contrast: the user's own system colours.
    return {GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENUTEXT), GetSysColor(COLOR_HIGHLIGHT),
            GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_GRAYTEXT)};
}

} // namespace Windows
