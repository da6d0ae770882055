// What tray icon tests need to see the real notification area: a virtual desktop of their own (where
// Wine's shell draws the taskbar, tips and balloons), a recorder in front of Shell_NotifyIconW, and
// readers of what the shell shows (its tip and balloon tooltips live in the shell's process).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "windows/ui/TrayIcon.h"

#include <string>
#include <vector>

namespace TrayIconTest {

// Moves the calling thread to a virtual desktop of this process (once; before the thread has windows).
void UseOwnVirtualDesktop();

// Dispatches the thread's messages (timers included) for the given time.
void PumpFor(DWORD ms);
// Pumps until the condition holds or the time is up; returns the condition's last value.
template <typename Condition> bool PumpUntil(Condition condition, DWORD maxMs)
{
    ULONGLONG end = GetTickCount64() + maxMs;
    while (!condition()) {
        if (GetTickCount64() >= end)
            return condition();
        PumpFor(20);
    }
    return true;
}

// Every request the program makes to the shell while it lives, passed on to the real shell.
class ShellNotifySpy {
public:
    struct Call {
        DWORD message;
        NOTIFYICONDATAW data;
        BOOL result;
        ULONGLONG tick;
    };

    ShellNotifySpy();
    ~ShellNotifySpy();

    const std::vector<Call>& calls() const { return _calls; }
    void clear() { _calls.clear(); }
    // The calls with the given message whose flags include all of `flags`.
    std::vector<Call> callsWith(DWORD message, UINT flags) const;
    // The texts of the balloons asked for, in order (not the empty ones that take a balloon down).
    std::vector<std::wstring> balloonTexts() const;

private:
    static BOOL WINAPI Record(DWORD message, PNOTIFYICONDATAW data);
    static ShellNotifySpy* s_active;
    std::vector<Call> _calls;
    Windows::TrayIcon::ShellNotifyIconFunction _previous;
};

// Asks the real shell whether it has the icon of this window (a modify that changes nothing).
bool ShellKnowsIcon(HWND window);
// Removes the icon of this window behind its owner's back, as a shell restart does.
bool ShellForgetsIcon(HWND window);

// The tips of the icons the shell shows in this desktop.
std::vector<std::wstring> ShellTipTexts();
// The text of the balloon the shell shows, waiting (and pumping) for it; empty when none appears in time.
std::wstring WaitForShellBalloon(DWORD maxMs);

std::wstring Repeat(const std::wstring& unit, size_t length);

// The tray menu as a right click on the icon opened it: whether it showed, its top-level labels where they
// could be read, and whether it was closed again.
struct MenuSeen {
    bool shown = false;
    bool closed = false; // and gone again afterwards
    std::vector<std::wstring> labels;
    std::vector<int> icons; // the icon resource of each label's item, -1 for none
    int clicks = 0;         // clicks it took (another process's menu)

    // The icon beside the item with this label; -2 when there is no such item.
    int iconOf(const std::wstring& label) const;
};

// A plain hidden window for tests that need an owner.
class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    HWND get() const { return _hwnd; }

private:
    HWND _hwnd;
};

} // namespace TrayIconTest
