// Helpers of the dialog tests: dialogs are created modeless and driven with messages.
#pragma once

#include "windows/runtime/MessagePump.h"

#include <windows.h>

#include <exception>

namespace DialogTest {

// A child window's rectangle in its parent's client coordinates.
inline RECT ChildBounds(HWND child)
{
    RECT bounds{};
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

// Dispatches what is waiting, as the program's message loop would (modeless dialogs get their keys).
inline void Pump()
{
    for (int round = 0; round < 3; ++round) {
        Windows::DrainMessageQueue(0, true, false);
        Sleep(5);
    }
}

// Posts a key press to a window and dispatches it.
inline void PressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
    Pump();
}

// The exception a handler handed to the message loop, if any; the loop's quit message goes with it.
inline std::exception_ptr TakeDeferred()
{
    std::exception_ptr deferred = Windows::TakeDeferredException();
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return deferred;
}

// Sends the context help request that F1 or the caption's help button sends for a control.
inline void RequestHelp(HWND control)
{
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(control);
    info.hItemHandle = control;
    SendMessageW(control, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

} // namespace DialogTest
