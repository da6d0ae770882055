// What the end-to-end driver sees of a Wine virtual desktop: the windows on it, the shell's tray icon
// tips and balloons, controls of dialogs, and programs started on it. Everything is read from outside,
// as another process, the way a person sees the screen; nothing is asked of the program under test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace E2e {

// Moves the calling thread to the named desktop (before it has windows); false when there is none.
bool UseDesktop(const std::wstring& name);

// Runs a command line on the named desktop in a job that ends with this process, waits up to the limit
// and returns the exit code; on time-out ends the process and returns -2; -3 when it cannot start.
// The child's process id goes to pidFile (when named) as soon as it runs.
long RunOnDesktop(const std::wstring& desktop, const std::wstring& commandLine, DWORD timeoutMs,
                  const std::wstring& pidFile);

struct Found {
    HWND window = nullptr;
    RECT rect{}; // screen (virtual desktop) coordinates
    std::wstring text;
    int checked = -1; // BM_GETCHECK of a check box, -1 for other controls
    POINT center() const { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }
};

// Visible top-level windows of this desktop with the title (or of the class when the title is empty).
std::vector<Found> TopLevelWindows(const std::wstring& title, const std::wstring& className = std::wstring());
// Any top-level window with the title, visible or not (the program's hidden main window).
bool WindowExists(const std::wstring& title);

// The rectangle of the tray icon whose tip starts with `tip` (or is `tip`, when exact), from the shell's
// own tooltip tools.
bool FindTrayIcon(const std::wstring& tip, bool exact, Found& icon);

// The texts of the balloons the shell shows now.
std::vector<std::wstring> VisibleBalloons();

// A visible control inside the top-level window `windowTitle` whose text is `text` (mnemonic '&' ignored).
bool FindControl(const std::wstring& windowTitle, const std::wstring& text, Found& control);
// A tab of a tab control inside the top-level window `windowTitle`.
bool FindTab(const std::wstring& windowTitle, const std::wstring& text, Found& tab);

// Waits (polling every 50 ms) until the condition holds; returns its last value.
template <typename Condition> bool WaitUntil(Condition condition, DWORD timeoutMs)
{
    ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(50);
    }
}

} // namespace E2e
