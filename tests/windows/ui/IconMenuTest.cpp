// The owner-drawn icon menu: its structure as the system sees it, icons found by text, measuring and
// drawing with the icon's alpha intact, keyboard selection, and a real popup tracked by Wine's menu loop.
#include "windows/ui/IconMenu.h"

#include "foundation/Sentries.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "tests/support/GdiObjects.h"
#include "tests/support/TestWindows.h"
#include "windows/ui/DibImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

using Windows::IconMenu;

namespace {

class IconMenuTest : public ::testing::Test {
protected:
    void SetUp() override { IconMenu::SetIconSize(32); }
    void TearDown() override
    {
        IconMenu::SetIconSize(32);
        IconMenu::ClearImageCache();
    }
};

MENUITEMINFOW SystemItem(HMENU menu, UINT position, wchar_t* text, UINT capacity)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_DATA;
    info.dwTypeData = text;
    info.cch = capacity;
    EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
    return info;
}

// A 32-bit top-down image to draw items into, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill)
        : _width(width), _dc(CreateCompatibleDC(nullptr)),
          _bitmap(CreateImage(_dc.get(), width, height, _bits)), _selection(_dc.get(), _bitmap.get())
    {
        RECT all = {0, 0, width, height};
        const Windows::BrushSentry brush(CreateSolidBrush(fill));
        FillRect(_dc.get(), &all, brush.get());
    }
    HDC dc() const { return _dc.get(); }
    // As COLORREF (0x00BBGGRR).
    COLORREF pixel(int x, int y) const
    {
        GdiFlush();
        DWORD bgra = _bits[y * _width + x];
        return RGB(bgra >> 16 & 0xFF, bgra >> 8 & 0xFF, bgra & 0xFF);
    }

private:
    static HBITMAP CreateImage(HDC dc, int width, int height, DWORD*& bits)
    {
        BITMAPINFO header = Windows::TopDownImageInfo(width, height);
        return CreateDIBSection(dc, &header, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    }

    int _width;
    DWORD* _bits = nullptr;
    Windows::MemoryDCSentry _dc;
    Windows::BitmapSentry _bitmap;
    Windows::SelectionSentry _selection;
};

DRAWITEMSTRUCT DrawRequest(HMENU menu, UINT position, HDC dc, RECT area, UINT state)
{
    wchar_t text[128];
    MENUITEMINFOW info = SystemItem(menu, position, text, 128);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    draw.itemID = info.wID;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = state;
    draw.hwndItem = reinterpret_cast<HWND>(menu);
    draw.hDC = dc;
    draw.rcItem = area;
    draw.itemData = info.dwItemData;
    return draw;
}

} // namespace

TEST_F(IconMenuTest, ItemsAreOwnerDrawnAndKeepTheirTextIdentifierStateAndSubmenu)
{
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 100, L"Alpha", IDI_ACTION_START));
    ASSERT_TRUE(menu.appendMenu(MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(menu.appendMenu(MF_GRAYED, 101, L"Beta"));
    IconMenu* sub = menu.appendPopup(L"Sub", IDI_TOOLS);
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->appendMenu(0, 102, L"Inner", IDI_ACTION_STOP));

    HMENU handle = menu.handle();
    ASSERT_EQ(GetMenuItemCount(handle), 4);
    wchar_t text[64];
    MENUITEMINFOW alpha = SystemItem(handle, 0, text, 64);
    EXPECT_TRUE(alpha.fType & MFT_OWNERDRAW);
    EXPECT_STREQ(text, L"Alpha"); // the system keeps the text too
    EXPECT_EQ(alpha.wID, 100u);
    EXPECT_FALSE(alpha.fState & MFS_GRAYED);
    EXPECT_TRUE(SystemItem(handle, 1, text, 64).fType & MFT_SEPARATOR);
    EXPECT_TRUE(SystemItem(handle, 2, text, 64).fState & MFS_GRAYED);
    EXPECT_EQ(GetSubMenu(handle, 3), sub->handle());
    EXPECT_EQ(menu.getSubMenu(3), sub);
    EXPECT_EQ(menu.getSubMenu(0), nullptr);

    std::vector<IconMenu::Item> items = IconMenu::GetItems(handle);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, L"Alpha");
    EXPECT_EQ(items[0].iconID, IDI_ACTION_START);
    EXPECT_EQ(items[2].iconID, -1);
    EXPECT_EQ(items[3].text, L"Sub");
    EXPECT_EQ(items[3].iconID, IDI_TOOLS);
    std::vector<IconMenu::Item> inner = IconMenu::GetItems(sub->handle());
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].id, 102u);
    EXPECT_TRUE(IconMenu::IsKitMenu(sub->handle()));
}

