/*
 * Lets end-to-end tests start the program on a chosen desktop and inspect its windows, and those
 * of the shell, from another process. RunOnDesktop launches the program and waits for it. The
 * window helpers walk top-level windows in z-order and send messages with a timeout through Ask.
 * Queries whose structures must lie in the target process, such as tray tooltips and tab items,
 * use a RemoteBuffer: the request is written at offset 0 with text pointers into the same buffer,
 * the message is sent, and the results are read back.
 */
#include "tests/e2e/E2eDesktop.h"

#include <commctrl.h>

#include "foundation/Sentries.h"
#include "tests/support/RemoteBuffer.h"

#include <cstdio>

namespace E2e {

namespace {

std::wstring TextOf(HWND window)
{
    wchar_t buffer[512] = L"";
    // Longer titles are cut to 511 characters.
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring ClassOf(HWND window)
{
    wchar_t buffer[128] = L"";
    GetClassNameW(window, buffer, 128);
    return buffer;
}

std::wstring WithoutMnemonics(const std::wstring& text)
{
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each '&' is dropped and the character after it is kept as it is: "Sa&ve" gives "Save"
        // and "&&" gives "&". A final '&' stays.
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

// A message to another process's window that gives up (0) when that window does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    // A timed-out or hung window gives 0, which callers cannot tell apart from a real answer of 0.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// The process that draws the taskbar of this desktop (Wine's explorer): tips and balloons are its windows.
DWORD ShellProcess()
{
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    // Without a taskbar window the result is 0, and WindowsOfProcess then finds nothing.
    return tray ? ProcessOf(tray) : 0;
}

std::vector<HWND> WindowsOfProcess(DWORD process, const wchar_t* className)
{
    std::vector<HWND> found;
    if (!process)
        return found;
    // Top-level windows are walked in z-order, top first.
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (ProcessOf(window) == process && ClassOf(window) == className)
            found.push_back(window);
    }
    return found;
}

HWND VisibleTopLevel(const std::wstring& title)
{
    std::vector<Found> windows = TopLevelWindows(title);
    // TopLevelWindows lists windows top first, so the topmost visible window with that title wins.
    return windows.empty() ? nullptr : windows.front().window;
}

} // namespace

bool UseDesktop(const std::wstring& name)
{
    HDESK desktop = OpenDesktopW(name.c_str(), 0, FALSE, GENERIC_ALL);
    return desktop && SetThreadDesktop(desktop);
}

long RunOnDesktop(const std::wstring& desktop, const std::wstring& commandLine, DWORD timeoutMs,
                  const std::wstring& pidFile)
{
    // Whatever happens to this process (even a kill from outside), the job takes the program with it.
    Windows::HandleSentry job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring desktopName = desktop;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // lpDesktop needs a writable string, so it points into a copy; an empty name keeps the desktop
    // of this process.
    startup.lpDesktop = desktopName.empty() ? nullptr : &desktopName[0];
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to the command line, so it gets a copy.
    std::wstring line = commandLine;
    // The process starts suspended so it is in the job before it runs any code or starts children
    // of its own.
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &info)) {
        fwprintf(stderr, L"CreateProcess failed (%lu): %ls\n", GetLastError(), commandLine.c_str());
        return -3;
    }
    Windows::HandleSentry process(info.hProcess), thread(info.hThread);
    if (job && !AssignProcessToJobObject(job.get(), process.get()))
        fwprintf(stderr, L"AssignProcessToJobObject failed (%lu)\n", GetLastError());
    ResumeThread(thread.get());
    // The id is written after the resume so outside tools can find the running program.
    if (!pidFile.empty()) {
        FILE* file = _wfopen(pidFile.c_str(), L"w");
        if (file) {
            fprintf(file, "%lu\n", info.dwProcessId);
            fclose(file);
        }
    }
    if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
        // -2 means a timeout, and the process was terminated; -3 means it could not be started.
        return -2;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    // The exit code is read as signed, so 0xFFFFFFFF returns -1.
    return static_cast<long>(static_cast<int>(exitCode));
}

std::vector<Found> TopLevelWindows(const std::wstring& title, const std::wstring& className)
{
    std::vector<Found> found;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (!IsWindowVisible(window))
            continue;
        // An empty title or class name matches any window.
        if (!title.empty() && TextOf(window) != title)
            continue;
        if (!className.empty() && ClassOf(window) != className)
            continue;
        Found item;
        item.window = window;
        item.text = TextOf(window);
        GetWindowRect(window, &item.rect);
        found.push_back(item);
    }
    return found;
}

bool WindowExists(const std::wstring& title)
{
    return FindWindowW(nullptr, title.c_str()) != nullptr;
}

