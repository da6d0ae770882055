/*
 * Drives a Vantrel.exe child process for tests. ProgramProcess starts it, optionally suspended or
 * on a named desktop, and finds its windows by owning process id. It ends the program by sending
 * its main window a message, and terminates it only if that fails. OpenAndCloseProgramMenu clicks
 * the tray callback until the popup menu shows, then cancels it. MeasureProcess takes resource
 * snapshots, and DescribeGrowth and FiguresGrownBeyond compare two of them row by row.
 */
#include "tests/support/ProgramDriver.h"

#include "tests/support/BuildTree.h"
#include "tests/support/GdiObjects.h"
#include "windows/runtime/MessagePump.h"
#include "windows/ui/TrayIcon.h"

#include <psapi.h>

#include <cstdio>
#include <gtest/gtest.h>

namespace ProgramDriver {

using TrayIconTest::MenuSeen;

namespace {

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

} // namespace

// Returns true only when some tip reads exactly "Vantrel" and none begins "Vantrel:". For example,
// {"Vantrel"} gives true, {"Vantrel", "Vantrel: x"} gives false at the second tip, and an empty
// list gives false.
bool ProgramIdle()
{
    bool plain = false;
    for (const std::wstring& tip : TrayIconTest::ShellTipTexts()) {
        if (tip.compare(0, 8, L"Vantrel:") == 0)
            return false;
        plain = plain || tip == L"Vantrel";
    }
    return plain;
}

std::wstring VantrelPath()
{
    return BuildTree::FindAboveThisProgram(L"Vantrel.exe");
}

ProgramProcess::ProgramProcess(const std::wstring& arguments, const std::wstring& desktop, bool suspended)
{
    // The path is quoted so that spaces in it survive. CreateProcessW needs writable command and
    // desktop buffers, hence the local strings and &x[0].
    std::wstring command = L"\"" + VantrelPath() + L"\"";
    if (!arguments.empty())
        command += L" " + arguments;
    std::wstring desktopName = desktop;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopName.empty() ? nullptr : &desktopName[0];
    // On failure, _process is zeroed so that every later handle check sees null and does nothing.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, suspended ? CREATE_SUSPENDED : 0,
                        nullptr, nullptr, &startup, &_process))
        _process = PROCESS_INFORMATION{};
}

ProgramProcess::~ProgramProcess()
{
    // A program still running is ended with a 5 s wait before both handles are closed.
    if (running())
        end(5000);
    if (_process.hThread)
        CloseHandle(_process.hThread);
    if (_process.hProcess)
        CloseHandle(_process.hProcess);
}

void ProgramProcess::resume()
{
    if (_process.hThread)
        ResumeThread(_process.hThread);
}

bool ProgramProcess::running() const
{
    // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not yet exited.
    return _process.hProcess && WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT;
}

bool ProgramProcess::waitForExit(DWORD maxMs) const
{
    if (!_process.hProcess)
        return false;
    // The zero-timeout check comes first, so a process that has already exited returns true
    // without the timed wait.
    return WaitForSingleObject(_process.hProcess, 0) == WAIT_OBJECT_0 ||
           Windows::WaitForObject(_process.hProcess, maxMs);
}

DWORD ProgramProcess::exitCode() const
{
    // STILL_ACTIVE is also the answer when there is no process handle, so an unstarted program
    // never looks exited.
    DWORD code = STILL_ACTIVE;
    if (_process.hProcess)
        GetExitCodeProcess(_process.hProcess, &code);
    return code;
}

std::vector<HWND> ProgramProcess::windows() const
{
    WindowSearch search{_process.dwProcessId, {}};
    // EnumWindows visits only top-level windows, and the callback keeps those owned by the
    // program's process id.
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<WindowSearch*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search->processId)
                search->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ProgramProcess::findWindow(const wchar_t* title) const
{
    for (HWND window : windows()) {
        wchar_t text[256] = L"";
        // Titles longer than 255 characters are truncated here and so never match.
        GetWindowTextW(window, text, 256);
        if (wcscmp(text, title) == 0)
            return window;
    }
    return nullptr;
}