TEST_F(IconMenuTest, LoadedResourceIsReachedByPositionAndItsItemsCanBeDeleted)
{
    IconMenu menu;
    EXPECT_FALSE(menu.loadMenu(9999));
    ASSERT_TRUE(menu.loadMenu(IDR_TRAY_MENU));
    IconMenu* tray = menu.getSubMenu(0);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->handle(), GetSubMenu(menu.handle(), 0));
    ASSERT_EQ(GetMenuItemCount(tray->handle()), 1);
    EXPECT_TRUE(IconMenu::GetItems(tray->handle())[0].type & MFT_SEPARATOR);
    EXPECT_TRUE(tray->deleteMenu(0));
    EXPECT_EQ(GetMenuItemCount(tray->handle()), 0);
    EXPECT_FALSE(tray->deleteMenu(0));

    // Deleting a popup item destroys its submenu, which stops being the kit's.
    IconMenu* sub = tray->appendPopup(L"Sub");
    ASSERT_NE(sub, nullptr);
    HMENU subHandle = sub->handle();
    EXPECT_TRUE(tray->deleteMenu(0));
    EXPECT_FALSE(IsMenu(subHandle));
    EXPECT_FALSE(IconMenu::IsKitMenu(subHandle));

    HMENU root = menu.handle();
    menu.destroyMenu();
    EXPECT_FALSE(IsMenu(root));
    EXPECT_EQ(menu.handle(), nullptr);
}

TEST_F(IconMenuTest, IconsAreSetByTextLevelByLevelAndTheTextStays)
{
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    IconMenu* first = menu.appendPopup(L"First");
    ASSERT_TRUE(first->appendMenu(0, 1, L"Twin"));
    IconMenu* deeper = first->appendPopup(L"Deeper");
    ASSERT_TRUE(deeper->appendMenu(0, 2, L"Deep"));
    ASSERT_TRUE(menu.appendMenu(0, 3, L"Twin"));

    // The top level's "Twin" comes before the one in the submenu, though the submenu is first.
    EXPECT_TRUE(menu.modifyIcon(L"Twin", IDI_STATE_RUNNING));
    EXPECT_EQ(IconMenu::GetItems(menu.handle())[1].iconID, IDI_STATE_RUNNING);
    EXPECT_EQ(IconMenu::GetItems(first->handle())[0].iconID, -1);

    EXPECT_TRUE(menu.modifyIcon(L"Deep", IDI_STATE_PENDING));
    EXPECT_EQ(IconMenu::GetItems(deeper->handle())[0].iconID, IDI_STATE_PENDING);
    EXPECT_TRUE(menu.modifyIcon(L"Deep", -1));
    IconMenu::Item deep = IconMenu::GetItems(deeper->handle())[0];
    EXPECT_EQ(deep.iconID, -1);
    EXPECT_EQ(deep.text, L"Deep");
    EXPECT_FALSE(menu.modifyIcon(L"Nowhere", IDI_ABOUT));
}

TEST_F(IconMenuTest, ItemsMeasureTheIconSizePlusSevenPixelsAndWidenWithTheirText)
{
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Exit", IDI_EXIT));
    ASSERT_TRUE(menu.appendMenu(0, 2, L"Computer Management...", IDI_COMPUTER_MANAGEMENT));
    wchar_t text[64];
    for (int size : {16, 32}) {
        IconMenu::SetIconSize(size);
        MEASUREITEMSTRUCT shortItem = {ODT_MENU, 1, 0,
                                       0,        0, SystemItem(menu.handle(), 0, text, 64).dwItemData};
        MEASUREITEMSTRUCT longItem = {ODT_MENU, 2, 0,
                                      0,        0, SystemItem(menu.handle(), 1, text, 64).dwItemData};
        ASSERT_TRUE(IconMenu::MeasureItem(shortItem));
        ASSERT_TRUE(IconMenu::MeasureItem(longItem));
        EXPECT_EQ(shortItem.itemHeight, static_cast<UINT>(size + 7));
        EXPECT_GT(longItem.itemWidth, shortItem.itemWidth + 40);
        EXPECT_GT(shortItem.itemWidth, static_cast<UINT>(size));
    }
    // Items of other menus are not the kit's business.
    int foreign = 0;
    MEASUREITEMSTRUCT other = {ODT_MENU, 1, 0, 0, 0, reinterpret_cast<ULONG_PTR>(&foreign)};
    EXPECT_FALSE(IconMenu::MeasureItem(other));
    LRESULT result = 0;
    EXPECT_FALSE(IconMenu::HandleMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&other), result));
}

