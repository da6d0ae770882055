/*
 * Supports tray icon tests with a process-wide virtual desktop, a message pump with a time limit,
 * a spy on the code's shell notify calls, and probes of the shell's icons, tooltips and balloons.
 * ShellNotifySpy installs Record as the tray icon's notify function, and Record forwards each call
 * and logs it for the active spy. The tooltip probes go through RemoteBuffer, since those messages
 * take pointers in the shell's address space.
 */
#include "tests/support/TrayIconTestSupport.h"

#include <commctrl.h>

#include "tests/support/RemoteBuffer.h"
#include "tests/support/VirtualDesktop.h"

namespace TrayIconTest {

void UseOwnVirtualDesktop()
{
    // Kept for the life of the process: it is the calling thread's desktop.
    static VirtualDesktop desktop(L"VantrelTrayTest" + std::to_wstring(GetCurrentProcessId()), true);
}

void PumpFor(DWORD ms)
{
    ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ULONGLONG now = GetTickCount64();
        if (now >= end)
            return;
        // Sleeps until input arrives or the time is up, so messages are dispatched as soon as they
        // come rather than at fixed intervals.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

ShellNotifySpy* ShellNotifySpy::s_active = nullptr;

ShellNotifySpy::ShellNotifySpy()
{
    s_active = this;
    // The previous function is kept so the destructor can restore it; s_active holds one spy, so
    // only the latest spy records.
    _previous = Windows::TrayIcon::SetShellNotifyIconFunction(Record);
}

ShellNotifySpy::~ShellNotifySpy()
{
    Windows::TrayIcon::SetShellNotifyIconFunction(_previous);
    s_active = nullptr;
}

BOOL WINAPI ShellNotifySpy::Record(DWORD message, PNOTIFYICONDATAW data)
{
    // The real call comes first and its result is returned unchanged; the structure is copied as
    // it stood at the time of the call.
    BOOL result = Shell_NotifyIconW(message, data);
    if (s_active)
        s_active->_calls.push_back(Call{message, *data, result, GetTickCount64()});
    return result;
}

std::vector<ShellNotifySpy::Call> ShellNotifySpy::callsWith(DWORD message, UINT flags) const
{
    std::vector<Call> found;
    for (const Call& call : _calls)
        if (call.message == message && (call.data.uFlags & flags) == flags)
            found.push_back(call);
    return found;
}

std::vector<std::wstring> ShellNotifySpy::balloonTexts() const
{
    std::vector<std::wstring> texts;
    for (const Call& call : callsWith(NIM_MODIFY, NIF_INFO)) {
        if (call.data.szInfo[0])
            texts.push_back(call.data.szInfo);
    }
    return texts;
}

namespace {

NOTIFYICONDATAW Probe(HWND window)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 0;
    return data;
}

// The shell's windows of a class in this desktop, optionally only the visible ones.
std::vector<HWND> ShellWindows(const wchar_t* className, bool visibleOnly)
{
    std::vector<HWND> found;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        if (process != GetCurrentProcessId() && wcscmp(name, className) == 0 &&
            (!visibleOnly || IsWindowVisible(window)))
            found.push_back(window);
    }
    return found;
}

} // namespace

bool ShellKnowsIcon(HWND window)
{
    NOTIFYICONDATAW data = Probe(window);
    // A NIM_MODIFY with no flags changes nothing, so its success only shows whether the shell
    // holds an icon with id 0 for this window.
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool ShellForgetsIcon(HWND window)
{
    NOTIFYICONDATAW data = Probe(window);
    return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

std::vector<std::wstring> ShellTipTexts()
{
    std::vector<std::wstring> texts;
    // The tool structure sits at the start of the remote block and its text at byte 4096, well
    // past it, with room for 1024 characters.
    const size_t TextOffset = 4096, TextChars = 1024;
    for (HWND tooltip : ShellWindows(TOOLTIPS_CLASSW, false)) {
        RemoteBuffer remote(tooltip, TextOffset + TextChars * sizeof(wchar_t));
        int count = static_cast<int>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            // This pointer points into the tooltip's process, where the control writes the tool's
            // text.
            tool.lpszText = reinterpret_cast<wchar_t*>(remote.at(TextOffset));
            const wchar_t nothing = 0;
            if (!remote.write(0, &tool, sizeof(tool)) || !remote.write(TextOffset, &nothing, sizeof(nothing)))
                break;
            if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote.at(0))))
                continue;
            std::wstring text(TextChars, L'\0');
            // The read stops one character short of the buffer, so the last character stays null
            // and wcslen ends inside the string.
            remote.read(TextOffset, &text[0], (TextChars - 1) * sizeof(wchar_t));
            text.resize(wcslen(text.c_str()));
            texts.push_back(text);
        }
    }
    return texts;
}

std::wstring WaitForShellBalloon(DWORD maxMs)
{
    std::wstring text;
    PumpUntil(
        [&text] {
            for (HWND balloon : ShellWindows(TOOLTIPS_CLASSW, true)) {
                wchar_t buffer[1024] = L"";
                // The timeout keeps an unresponsive shell window from blocking the test.
                SendMessageTimeoutW(balloon, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                                    SMTO_ABORTIFHUNG, 1000, nullptr);
                text = buffer;
                if (!text.empty())
                    return true;
            }
            return false;
        },
        maxMs);
    return text;
}

std::wstring Repeat(const std::wstring& unit, size_t length)
{
    std::wstring text;
    // For example, unit "ab" with length 5 builds "ababab", which is then cut to "ababa".
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

OwnerWindow::OwnerWindow()
    : _hwnd(CreateWindowExW(0, L"STATIC", L"tray icon owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr))
{
}

OwnerWindow::~OwnerWindow()
{
    if (_hwnd)
        DestroyWindow(_hwnd);
}

int MenuSeen::iconOf(const std::wstring& label) const
{
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == label)
            return i < icons.size() ? icons[i] : -1;
    }
    return -2;
}

} // namespace TrayIconTest
