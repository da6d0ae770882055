/*
 * Shows a tooltip-control balloon pinned at a point and closes it after a time-out, on a mouse
 * button, or when the mouse moves away. The thread's single balloon lives in t_balloon.
 * LaunchBalloon closes any previous balloon, stores the new one's Shown, and subclasses its window
 * with BalloonProc. BalloonProc destroys the window on the closing events and deletes the record
 * on WM_NCDESTROY. CloseCurrent deletes the record before destroying the window, so each record is
 * deleted once.
 */
#include "windows/ui/BalloonHelp.h"

#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"

#include <commctrl.h>

#include <cstdlib>
#include <memory>

namespace Windows {

namespace {

const UINT_PTR BalloonSubclassId = 0x56424C; // "VBL"
const UINT_PTR CloseTimerId = 0x5642;
const UINT_PTR MouseTimerId = 0x5643;
const UINT MousePollMs = 100;
// How far the mouse may wander before a balloon that closes on mouse moves goes.
const int MouseMoveSlack = 12;
const int MaxTipWidth = 420;

struct Balloon {
    BalloonHelp::Shown shown;
    POINT cursorAtOpen{};
};

// A plain pointer: this toolchain runs the destructor of a thread_local object after its thread's storage
// has been freed (see MessagePump.cpp). The balloon is deleted when its window goes.
thread_local Balloon* t_balloon = nullptr;

void ForgetBalloon()
{
    delete t_balloon;
    t_balloon = nullptr;
}

// Matches by pointer identity with the standard icon resources; any other icon gives a title with
// no icon.
WPARAM TitleIcon(LPCWSTR icon)
{
    if (icon == IDI_WARNING)
        return TTI_WARNING;
    if (icon == IDI_ERROR)
        return TTI_ERROR;
    if (icon == IDI_INFORMATION)
        return TTI_INFO;
    return TTI_NONE;
}

// With the balloon opened at 100,100, a cursor at 113,100 is 13 pixels away, more than 12, so it
// has moved away. A cursor at 112,112 has not.
bool MouseMovedAway()
{
    POINT now{};
    if (!t_balloon || !GetCursorPos(&now))
        return false;
    return std::abs(now.x - t_balloon->cursorAtOpen.x) > MouseMoveSlack ||
           std::abs(now.y - t_balloon->cursorAtOpen.y) > MouseMoveSlack;
}

LRESULT CALLBACK BalloonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    try {
        // With no record the options are 0, so no mouse button closes the window.
        const unsigned options = t_balloon ? t_balloon->shown.options : 0;
        switch (message) {
        case WM_TIMER:
            if (wParam == CloseTimerId || (wParam == MouseTimerId && MouseMovedAway())) {
                DestroyWindow(window);
                return 0;
            }
            // A mouse poll that finds the cursor close by is consumed. Other timers go on to the
            // tooltip's default handling.
            if (wParam == MouseTimerId)
                return 0;
            break;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (options & BalloonHelp::CloseOnButtonDown) {
                DestroyWindow(window);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP:
            if (options & BalloonHelp::CloseOnButtonUp) {
                DestroyWindow(window);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            // The subclass is removed at the last message the window receives.
            RemoveWindowSubclass(window, BalloonProc, BalloonSubclassId);
            // The check skips a window that CloseCurrent already forgot, and it never deletes a
            // newer balloon's record.
            if (t_balloon && t_balloon->shown.window == window)
                ForgetBalloon();
            break;
        }
    } catch (...) {
        // Exceptions must not leave a window procedure, so they are handed to DeferException and
        // the message still gets default handling.
        DeferException(std::current_exception());
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void BalloonHelp::LaunchBalloon(const std::wstring& title, const std::wstring& text, POINT anchor,
                                LPCWSTR icon, unsigned options, HWND owner, UINT timeoutMs)
{
    // Replaces any balloon already shown. If creation then fails, no balloon is left on screen.
    CloseCurrent();
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        LAST_ERROR_FAILURE().trace(L"BalloonHelp::LaunchBalloon: Unable to create the balloon: [%s]\n");
        return;
    }
    auto balloon = std::make_unique<Balloon>();
    balloon->shown = Shown{title, text, icon, anchor, options, timeoutMs, window};
    GetCursorPos(&balloon->cursorAtOpen);
    delete t_balloon;
    t_balloon = balloon.release();
    // The record is stored before subclassing, so BalloonProc finds the options from the first
    // message it sees.
    SetWindowSubclass(window, BalloonProc, BalloonSubclassId, 0);

    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Tracking with absolute position puts the stem exactly at the anchor instead of near the
    // cursor.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = owner ? owner : window;
    tool.uId = 1;
    // Points into the stored Shown, which lives until the window's WM_NCDESTROY.
    tool.lpszText = const_cast<wchar_t*>(t_balloon->shown.text.c_str());
    SendMessageW(window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(window, TTM_SETMAXTIPWIDTH, 0, MaxTipWidth);
    SendMessageW(window, TTM_SETTITLEW, TitleIcon(icon),
                 reinterpret_cast<LPARAM>(t_balloon->shown.title.c_str()));
    SendMessageW(window, TTM_TRACKPOSITION, 0, MAKELPARAM(anchor.x, anchor.y));
    SendMessageW(window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    // A time-out of 0 sets no timer, so the balloon stays until another event closes it.
    if (timeoutMs > 0)
        SetTimer(window, CloseTimerId, timeoutMs, nullptr);
    if (options & CloseOnMouseMove)
        SetTimer(window, MouseTimerId, MousePollMs, nullptr);
}

POINT BalloonHelp::AnchorOf(HWND control)
{
    RECT bounds{};
    if (control == nullptr || !IsWindow(control) || !GetWindowRect(control, &bounds))
        return POINT{0, 0};
    // A control spanning 100 to 300 horizontally and 50 to 70 vertically gives the anchor 150,60.
    return POINT{bounds.left + (bounds.right - bounds.left) / 4,
                 bounds.top + (bounds.bottom - bounds.top) / 2};
}

const BalloonHelp::Shown* BalloonHelp::Current()
{
    return t_balloon ? &t_balloon->shown : nullptr;
}

void BalloonHelp::CloseCurrent()
{
    if (t_balloon) {
        HWND window = t_balloon->shown.window;
        // Forgotten first, so the WM_NCDESTROY sent by DestroyWindow finds no record to delete.
        ForgetBalloon();
        DestroyWindow(window);
    }
}

} // namespace Windows