TEST_F(IconMenuTest, DrawingShowsTheIconWithItsTransparencyAndGraysDisabledItems)
{
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Start", IDI_ACTION_START));
    const COLORREF background = GetSysColor(COLOR_MENU);
    const int size = 32;
    const RECT area = {0, 0, 200, size + 7};
    const int iconX = 4;
    const int iconY = 3; // centred: (39 - 32) / 2

    Canvas drawn(200, size + 7, RGB(255, 0, 255));
    ASSERT_TRUE(IconMenu::DrawItem(DrawRequest(menu.handle(), 0, drawn.dc(), area, 0)));
    // The reference: the same icon drawn straight onto the menu's colour.
    Canvas reference(200, size + 7, background);
    HICON icon = IconMenu::CachedIcon(IDI_ACTION_START);
    ASSERT_NE(icon, nullptr);
    DrawIconEx(reference.dc(), iconX, iconY, icon, size, size, 0, nullptr, DI_NORMAL);

    int iconPixels = 0;
    int transparentPixels = 0;
    for (int y = iconY; y < iconY + size; ++y) {
        for (int x = iconX; x < iconX + size; ++x) {
            ASSERT_EQ(drawn.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
            (drawn.pixel(x, y) == background ? transparentPixels : iconPixels)++;
        }
    }
    EXPECT_GT(iconPixels, 50);
    EXPECT_GT(transparentPixels, 0); // the icon's transparent parts show the menu, not a black box

    Canvas grayed(200, size + 7, background);
    ASSERT_TRUE(
        IconMenu::DrawItem(DrawRequest(menu.handle(), 0, grayed.dc(), area, ODS_GRAYED | ODS_DISABLED)));
    int changed = 0;
    for (int y = iconY; y < iconY + size; ++y) {
        for (int x = iconX; x < iconX + size; ++x) {
            COLORREF pixel = grayed.pixel(x, y);
            EXPECT_EQ(GetRValue(pixel), GetGValue(pixel));
            EXPECT_EQ(GetGValue(pixel), GetBValue(pixel));
            changed += pixel != background;
        }
    }
    EXPECT_GT(changed, 50);

    Canvas selected(200, size + 7, RGB(255, 0, 255));
    ASSERT_TRUE(IconMenu::DrawItem(DrawRequest(menu.handle(), 0, selected.dc(), area, ODS_SELECTED)));
    EXPECT_EQ(selected.pixel(1, 1), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(selected.pixel(199, size + 6), GetSysColor(COLOR_HIGHLIGHT));
}

namespace {
// The pixels of one item drawn by the kit, unselected, into an image of the given width.
std::vector<COLORREF> DrawnPixels(HMENU menu, UINT position, int width, UINT state = ODS_NOACCEL)
{
    const int height = IconMenu::IconSize() + 7;
    Canvas canvas(width, height, GetSysColor(COLOR_MENU));
    const RECT area = {0, 0, width, height};
    EXPECT_TRUE(IconMenu::DrawItem(DrawRequest(menu, position, canvas.dc(), area, state)));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(canvas.pixel(x, y));
    return pixels;
}

// A text drawn where the kit draws an item's text (no icon, 32-pixel icon column), in the menu's font.
std::vector<COLORREF> ReferencePixels(const wchar_t* text, int width, UINT format)
{
    const int height = IconMenu::IconSize() + 7;
    Canvas canvas(width, height, GetSysColor(COLOR_MENU));
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    const Windows::FontSentry font(CreateFontIndirectW(&metrics.lfMenuFont));
    const Windows::SelectionSentry selected(canvas.dc(), font.get());
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), GetSysColor(COLOR_MENUTEXT));
    RECT area = {4 + 32 + 8, 0, width - 24, height};
    DrawTextW(canvas.dc(), text, -1, &area, format | DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(canvas.pixel(x, y));
    return pixels;
}

UINT MeasuredWidth(HMENU menu, UINT position)
{
    wchar_t text[64];
    MEASUREITEMSTRUCT measure = {ODT_MENU, 1, 0, 0, 0, SystemItem(menu, position, text, 64).dwItemData};
    EXPECT_TRUE(IconMenu::MeasureItem(measure));
    return measure.itemWidth;
}
} // namespace

// Service names are drawn as they are: an '&' is shown, not taken as a mnemonic; a tab or another control
// character shows as a blank, not as a box; a very long name ends in an ellipsis at a sane width. While
// the system shows keyboard cues the access key, the first letter, is underlined.
TEST_F(IconMenuTest, NamesAreDrawnAsTheyAreAndLongOnesEndInAnEllipsis)
{
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"R&D Server"));
    ASSERT_TRUE(menu.appendMenu(0, 2, L"Tab\there\x01!"));
    ASSERT_TRUE(menu.appendMenu(0, 3, L"Tab here !"));
    ASSERT_TRUE(menu.appendMenu(0, 4, std::wstring(300, L'W').c_str()));
    ASSERT_TRUE(menu.appendMenu(0, 5, std::wstring(600, L'W').c_str()));
    ASSERT_TRUE(menu.appendMenu(0, 6, L"Exit"));

    const std::vector<COLORREF> ampersand = DrawnPixels(menu.handle(), 0, 300);
    EXPECT_TRUE(ampersand == ReferencePixels(L"R&D Server", 300, DT_NOPREFIX));
    EXPECT_FALSE(ampersand == ReferencePixels(L"R&D Server", 300, 0))
        << "the reference cannot tell them apart";
    const std::vector<COLORREF> withCues = DrawnPixels(menu.handle(), 0, 300, 0);
    EXPECT_TRUE(withCues == ReferencePixels(L"&R&&D Server", 300, 0));
    EXPECT_FALSE(withCues == ampersand);
    EXPECT_TRUE(DrawnPixels(menu.handle(), 1, 300) == DrawnPixels(menu.handle(), 2, 300));

    const UINT longWidth = MeasuredWidth(menu.handle(), 3);
    EXPECT_EQ(longWidth, MeasuredWidth(menu.handle(), 4));
    EXPECT_LE(longWidth, static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN) / 2 + 4 + 32 + 8 + 24));
    EXPECT_GT(longWidth, MeasuredWidth(menu.handle(), 5) + 100);
    EXPECT_TRUE(DrawnPixels(menu.handle(), 3, static_cast<int>(longWidth)) ==
                DrawnPixels(menu.handle(), 4, static_cast<int>(longWidth)));
}