HWND ProgramProcess::waitForWindow(const wchar_t* title, DWORD maxMs) const
{
    HWND found = nullptr;
    TrayIconTest::PumpUntil(
        [&] {
            found = findWindow(title);
            // The main window is never shown; every other window counts once it is visible.
            bool ready = found && (wcscmp(title, L"Vantrel Main Window") == 0 || IsWindowVisible(found));
            return ready || !running();
        },
        maxMs);
    // A window found just before the program exited still yields null.
    return found && running() ? found : nullptr;
}

bool ProgramProcess::end(DWORD maxMs)
{
    if (!running())
        return true;
    // The message goes to the main window with SMTO_ABORTIFHUNG and a 5 s cap, so a hung program
    // cannot block the wait. The program is then given maxMs to exit.
    if (HWND main = mainWindow()) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(main, 1093, 1093, 1093, SMTO_ABORTIFHUNG, 5000, &ignored);
    }
    if (waitForExit(maxMs))
        return true;
    // Forced termination uses exit code 1, waits up to 5 s, and returns false so callers can tell
    // it from a clean exit.
    TerminateProcess(_process.hProcess, 1);
    WaitForSingleObject(_process.hProcess, 5000);
    return false;
}

namespace {

HWND VisibleMenuOf(DWORD processId)
{
    // "#32768" is the system class of popup menu windows. Only a visible one owned by the given
    // process counts.
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); window;
         window = FindWindowExW(nullptr, window, L"#32768", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

} // namespace

MenuSeen OpenAndCloseProgramMenu(const ProgramProcess& program, DWORD maxMs)
{
    MenuSeen seen;
    HWND main = program.mainWindow();
    if (!main)
        return seen;
    // A busy program answers a click with its busy notice: click again, as a user would, every 2 s.
    HWND menuWindow = nullptr;
    // Each round waits up to 2 s, and the deadline is checked only before a click. So maxMs 5000
    // allows clicks at about 0, 2 and 4 s: three clicks.
    const ULONGLONG deadline = GetTickCount64() + maxMs;
    while (!menuWindow && program.running() && GetTickCount64() < deadline) {
        ++seen.clicks;
        // The click reaches the program as its tray callback message, carrying WM_RBUTTONDOWN in
        // lParam.
        PostMessageW(main, Windows::TrayIconCallbackMessage, 0, WM_RBUTTONDOWN);
        TrayIconTest::PumpUntil(
            [&] {
                menuWindow = VisibleMenuOf(program.id());
                return menuWindow || !program.running();
            },
            2000);
    }
    if (!menuWindow)
        return seen;
    seen.shown = true;
    // The menu's owner ends its menu loop on WM_CANCELMODE, as when another window takes the input.
    PostMessageW(main, WM_CANCELMODE, 0, 0);
    // closed is set when the menu window is destroyed or hidden within maxMs.
    seen.closed =
        TrayIconTest::PumpUntil([&] { return !IsWindow(menuWindow) || !IsWindowVisible(menuWindow); }, maxMs);
    return seen;
}

namespace {

// Counts handle values that can be duplicated, probing multiples of 4 from 4. The probe stops
// after 4096 misses in a row, so a gap wider than that ends the count early. Each copy is closed
// at once.
DWORD CountHandles(HANDLE process)
{
    DWORD count = 0;
    int misses = 0;
    for (ULONG_PTR value = 4; misses < 4096; value += 4) {
        HANDLE copy = nullptr;
        if (DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            ++count;
            misses = 0;
            CloseHandle(copy);
        } else {
            ++misses;
        }
    }
    return count;
}

// Walks the address space region by region from address 0, summing committed private regions. The
// next <= address guard stops the loop if the region end wraps past the top of the address space.
SIZE_T CountPrivateCommitted(HANDLE process)
{
    SIZE_T total = 0;
    BYTE* address = nullptr;
    MEMORY_BASIC_INFORMATION region{};
    while (VirtualQueryEx(process, address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        BYTE* next = static_cast<BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return total;
}

// Counts every top-level window of the process plus all of its descendants, because
// EnumChildWindows visits children at every depth.
DWORD CountWindows(DWORD processId)
{
    struct Count {
        DWORD processId;
        DWORD windows;
    } count{processId, 0};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* count = reinterpret_cast<Count*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != count->processId)
                return TRUE;
            ++count->windows;
            EnumChildWindows(
                window,
                [](HWND, LPARAM inner) -> BOOL {
                    ++reinterpret_cast<Count*>(inner)->windows;
                    return TRUE;
                },
                parameter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.windows;
}

double Growth(double start, double end)
{
    // Percent change: 200 -> 250 gives 25. A start of 0 gives 0 instead of dividing by zero.
    return start == 0 ? 0 : (end - start) * 100.0 / start;
}

struct Figure {
    const char* name;
    double start;
    double end;
};

// The rows and their names here feed both DescribeGrowth and FiguresGrownBeyond, so a row added
// here appears in both.
std::vector<Figure> Figures(const ResourceFigures& start, const ResourceFigures& end)
{
    return {
        {"handles (GetProcessHandleCount)", double(start.handleCount), double(end.handleCount)},
        {"GDI objects (GetGuiResources)", double(start.gdiObjects), double(end.gdiObjects)},
        {"USER objects (GetGuiResources)", double(start.userObjects), double(end.userObjects)},
        {"private bytes (PrivateUsage)", double(start.privateBytes), double(end.privateBytes)},
        {"private bytes (PagefileUsage)", double(start.commitCharge), double(end.commitCharge)},
        {"handles (duplicable values)", double(start.handlesProbed), double(end.handlesProbed)},
        {"GDI objects (handle table)", double(start.gdiTableEntries), double(end.gdiTableEntries)},
        {"windows", double(start.windows), double(end.windows)},
        {"private bytes (committed pages)", double(start.privateCommitted), double(end.privateCommitted)},
    };
}

} // namespace

// Calls that fail leave their fields with the values ResourceFigures starts with. The handle must
// allow duplication and memory reads for the probed figures.
ResourceFigures MeasureProcess(HANDLE process, DWORD processId)
{
    ResourceFigures figures;
    GetProcessHandleCount(process, &figures.handleCount);
    figures.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    figures.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        figures.privateBytes = memory.PrivateUsage;
        figures.commitCharge = memory.PagefileUsage;
    }
    figures.handlesProbed = CountHandles(process);
    figures.gdiTableEntries = CountGdiObjects(process);
    figures.windows = CountWindows(processId);
    figures.privateCommitted = CountPrivateCommitted(process);
    return figures;
}

std::string DescribeGrowth(const ResourceFigures& start, const ResourceFigures& end)
{
    std::string text;
    for (const Figure& figure : Figures(start, end)) {
        char line[160];
        // A pair of zeros is printed as not reported, not as 0% growth.
        if (figure.start == 0 && figure.end == 0) // Wine's answer for the counters it does not keep
            std::snprintf(line, sizeof line, "  %-34s  not reported (0)\n", figure.name);
        else
            std::snprintf(line, sizeof line, "  %-34s %12.0f -> %12.0f  %+7.2f%%\n", figure.name,
                          figure.start, figure.end, Growth(figure.start, figure.end));
        text += line;
    }
    return text;
}

std::vector<std::string> FiguresGrownBeyond(const ResourceFigures& start, const ResourceFigures& end,
                                            double percent)
{
    std::vector<std::string> grown;
    for (const Figure& figure : Figures(start, end)) {
        // A figure that starts at 0 is never reported, and the test is strictly greater than. With
        // percent 10, 100 -> 111 (11%) is listed, and 100 -> 110 is not.
        if (figure.start > 0 && Growth(figure.start, figure.end) > percent)
            grown.push_back(figure.name);
    }
    return grown;
}

} // namespace ProgramDriver
