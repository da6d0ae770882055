// Measuring and drawing the kit's items at its DPI and in its theme, and the icon images, grey copies and
// fonts they are drawn with.
#include "windows/ui/IconMenuKit.h"

#include "foundation/Sentries.h"
#include "foundation/ShownText.h"
#include "foundation/Trace.h"

#include <algorithm>
#include <map>

namespace Windows {

using IconMenuKit::IsKitItem;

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
std::map<std::pair<int, int>, IconSentry> s_icons;
std::map<std::pair<int, int>, BitmapSentry> s_disabledImages;
FontSentry s_font;
FontSentry s_boldFont;

HFONT MenuFont(bool bold)
{
    FontSentry& font = bold ? s_boldFont : s_font;
    if (!font)
        font = CreateMenuFontForDpi(s_dpi, bold);
    return font.get();
}

void ReleaseFonts()
{
    s_font.reset();
    s_boldFont.reset();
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
        return found->second.get();
    HICON icon = IconMenu::CachedIcon(iconID);
    BitmapSentry& image = s_disabledImages[key];
    if (icon)
        image = CreateDisabledIconImage(icon, pixels);
    return image.get();
}

// The text for DrawText with prefix processing while keyboard cues are shown: every '&' of the text
// doubled, so that it shows, and one '&' before the access key, which the system then underlines. The
// item's text itself is not changed.
std::wstring WithAccessKeyPrefix(const std::wstring& shown)
{
    const size_t key = IconMenuKit::MnemonicPosition(shown);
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

void IconMenu::ClearImageCache()
{
    s_icons.clear();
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
        return found->second.get();
    IconSentry icon(static_cast<HICON>(LoadImageW(IconMenuKit::ResourceModule(), MAKEINTRESOURCEW(iconID),
                                                  IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR)));
    if (!icon)
        TRACE(L"IconMenu: No icon resource [%d].\n", iconID);
    return (s_icons[key] = std::move(icon)).get();
}

bool IconMenu::MeasureItem(MEASUREITEMSTRUCT& measure)
{
    if (measure.CtlType != ODT_MENU || !IsKitItem(measure.itemData))
        return false;
    const ItemData* data = reinterpret_cast<const ItemData*>(measure.itemData);
    if (data->separator) {
        measure.itemWidth = 0;
        measure.itemHeight = Scaled(SeparatorHeight);
        return true;
    }
    RECT bounds = {0, 0, 0, 0};
    int textWidth = 0;
    {
        const WindowDCSentry screen;
        const SelectionSentry font(screen.get(), MenuFont(true));
        const std::wstring shown = ShownText(data->text);
        DrawTextW(screen.get(), shown.c_str(), static_cast<int>(shown.size()), &bounds,
                  TextFormat | DT_CALCRECT);
        textWidth = std::min<int>(bounds.right - bounds.left, MaxTextWidth(screen.get()));
    }
    const int iconPixels = IconPixels();
    measure.itemWidth = Scaled(IconLeft) + iconPixels + Scaled(TextGap) + textWidth + Scaled(RightMargin);
    measure.itemHeight = std::max<UINT>(iconPixels, bounds.bottom - bounds.top) + Scaled(ItemPaddingY);
    return true;
}

bool IconMenu::DrawItem(const DRAWITEMSTRUCT& draw)
{
    if (draw.CtlType != ODT_MENU || !IsKitItem(draw.itemData))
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
        const BrushSentry brush(CreateSolidBrush(background));
        FillRect(dc, &area, brush.get());
    } else {
        FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    }
    if (data->separator) {
        RECT line = area;
        line.top = area.top + (area.bottom - area.top) / 2 - 1;
        line.bottom = line.top + 2;
        if (s_theme == MenuTheme::Dark) {
            line.bottom = line.top + std::max(1, Scaled(1));
            const BrushSentry brush(CreateSolidBrush(RGB(80, 80, 80)));
            FillRect(dc, &line, brush.get());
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
            const MemoryDCSentry memory(CreateCompatibleDC(dc));
            const SelectionSentry image(memory.get(), disabled);
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, iconLeft, iconTop, iconPixels, iconPixels, memory.get(), 0, 0, iconPixels,
                       iconPixels, blend);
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
    const SelectionSentry font(dc, MenuFont(isDefault));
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
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    return true;
}

} // namespace Windows