TEST_F(IconMenuTest, KeysSelectItemsByFirstLetter)
{
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Configure..."));
    ASSERT_TRUE(menu.appendMenu(MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(menu.appendMenu(0, 2, L"Start"));
    ASSERT_TRUE(menu.appendMenu(0, 3, L"Stop"));
    ASSERT_TRUE(menu.appendMenu(0, 4, L"R&D Server"));
    ASSERT_TRUE(menu.appendPopup(L"Tools"));

    struct Case {
        wchar_t key;
        int position;
        WORD action;
    } cases[] = {
        {L'c', 0, MNC_EXECUTE}, {L'C', 0, MNC_EXECUTE}, // letter case does not matter
        {L'r', 4, MNC_EXECUTE},                         // names are shown as they are: '&' is no mnemonic
        {L'd', 0, MNC_IGNORE},  {L't', 5, MNC_EXECUTE}, // a popup opens
        {L's', 2, MNC_SELECT},                          // two candidates: the first is selected
        {L'q', 0, MNC_IGNORE},
    };
    for (const Case& c : cases) {
        LRESULT result = IconMenu::MenuChar(c.key, menu.handle());
        EXPECT_EQ(HIWORD(result), c.action) << static_cast<char>(c.key);
        if (c.action != MNC_IGNORE) {
            EXPECT_EQ(LOWORD(result), c.position) << static_cast<char>(c.key);
        }
    }

    // With "Start" selected, the same key moves on to "Stop", and from there back to "Start".
    MENUITEMINFOW hilite = {};
    hilite.cbSize = sizeof(hilite);
    hilite.fMask = MIIM_STATE;
    hilite.fState = MFS_HILITE;
    SetMenuItemInfoW(menu.handle(), 2, TRUE, &hilite);
    EXPECT_EQ(IconMenu::MenuChar(L's', menu.handle()), MAKELRESULT(3, MNC_SELECT));
    hilite.fState = 0;
    SetMenuItemInfoW(menu.handle(), 2, TRUE, &hilite);
    hilite.fState = MFS_HILITE;
    SetMenuItemInfoW(menu.handle(), 3, TRUE, &hilite);
    EXPECT_EQ(IconMenu::MenuChar(L's', menu.handle()), MAKELRESULT(2, MNC_SELECT));
}

namespace {

struct TrackedMenu {
    int measured = 0;
    int drawn = 0;
    int menuChars = 0;
};
TrackedMenu* s_tracked = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (IconMenu::HandleMessage(message, wParam, lParam, result)) {
        if (s_tracked) {
            s_tracked->measured += message == WM_MEASUREITEM;
            s_tracked->drawn += message == WM_DRAWITEM;
            s_tracked->menuChars += message == WM_MENUCHAR;
        }
        return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(IconMenuTest, WineTracksTheMenuDrawsItsItemsAndExecutesTheItemOfATypedKey)
{
    Windows::WindowSentry owner(CreateTestWindow(L"IconMenuTestOwner", OwnerProc, WS_POPUP));
    ASSERT_TRUE(owner);

    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 11, L"Configure...", IDI_CONFIGURE));
    ASSERT_TRUE(menu.appendMenu(MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(menu.appendMenu(MF_GRAYED, 12, L"Stop", IDI_ACTION_STOP));
    ASSERT_TRUE(menu.appendMenu(0, 13, L"Exit", IDI_EXIT));
    SetMenuDefaultItem(menu.handle(), 0, TRUE);

    TrackedMenu tracked;
    s_tracked = &tracked;
    // Once the menu is up, the user types "e".
    SetTimer(owner.get(), 1, 300, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        KillTimer(hwnd, id);
        PostMessageW(hwnd, WM_CHAR, L'e', 1);
    });
    // A safety net, should the key never arrive.
    SetTimer(owner.get(), 2, 5000, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        KillTimer(hwnd, id);
        EndMenu();
    });
    SetForegroundWindow(owner.get());
    UINT chosen =
        TrackPopupMenu(menu.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON, 100, 100, 0, owner.get(), nullptr);
    s_tracked = nullptr;
    KillTimer(owner.get(), 2);

    EXPECT_EQ(chosen, 13u);
    EXPECT_EQ(tracked.measured, 4); // the separator too: a dark menu needs a dark one
    EXPECT_GE(tracked.drawn, 4);
    EXPECT_GE(tracked.menuChars, 1);
}

namespace {

// Owns a window that forwards the kit's messages and records what WM_MEASUREITEM answered, and tracks
// the menu in Wine's real menu loop until a posted Escape closes it.
class MenuOwner {
public:
    MenuOwner() { _window.reset(CreateTestWindow(L"IconMenuTestMeasuringOwner", Proc, WS_POPUP)); }
    HWND get() const { return _window.get(); }

    // The sizes the items gave while the menu was shown once.
    std::vector<SIZE> track(HMENU menu)
    {
        s_measured.clear();
        SetTimer(_window.get(), 1, 200, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
            KillTimer(hwnd, id);
            EndMenu();
        });
        SetForegroundWindow(_window.get());
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 100, 100, 0, _window.get(), nullptr);
        return s_measured;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        LRESULT result = 0;
        if (IconMenu::HandleMessage(message, wParam, lParam, result)) {
            if (message == WM_MEASUREITEM) {
                const auto* measure = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
                s_measured.push_back(
                    {static_cast<LONG>(measure->itemWidth), static_cast<LONG>(measure->itemHeight)});
            }
            return result;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static std::vector<SIZE> s_measured;
    Windows::WindowSentry _window;
};
std::vector<SIZE> MenuOwner::s_measured;

// The extent of what differs from the background in a column range of a canvas.
RECT InkBounds(const Canvas& canvas, int left, int right, int height, COLORREF background)
{
    RECT ink = {right, height, left, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = left; x < right; ++x) {
            if (canvas.pixel(x, y) != background) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.top = std::min<LONG>(ink.top, y);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
        }
    }
    return ink;
}

int IconBitmapWidth(HICON icon)
{
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return 0;
    Windows::GdiObjectSentry color(info.hbmColor);
    Windows::GdiObjectSentry mask(info.hbmMask);
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    return bitmap.bmWidth;
}

// The real dark/light setting of the apps, put back (or removed again) at the end of the test, with the
// kit's theme and high-contrast query.
class AppsThemeSetting {
public:
    AppsThemeSetting()
    {
        DWORD size = sizeof(_saved);
        _hadValue = RegGetValueW(HKEY_CURRENT_USER, Key, Value, RRF_RT_REG_DWORD, nullptr, &_saved, &size) ==
                    ERROR_SUCCESS;
    }
    ~AppsThemeSetting()
    {
        if (_hadValue)
            setLight(_saved);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, Key, Value);
        IconMenu::SetTheme(Windows::MenuTheme::Light);
        Windows::SetHighContrastQuery(nullptr);
    }
    LSTATUS setLight(DWORD light) const
    {
        return RegSetKeyValueW(HKEY_CURRENT_USER, Key, Value, REG_DWORD, &light, sizeof(light));
    }

private:
    static constexpr const wchar_t* Key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr const wchar_t* Value = L"AppsUseLightTheme";
    DWORD _saved = 0;
    bool _hadValue = false;
};

class IconMenuDpiTest : public IconMenuTest {
protected:
    void TearDown() override
    {
        IconMenu::SetDpi(Windows::DefaultDpi);
        IconMenuTest::TearDown();
    }
};

} // namespace

