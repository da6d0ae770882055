// The real Vantrel.exe for tests: launched into a Wine virtual desktop that the test works in too, found by
// its windows, driven with the messages the shell and a second copy send it, measured from outside, and
// ended on every path. The settings it reads are the real ones (TestSettings::StoredSettings saves them and
// puts them back).
#pragma once

#include "tests/support/TrayIconTestSupport.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ProgramDriver {

// The build's Vantrel.exe, found from the test program's folder upwards.
std::wstring VantrelPath();

// One run of Vantrel.exe. Ended (closed, then terminated) when the object goes if it still runs.
class ProgramProcess {
public:
    // `suspended`: created with its first thread suspended, so that several can be let go at once.
    ProgramProcess(const std::wstring& arguments, const std::wstring& desktop, bool suspended = false);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool launched() const { return _process.hProcess != nullptr; }
    DWORD id() const { return _process.dwProcessId; }
    HANDLE handle() const { return _process.hProcess; }
    void resume();
    bool running() const;
    // Waits (dispatching this thread's messages) for the process to end.
    bool waitForExit(DWORD maxMs) const;
    DWORD exitCode() const;

    // Top-level windows of the process in the caller's desktop.
    std::vector<HWND> windows() const;
    HWND findWindow(const wchar_t* title) const;
    // Waits (dispatching messages) for a visible window of the process with this title; null after the time.
    HWND waitForWindow(const wchar_t* title, DWORD maxMs) const;
    HWND mainWindow() const { return findWindow(L"Vantrel Main Window"); }

    // Asks it to end as "-stop" does (message 1093), then waits; terminates it after the time.
    bool end(DWORD maxMs);

private:
    PROCESS_INFORMATION _process{};
};

// Opens the program's tray menu as a right click on its icon does, waits for the menu to show, and closes
// it again. `shown` when it showed; another process's menu items cannot be read, `labels` stays empty.
TrayIconTest::MenuSeen OpenAndCloseProgramMenu(const ProgramProcess& program, DWORD maxMs = 20000);

// Whether the program's icon shows it idle: its tip is its plain name, not the name and the work.
bool ProgramIdle();

// What a process holds, as Windows' own counters report it and as the Wine prefix lets it be counted
// from outside. Wine's counters (GetProcessHandleCount, GetGuiResources, PrivateUsage) report 0: the
// counted figures stand in for them there. PagefileUsage is the commit charge, Windows' "private bytes",
// and Wine fills it in.
struct ResourceFigures {
    DWORD handleCount = 0;       // GetProcessHandleCount
    DWORD gdiObjects = 0;        // GetGuiResources GR_GDIOBJECTS
    DWORD userObjects = 0;       // GetGuiResources GR_USEROBJECTS
    SIZE_T privateBytes = 0;     // PROCESS_MEMORY_COUNTERS_EX::PrivateUsage
    SIZE_T commitCharge = 0;     // PROCESS_MEMORY_COUNTERS::PagefileUsage
    DWORD handlesProbed = 0;     // handle values that can be duplicated out of the process
    DWORD gdiTableEntries = 0;   // live entries of the process's GDI handle table
    DWORD windows = 0;           // its top-level and child windows
    SIZE_T privateCommitted = 0; // committed private pages of its address space
};
ResourceFigures MeasureProcess(HANDLE process, DWORD processId);
// One line per figure: name, start, end and growth in percent.
std::string DescribeGrowth(const ResourceFigures& start, const ResourceFigures& end);
// The figures that grew by more than `percent` (those that are 0 at the start are not judged).
std::vector<std::string> FiguresGrownBeyond(const ResourceFigures& start, const ResourceFigures& end,
                                            double percent);

} // namespace ProgramDriver
