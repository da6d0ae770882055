// The banner across the top of a dialog: white, an icon, a bold title and a text. The dialog's controls
// move down by the banner's height and the dialog grows by as much.
#pragma once

#include "foundation/Sentries.h"
#include "windows/ui/WindowBase.h"

#include <windows.h>

#include <string>

namespace Windows {

class DialogHeader : private WindowBase {
public:
    DialogHeader() = default;
    ~DialogHeader() override;

    // Throws Tessel::Error when the banner window cannot be created. A missing icon leaves its place empty.
    // The icon size and the least height are for 96 DPI; the banner scales them to the dialog's.
    void create(HWND dialog, UINT iconId, int iconSize, const std::wstring& title, const std::wstring& text,
                int minHeight = 0);
    HWND hwnd() const { return handle(); }
    // The icon's size on the display, in pixels.
    int iconSize() const { return _iconSize; }
    int height() const { return _height; }
    const std::wstring& title() const { return _title; }
    const std::wstring& text() const { return _text; }

private:
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paint(HDC dc) const;
    RECT textArea(const RECT& client) const;
    int measure(HWND dialog, int width);

    IconSentry _icon;
    FontSentry _titleFont;
    HFONT _textFont = nullptr; // the dialog's, not ours
    int _iconSize = 32;
    UINT _dpi = 96;
    int _titleHeight = 0;
    int _height = 0;
    std::wstring _title;
    std::wstring _text;
};

} // namespace Windows