// At 96, 144 and 192 DPI the real menu's items measure the icon image nearest to the scaled size (the .ico
// images, never one scaled up from 16 pixels) plus the scaled padding, and a text drawn in the measured
// item is the same as in an item with room to spare: nothing is clipped.
TEST_F(IconMenuDpiTest, ItemsIconsAndTextScaleWithTheDpi)
{
    struct Case {
        UINT dpi;
        int logicalSize;
        int iconPixels;
        int padding;
    } cases[] = {
        {96, 16, 16, 7},   {96, 32, 32, 7},   {120, 16, 20, 9},  {144, 16, 24, 11},
        {144, 32, 48, 11}, {192, 16, 32, 14}, {192, 32, 48, 14},
    };
    MenuOwner owner;
    ASSERT_TRUE(owner.get());
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Exit", IDI_EXIT));
    ASSERT_TRUE(menu.appendMenu(0, 2, L"Computer Management...", IDI_COMPUTER_MANAGEMENT));
    ASSERT_NE(menu.appendPopup(L"Tools", IDI_TOOLS), nullptr);

    std::map<UINT, LONG> textHeightAtDpi;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI, " << c.logicalSize << "-pixel icons");
        IconMenu::SetIconSize(c.logicalSize);
        IconMenu::SetDpi(c.dpi);
        EXPECT_EQ(IconMenu::IconPixels(), c.iconPixels);
        HICON icon = IconMenu::CachedIcon(IDI_EXIT);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(IconBitmapWidth(icon), c.iconPixels);

        const std::vector<SIZE> measured = owner.track(menu.handle());
        ASSERT_EQ(measured.size(), 3u);
        for (const SIZE& size : measured)
            EXPECT_GE(size.cy, c.iconPixels + c.padding);
        EXPECT_EQ(measured[0].cy, measured[1].cy);

        // The long item drawn at its measured size and in a far larger one: the same ink.
        const SIZE item = measured[1];
        const COLORREF background = GetSysColor(COLOR_MENU);
        Canvas tight(item.cx + 400, item.cy * 3, background);
        Canvas roomy(item.cx + 400, item.cy * 3, background);
        const RECT tightArea = {0, item.cy, item.cx, 2 * item.cy};
        const RECT roomyArea = {0, 0, item.cx + 400, item.cy * 3};
        ASSERT_TRUE(IconMenu::DrawItem(DrawRequest(menu.handle(), 1, tight.dc(), tightArea, ODS_NOACCEL)));
        ASSERT_TRUE(IconMenu::DrawItem(DrawRequest(menu.handle(), 1, roomy.dc(), roomyArea, ODS_NOACCEL)));
        const int textLeft = c.iconPixels + 4;
        const RECT tightInk = InkBounds(tight, textLeft, item.cx + 400, item.cy * 3, background);
        const RECT roomyInk = InkBounds(roomy, textLeft, item.cx + 400, item.cy * 3, background);
        ASSERT_LT(tightInk.left, tightInk.right);
        EXPECT_EQ(tightInk.right - tightInk.left, roomyInk.right - roomyInk.left);
        EXPECT_EQ(tightInk.bottom - tightInk.top, roomyInk.bottom - roomyInk.top);
        EXPECT_GT(tightInk.top, tightArea.top);
        EXPECT_LT(tightInk.bottom, tightArea.bottom);
        // The icon is drawn at its image size within the item.
        const RECT iconInk = InkBounds(tight, 0, textLeft, item.cy * 3, background);
        EXPECT_LE(iconInk.right - iconInk.left, c.iconPixels);
        EXPECT_GT(iconInk.right - iconInk.left, c.iconPixels / 2);
        textHeightAtDpi[c.dpi] = tightInk.bottom - tightInk.top;
    }
    // The text grows with the DPI too.
    EXPECT_GE(textHeightAtDpi[192], textHeightAtDpi[96] * 3 / 2);
}