bool FindTrayIcon(const std::wstring& tip, bool exact, Found& icon)
{
    // The tool structure sits at offset 0 and its text buffer at 4096, both inside the shell's
    // process, so TTM_ENUMTOOLSW can write to them.
    const size_t TextOffset = 4096, TextChars = 1024;
    for (HWND tooltip : WindowsOfProcess(ShellProcess(), TOOLTIPS_CLASSW)) {
        RemoteBuffer remote(tooltip, TextOffset + TextChars * sizeof(wchar_t));
        if (!remote)
            continue;
        int count = static_cast<int>(Ask(tooltip, TTM_GETTOOLCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.lpszText = reinterpret_cast<wchar_t*>(remote.at(TextOffset));
            const wchar_t nothing = 0;
            // An empty string is written first so a tool with no text reads back as empty. If
            // writing fails, the remaining tools of this tooltip are skipped.
            if (!remote.write(0, &tool, sizeof tool) || !remote.write(TextOffset, &nothing, sizeof nothing))
                break;
            if (!Ask(tooltip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(remote.at(0))))
                continue;
            std::wstring text(TextChars, L'\0');
            remote.read(0, &tool, sizeof tool);
            // One character fewer is read than the local string holds, so the text always ends
            // with a zero before wcslen.
            remote.read(TextOffset, &text[0], (TextChars - 1) * sizeof(wchar_t));
            text.resize(wcslen(text.c_str()));
            // Without exact, the tip only has to be a prefix of the tool's text.
            if (exact ? text != tip : text.compare(0, tip.size(), tip) != 0)
                continue;
            icon.text = text;
            // With TTF_IDISHWND the tool is a whole window whose handle is in uId; otherwise its
            // rect is in the client coordinates of hwnd and is mapped to the screen.
            if (tool.uFlags & TTF_IDISHWND) {
                icon.window = reinterpret_cast<HWND>(tool.uId);
                GetWindowRect(icon.window, &icon.rect);
            } else {
                icon.window = tool.hwnd;
                icon.rect = tool.rect;
                MapWindowPoints(tool.hwnd, nullptr, reinterpret_cast<POINT*>(&icon.rect), 2);
            }
            // The first matching tool decides the result: if its rect is empty, the search ends
            // with false.
            return icon.rect.right > icon.rect.left && icon.rect.bottom > icon.rect.top;
        }
    }
    return false;
}

std::vector<std::wstring> VisibleBalloons()
{
    std::vector<std::wstring> texts;
    for (HWND tooltip : WindowsOfProcess(ShellProcess(), TOOLTIPS_CLASSW)) {
        // Only visible tooltips with the balloon style count; tips of tray icons are skipped.
        if (!IsWindowVisible(tooltip) || !(GetWindowLongW(tooltip, GWL_STYLE) & TTS_BALLOON))
            continue;
        wchar_t buffer[1024] = L"";
        Ask(tooltip, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
        if (buffer[0])
            texts.push_back(buffer);
    }
    return texts;
}

bool FindControl(const std::wstring& windowTitle, const std::wstring& text, Found& control)
{
    HWND top = VisibleTopLevel(windowTitle);
    if (!top)
        return false;
    struct Search {
        std::wstring text;
        HWND found = nullptr;
    } search{text, nullptr};
    EnumChildWindows(
        top,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            if (IsWindowVisible(child) && WithoutMnemonics(TextOf(child)) == s->text) {
                s->found = child;
                // Returning FALSE stops the walk at the first visible match among all descendants.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return false;
    control.window = search.found;
    control.text = TextOf(search.found);
    GetWindowRect(search.found, &control.rect);
    // -1 means the control is not a check box. Check boxes give the BM_GETCHECK state: 0
    // unchecked, 1 checked, 2 indeterminate.
    control.checked = -1;
    if (ClassOf(search.found) == L"Button") {
        LONG type = GetWindowLongW(search.found, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE)
            control.checked = static_cast<int>(Ask(search.found, BM_GETCHECK, 0, 0));
    }
    return true;
}

bool FindTab(const std::wstring& windowTitle, const std::wstring& text, Found& tab)
{
    HWND top = VisibleTopLevel(windowTitle);
    if (!top)
        return false;
    std::vector<HWND> tabControls;
    EnumChildWindows(
        top,
        [](HWND child, LPARAM parameter) -> BOOL {
            if (IsWindowVisible(child) && ClassOf(child) == WC_TABCONTROLW)
                reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tabControls));
    // The TCITEMW goes at offset 0 and its 256-character text buffer at 1024.
    const size_t TextOffset = 1024, TextChars = 256;
    for (HWND control : tabControls) {
        RemoteBuffer remote(control, TextOffset + TextChars * sizeof(wchar_t));
        if (!remote)
            continue;
        int count = static_cast<int>(Ask(control, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = reinterpret_cast<wchar_t*>(remote.at(TextOffset));
            item.cchTextMax = static_cast<int>(TextChars);
            if (!remote.write(0, &item, sizeof item) ||
                !Ask(control, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(remote.at(0))))
                continue;
            std::wstring label(TextChars, L'\0');
            remote.read(TextOffset, &label[0], (TextChars - 1) * sizeof(wchar_t));
            label.resize(wcslen(label.c_str()));
            if (WithoutMnemonics(label) != text)
                continue;
            RECT rect{};
            // TCM_GETITEMRECT reuses offset 0 for the RECT, in the tab control's client
            // coordinates. If it fails for the matching tab, the search ends without trying other
            // tab controls.
            if (!Ask(control, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(remote.at(0))) ||
                !remote.read(0, &rect, sizeof rect))
                return false;
            MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&rect), 2);
            tab.window = control;
            tab.rect = rect;
            tab.text = label;
            return true;
        }
    }
    return false;
}

} // namespace E2e
