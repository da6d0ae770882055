// Start-up: the time from launching Vantrel.exe to its icon in the notification area, and its memory once
// idle (commit charge and working set 2 s after the icon), against a minimal tray program measured the same
// way in the same run. Both run in a Wine virtual desktop of the benchmark's own; Vantrel reads settings
// that manage one service (the user's settings are put back afterwards). Prints medians and ratios.
#include "bench/BenchTiming.h"
#include "tests/support/BuildTree.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TrayIconTestSupport.h"
#include "tests/support/VirtualDesktop.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr DWORD SettleMs = 2000;

struct Launch {
    double secondsToIcon = -1;
    SIZE_T commitCharge = 0;
    SIZE_T workingSet = 0;
};

// Launches the program, waits for its icon (its window known to the shell), reads its memory once settled,
// and ends it.
Launch Measure(const std::wstring& program, const wchar_t* windowTitle, const std::wstring& desktop)
{
    Launch result;
    std::wstring command = L"\"" + program + L"\"";
    std::wstring desktopName = desktop;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = &desktopName[0];
    PROCESS_INFORMATION process{};
    const LARGE_INTEGER start = Bench::Now();
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return result;
    const ULONGLONG giveUp = GetTickCount64() + 20000;
    HWND window = nullptr;
    while (GetTickCount64() < giveUp) {
        if (!window)
            window = FindWindowW(nullptr, windowTitle);
        if (window && TrayIconTest::ShellKnowsIcon(window)) {
            result.secondsToIcon = Bench::Seconds(start, Bench::Now());
            break;
        }
        Sleep(1);
    }
    Sleep(SettleMs);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
        result.commitCharge = counters.PagefileUsage;
        result.workingSet = counters.WorkingSetSize;
    }
    if (window)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

template <typename Field> double Median(std::vector<Launch> launches, Field field)
{
    std::vector<double> values;
    for (const Launch& launch : launches)
        values.push_back(static_cast<double>(field(launch)));
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int wmain()
{
    VirtualDesktop desktop(L"VantrelStartupBench", true);
    TestSettings::StoredSettings saved;
    Vantrel::Configuration settings =
        TestSettings::Managing({Windows::ServiceSpecification(L"Spooler", L"Print Spooler")});
    TestSettings::StoredSettings::write(REG_SZ, TestSettings::StoredForm(settings));
    const std::wstring vantrel = ProgramDriver::VantrelPath();
    const std::wstring minimal = BuildTree::FindAboveThisProgram(L"MinimalTray.exe");

    std::vector<Launch> program, floor;
    // A first launch of each warms the disk cache and Wine's own processes; it is not counted.
    Measure(vantrel, L"Vantrel Main Window", desktop.qualifiedName());
    Measure(minimal, L"Vantrel Minimal Tray", desktop.qualifiedName());
    for (int round = 0; round < Rounds; ++round) {
        program.push_back(Measure(vantrel, L"Vantrel Main Window", desktop.qualifiedName()));
        floor.push_back(Measure(minimal, L"Vantrel Minimal Tray", desktop.qualifiedName()));
    }
    auto seconds = [](const Launch& l) { return l.secondsToIcon; };
    auto commit = [](const Launch& l) { return l.commitCharge; };
    auto working = [](const Launch& l) { return l.workingSet; };
    for (const Launch& launch : program)
        if (launch.secondsToIcon < 0)
            std::printf("a launch of Vantrel.exe showed no icon within 20 s\n");
    const double programSeconds = Median(program, seconds), floorSeconds = Median(floor, seconds);
    const double programCommit = Median(program, commit), floorCommit = Median(floor, commit);
    const double programWorking = Median(program, working), floorWorking = Median(floor, working);
    std::printf("launch to icon: Vantrel %8.1f ms, minimal tray program %8.1f ms\n", programSeconds * 1000,
                floorSeconds * 1000);
    std::printf("idle commit charge: Vantrel %6.2f MiB, minimal %6.2f MiB\n", programCommit / 1048576.0,
                floorCommit / 1048576.0);
    std::printf("idle working set:   Vantrel %6.2f MiB, minimal %6.2f MiB\n", programWorking / 1048576.0,
                floorWorking / 1048576.0);
    std::printf("ratio launch to icon (goal <= 1.3):           %6.2f x\n", programSeconds / floorSeconds);
    std::printf("ratio commit charge (goal <= 1.5):            %6.2f x\n", programCommit / floorCommit);
    std::printf("ratio working set:                            %6.2f x\n", programWorking / floorWorking);
    std::printf("(median of %d launches each, interleaved, after one unmeasured launch of each)\n", Rounds);
    return 0;
}