// A menu shown once, then shown on a monitor of another DPI, measures its items again.
TEST_F(IconMenuDpiTest, AChangeOfDpiMeasuresTheItemsAgain)
{
    MenuOwner owner;
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Configure...", IDI_CONFIGURE));
    ASSERT_TRUE(menu.appendMenu(0, 2, L"Exit", IDI_EXIT));
    IconMenu::SetDpi(96);
    const std::vector<SIZE> at96 = owner.track(menu.handle());
    IconMenu::SetDpi(192);
    const std::vector<SIZE> at192 = owner.track(menu.handle());
    IconMenu fresh;
    ASSERT_TRUE(fresh.createPopupMenu());
    ASSERT_TRUE(fresh.appendMenu(0, 1, L"Configure...", IDI_CONFIGURE));
    ASSERT_TRUE(fresh.appendMenu(0, 2, L"Exit", IDI_EXIT));
    const std::vector<SIZE> new192 = owner.track(fresh.handle());
    ASSERT_EQ(at96.size(), 2u);
    ASSERT_EQ(at192.size(), 2u);
    ASSERT_EQ(new192.size(), 2u);
    for (size_t i = 0; i < at96.size(); ++i) {
        EXPECT_EQ(at192[i].cx, new192[i].cx) << i;
        EXPECT_EQ(at192[i].cy, new192[i].cy) << i;
        EXPECT_GT(at192[i].cy, at96[i].cy * 3 / 2) << i;
        EXPECT_GT(at192[i].cx, at96[i].cx * 3 / 2) << i;
    }
}

