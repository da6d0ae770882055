/*
 * Builds the white banner at the top of a dialog: create measures it, moves every child of the
 * dialog down by its height, grows the dialog by as much, and then creates the banner window
 * across the top. Sizes are given at 96 DPI and scaled to the dialog's DPI. The title height that
 * measure stores is reused by paint, so paint's layout matches the measured one. The bold title
 * font is owned by the banner, while the text font is the dialog's and is only borrowed.
 */
#include "windows/ui/DialogHeader.h"

#include "foundation/FailureChecks.h"
#include "windows/ui/DialogWindow.h"
#include "windows/ui/Dpi.h"

#include <algorithm>

namespace Windows {

namespace {

// Both are in pixels at 96 DPI and pass through ScaleForDpi before use.
const int Margin = 10;
const int TitleGap = 4;

int TextHeight(HDC dc, HFONT font, const std::wstring& text, int width, UINT format)
{
    // The font is selected only for the measurement; the sentry restores the previous one.
    const SelectionSentry selected(dc, font);
    RECT bounds{0, 0, width, 0};
    // With DT_CALCRECT, DrawTextW only extends the rectangle's bottom to fit the text at the given
    // width, and draws nothing.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds, format | DT_CALCRECT);
    return bounds.bottom - bounds.top;
}

} // namespace

DialogHeader::~DialogHeader()
{
    destroyWindow();
}

void DialogHeader::create(HWND dialog, UINT iconId, int iconSize, const std::wstring& title,
                          const std::wstring& text, int minHeight)
{
    _title = title;
    _text = text;
    // Sizes are given for 96 DPI: the dialog's font is the display's, the banner follows it.
    _dpi = WindowDpi(dialog);
    _iconSize = ScaleForDpi(iconSize, _dpi);
    _icon.reset(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                              _iconSize, _iconSize, 0)));
    // A dialog without its own font answers WM_GETFONT with null, and the default GUI font stands
    // in.
    _textFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (_textFont == nullptr)
        _textFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW bold{};
    // The title font is a bold copy of the text font, owned by _titleFont.
    GetObjectW(_textFont, sizeof bold, &bold);
    bold.lfWeight = FW_BOLD;
    _titleFont.reset(CreateFontIndirectW(&bold));

    RECT client{};
    GetClientRect(dialog, &client);
    const int width = client.right - client.left;
    // The banner is at least as high as its measured contents; for example, at 96 DPI with a
    // 32-pixel icon, a title 16 high and a text 26 high, measure gives max(10+32+10,
    // 10+16+4+26+10) = 66.
    _height = std::max(ScaleForDpi(minHeight, _dpi), measure(dialog, width));

    // Everything moves down first, so that the banner does not move itself.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        MoveChildBy(child, 0, _height);
    RECT outer{};
    GetWindowRect(dialog, &outer);
    // Only the outer height grows, by the banner's height; the width is unchanged.
    SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + _height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    const std::wstring className = RegisterWindowClass(0, LoadCursorW(nullptr, IDC_ARROW),
                                                       static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The banner spans the client width at the top, in the space the children left free.
    THROW_LAST_ERROR_IF(!createEx(0, className, title.c_str(), WS_CHILD | WS_VISIBLE,
                                  RECT{0, 0, width, _height}, dialog, nullptr));
}

RECT DialogHeader::textArea(const RECT& client) const
{
    const int margin = ScaleForDpi(Margin, _dpi);
    // The text starts after the icon with a margin on each side of it, and keeps a margin from the
    // other edges.
    return RECT{client.left + margin + _iconSize + margin, client.top + margin, client.right - margin,
                client.bottom - margin};
}

int DialogHeader::measure(HWND dialog, int width)
{
    int textHeight = 0;
    {
        const WindowDCSentry dc(dialog);
        RECT area = textArea(RECT{0, 0, width, 0});
        // The width stays at least 1 so DrawTextW gets a positive width for word breaking even on
        // a very narrow dialog.
        const int textWidth = std::max(1, static_cast<int>(area.right - area.left));
        _titleHeight = TextHeight(dc.get(), _titleFont.get(), _title, textWidth, DT_SINGLELINE);
        textHeight = TextHeight(dc.get(), _textFont, _text, textWidth, DT_WORDBREAK | DT_NOPREFIX);
    }
    const int margin = ScaleForDpi(Margin, _dpi);
    // The height is the larger of the icon with its margins and the title, gap and text with their
    // margins.
    return std::max(margin + _iconSize + margin,
                    margin + _titleHeight + ScaleForDpi(TitleGap, _dpi) + textHeight + margin);
}

void DialogHeader::paint(HDC dc) const
{
    RECT client{};
    GetClientRect(hwnd(), &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (_icon)
        DrawIconEx(dc, ScaleForDpi(Margin, _dpi), ScaleForDpi(Margin, _dpi), _icon.get(), _iconSize,
                   _iconSize, 0, nullptr, DI_NORMAL);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT area = textArea(client);
    {
        SelectionSentry font(dc, _titleFont.get());
        DrawTextW(dc, _title.c_str(), static_cast<int>(_title.size()), &area, DT_SINGLELINE | DT_NOPREFIX);
        // The text starts below the title by the same title height and gap that measure used.
        area.top += _titleHeight + ScaleForDpi(TitleGap, _dpi);
        font.select(_textFont);
        DrawTextW(dc, _text.c_str(), static_cast<int>(_text.size()), &area, DT_WORDBREAK | DT_NOPREFIX);
    }
    // An etched line separates the banner from the controls below it.
    DrawEdge(dc, &client, EDGE_ETCHED, BF_BOTTOM);
}

LRESULT DialogHeader::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        const PaintSentry painting(hwnd());
        paint(painting.get());
        return 0;
    }
    // Messages other than WM_PAINT take the window's default handling.
    return WindowBase::windowProc(message, wParam, lParam);
}

} // namespace Windows
