// The balloon pop-up of the dialogs: a title, a text and a standard icon in a balloon whose stem points at
// a control, closing by itself after a time-out. One balloon is shown at a time: a new one replaces it.
#pragma once

#include <windows.h>

#include <string>

namespace Windows {

class BalloonHelp {
public:
    // Option bits. Any mouse button pressed or released on the balloon closes it; the mouse moving away
    // from where it was when the balloon opened closes it too.
    static constexpr unsigned CloseOnButtonDown = 0x0007;
    static constexpr unsigned CloseOnButtonUp = 0x0038;
    static constexpr unsigned CloseOnMouseMove = 0x0040;
    // The set the settings dialogs use.
    static constexpr unsigned DialogOptions = 1407;

    // What the balloon on screen shows.
    struct Shown {
        std::wstring title;
        std::wstring text;
        LPCWSTR icon = nullptr;
        POINT anchor{};
        unsigned options = 0;
        UINT timeoutMs = 0;
        HWND window = nullptr;
    };

    // Shows a balloon pointing at `anchor` (screen coordinates) with the icon IDI_INFORMATION,
    // IDI_WARNING or IDI_ERROR. The balloon belongs to `owner` (it goes with it).
    static void LaunchBalloon(const std::wstring& title, const std::wstring& text, POINT anchor, LPCWSTR icon,
                              unsigned options, HWND owner, UINT timeoutMs);
    // The anchor for a control: a quarter of its width from its left edge, half its height from its top,
    // in screen coordinates; 0,0 when the control does not exist.
    static POINT AnchorOf(HWND control);
    // The balloon shown now, or null.
    static const Shown* Current();
    static void CloseCurrent();
};

} // namespace Windows