// The DPI the menu takes when it opens is the display's: run at 96 DPI and, with the prefix's LogPixels
// set (VANTREL_EXPECTED_DPI), at 192. Its font then is the system's own menu font at that DPI.
TEST_F(IconMenuDpiTest, OpeningTakesTheDpiAndMenuFontOfTheDisplay)
{
    const char* expectedText = std::getenv("VANTREL_EXPECTED_DPI");
    const UINT expected = expectedText ? static_cast<UINT>(std::atoi(expectedText)) : 96;
    IconMenu::SetDpi(expected == 96 ? 192 : 96); // so that opening has to change it
    MenuOwner owner;
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    const wchar_t* text = L"Computer Management...";
    ASSERT_TRUE(menu.appendMenu(0, 1, text, IDI_COMPUTER_MANAGEMENT));
    menu.prepareToShow({100, 100});
    EXPECT_EQ(IconMenu::Dpi(), expected);
    EXPECT_EQ(IconMenu::IconPixels(), expected == 192 ? 48 : 32);

    const std::vector<SIZE> measured = owner.track(menu.handle());
    ASSERT_EQ(measured.size(), 1u);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    metrics.lfMenuFont.lfWeight = FW_BOLD; // items are measured bold: the default item is
    const Windows::FontSentry font(CreateFontIndirectW(&metrics.lfMenuFont));
    const Windows::WindowDCSentry screen;
    const Windows::SelectionSentry selected(screen.get(), font.get());
    SIZE extent = {};
    GetTextExtentPoint32W(screen.get(), text, static_cast<int>(wcslen(text)), &extent);
    const int scale = static_cast<int>(expected);
    EXPECT_EQ(measured[0].cx, MulDiv(4 + 8 + 24, scale, 96) + IconMenu::IconPixels() + extent.cx);
}

