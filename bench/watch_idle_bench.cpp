// The cost of watching while nothing happens: the real Vantrel.exe managing 20 running services, idle for a
// minute with the watch option on and for a minute with it off. Prints the CPU time the process used, its
// commit charge and its thread count at the end of each minute.
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TrayIconTestSupport.h"
#include "tests/support/VirtualDesktop.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr DWORD IdleMs = 60000;

double CpuSeconds(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return -1;
    auto seconds = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

int ThreadCount(DWORD processId)
{
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == processId;
    CloseHandle(snapshot);
    return count;
}

void MeasureIdle(const std::vector<Windows::ServiceSpecification>& entries, bool watch,
                 const std::wstring& desktop)
{
    Vantrel::Configuration settings = TestSettings::Managing(entries);
    settings.watchServices() = watch;
    TestSettings::StoredSettings::write(REG_SZ, TestSettings::StoredForm(settings));
    ProgramDriver::ProgramProcess program(L"", desktop);
    if (!program.waitForWindow(L"Vantrel Main Window", 20000)) {
        std::printf("Vantrel.exe did not start\n");
        return;
    }
    TrayIconTest::PumpFor(5000); // the start-up settles and its notice goes
    const double before = CpuSeconds(program.handle());
    TrayIconTest::PumpFor(IdleMs);
    const double used = CpuSeconds(program.handle()) - before;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(program.handle(), &counters, sizeof counters);
    // Wine reports no CPU times for another process: 0 then means "not reported", not "none".
    if (used > 0)
        std::printf("watch %-3s: CPU %7.3f s over %u s idle (%.3f%% of one core)", watch ? "on" : "off", used,
                    static_cast<unsigned>(IdleMs / 1000), used * 100000.0 / IdleMs);
    else
        std::printf("watch %-3s: CPU not reported by the system", watch ? "on" : "off");
    std::printf(", commit charge %6.2f MiB, %d threads\n", counters.PagefileUsage / 1048576.0,
                ThreadCount(program.id()));
    program.end(10000);
}

} // namespace

int wmain()
{
    TestService::RemoveLeftovers();
    VirtualDesktop desktop(L"VantrelWatchBench", true);
    TestSettings::StoredSettings saved;
    std::vector<std::unique_ptr<TestService>> services;
    std::vector<Windows::ServiceSpecification> entries;
    for (int i = 0; i < 20; ++i) {
        services.push_back(std::make_unique<TestService>());
        services.back()->startDirectly();
        entries.emplace_back(services.back()->name(), services.back()->displayName());
    }
    for (const auto& service : services)
        service->waitForState(SERVICE_RUNNING, 10000);
    MeasureIdle(entries, true, desktop.qualifiedName());
    MeasureIdle(entries, false, desktop.qualifiedName());
    return 0;
}