// The dark app setting (the real registry value) gives the menu a dark ground and light text; the light
// one and high contrast use the system's menu colours.
TEST_F(IconMenuTest, DarkSettingDrawsItemsLightOnDark)
{
    AppsThemeSetting setting;

    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Exit", IDI_EXIT));
    auto drawn = [&menu](UINT state) {
        auto canvas = std::make_unique<Canvas>(200, 39, RGB(255, 0, 255));
        const RECT area = {0, 0, 200, 39};
        EXPECT_TRUE(IconMenu::DrawItem(DrawRequest(menu.handle(), 0, canvas->dc(), area, state)));
        return canvas;
    };
    // The text's colour: the pixel of the text column farthest from the ground.
    auto textColor = [](const Canvas& canvas, COLORREF ground) {
        COLORREF farthest = ground;
        int distance = -1;
        for (int y = 0; y < 39; ++y) {
            for (int x = 44; x < 176; ++x) {
                const COLORREF pixel = canvas.pixel(x, y);
                const int d = std::abs(GetRValue(pixel) - GetRValue(ground)) +
                              std::abs(GetGValue(pixel) - GetGValue(ground)) +
                              std::abs(GetBValue(pixel) - GetBValue(ground));
                if (d > distance) {
                    distance = d;
                    farthest = pixel;
                }
            }
        }
        return farthest;
    };
    auto brightness = [](COLORREF c) {
        return (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
    };

    ASSERT_EQ(setting.setLight(1), ERROR_SUCCESS);
    menu.prepareToShow({100, 100});
    EXPECT_EQ(IconMenu::Theme(), Windows::MenuTheme::Light);
    auto light = drawn(0);
    EXPECT_EQ(light->pixel(199, 0), GetSysColor(COLOR_MENU));
    EXPECT_EQ(textColor(*light, GetSysColor(COLOR_MENU)), GetSysColor(COLOR_MENUTEXT));

    ASSERT_EQ(setting.setLight(0), ERROR_SUCCESS);
    menu.prepareToShow({100, 100});
    EXPECT_EQ(IconMenu::Theme(), Windows::MenuTheme::Dark);
    auto dark = drawn(0);
    const COLORREF ground = dark->pixel(199, 0);
    EXPECT_LT(brightness(ground), 64);
    EXPECT_GT(brightness(textColor(*dark, ground)), 192);
    auto darkSelected = drawn(ODS_SELECTED);
    EXPECT_NE(darkSelected->pixel(199, 0), ground);
    EXPECT_LT(brightness(darkSelected->pixel(199, 0)), 96);
    auto darkGrayed = drawn(ODS_GRAYED);
    const int grayedText = brightness(textColor(*darkGrayed, ground));
    EXPECT_GT(grayedText, brightness(ground) + 48);
    EXPECT_LT(grayedText, 192);
    // The menu window's own ground, around the items, is dark as well.
    MENUINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIM_BACKGROUND;
    ASSERT_TRUE(GetMenuInfo(menu.handle(), &info));
    ASSERT_NE(info.hbrBack, nullptr);
    LOGBRUSH brush = {};
    GetObjectW(info.hbrBack, sizeof(brush), &brush);
    EXPECT_EQ(brush.lbColor, ground);

    // High contrast wins over the dark setting (Wine cannot switch it on: its query is replaced).
    Windows::SetHighContrastQuery([] { return true; });
    menu.prepareToShow({100, 100});
    EXPECT_EQ(IconMenu::Theme(), Windows::MenuTheme::HighContrast);
    auto contrast = drawn(ODS_SELECTED);
    EXPECT_EQ(contrast->pixel(199, 0), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(textColor(*contrast, GetSysColor(COLOR_HIGHLIGHT)), GetSysColor(COLOR_HIGHLIGHTTEXT));
    ASSERT_TRUE(GetMenuInfo(menu.handle(), &info));
    EXPECT_EQ(info.hbrBack, nullptr);
}

// Measuring, drawing and opening the menu again and again, in both themes and at two DPIs, leaves no GDI
// object behind: after one round has filled the kit's caches (icon images, grey copies, fonts, the dark
// ground), the process's GDI handle table holds as many objects after five more rounds as before them.
TEST_F(IconMenuDpiTest, MeasuringDrawingAndOpeningLeaveNoGdiObjectBehind)
{
    AppsThemeSetting setting;
    IconMenu menu;
    ASSERT_TRUE(menu.createPopupMenu());
    ASSERT_TRUE(menu.appendMenu(0, 1, L"Start", IDI_ACTION_START));
    ASSERT_TRUE(menu.appendMenu(MF_GRAYED, 2, L"Stop", IDI_ACTION_STOP));
    ASSERT_TRUE(menu.appendMenu(MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(menu.appendMenu(0, 3, std::wstring(300, L'x').c_str(), IDI_EXIT));
    ASSERT_TRUE(SetMenuDefaultItem(menu.handle(), 1, FALSE));
    auto round = [&] {
        for (DWORD light : {1u, 0u}) {
            ASSERT_EQ(ERROR_SUCCESS, setting.setLight(light));
            menu.prepareToShow({100, 100});
            for (UINT dpi : {96u, 144u}) {
                IconMenu::SetDpi(dpi);
                for (UINT position = 0; position < 4; ++position) {
                    MeasuredWidth(menu.handle(), position);
                    for (UINT state :
                         {0u, UINT(ODS_SELECTED), UINT(ODS_GRAYED | ODS_DISABLED), UINT(ODS_NOACCEL)}) {
                        Canvas canvas(400, 80, RGB(255, 0, 255));
                        const RECT area = {0, 0, 400, 80};
                        EXPECT_TRUE(IconMenu::DrawItem(
                            DrawRequest(menu.handle(), position, canvas.dc(), area, state)));
                    }
                }
            }
        }
    };
    round();
    const DWORD before = CountGdiObjects(GetCurrentProcess());
    ASSERT_GT(before, 0u) << "the GDI handle table cannot be read";
    for (int i = 0; i < 5; ++i)
        round();
    EXPECT_EQ(before, CountGdiObjects(GetCurrentProcess()));
}
