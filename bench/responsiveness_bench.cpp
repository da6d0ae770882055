// How promptly the real Vantrel.exe answers messages while it works: from this process a WM_NULL is sent
// every 10 ms (SendMessageTimeout) and the longest answer is kept, while the program is idle, during a
// Restart of one service whose stop takes 1.5 s, and during All Services → Stop of three such services.
// Prints the longest answers and their ratios to the idle one (goal <= 2).
#include "app/TrayMenu.h"
#include "bench/BenchTiming.h"
#include "resource_menu.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TrayIconTestSupport.h"
#include "tests/support/VirtualDesktop.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Results of one probing span: the longest answer in milliseconds, and counts of sends that got an
// answer and sends that did not.
struct Probe {
    double longestMs = 0;
    int answered = 0;
    int timedOut = 0;
};

// Sends WM_NULL every 10 ms until `done` holds (looked at every 100 ms) or the limit passes.
Probe ProbeUntil(HWND window, const std::function<bool()>& done, DWORD minMs, DWORD maxMs)
{
    Probe probe;
    // GetTickCount64 paces the loop; the answer itself is timed with the performance counter for
    // sub-millisecond resolution.
    const ULONGLONG start = GetTickCount64();
    // `done` is not consulted before `minMs` has passed, so a condition that already holds before
    // the posted command takes effect cannot end the probe early.
    ULONGLONG nextLook = start + minMs;
    for (;;) {
        const LARGE_INTEGER sent = Bench::Now();
        DWORD_PTR ignored = 0;
        // Each send waits up to 5 s; a zero return (time-out or failure) counts as timed out and
        // adds nothing to the longest answer.
        if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored)) {
            ++probe.answered;
            probe.longestMs = std::max(probe.longestMs, Bench::Seconds(sent, Bench::Now()) * 1000);
        } else {
            ++probe.timedOut;
        }
        const ULONGLONG now = GetTickCount64();
        // The hard limit is checked before `done`, so a stuck operation still ends the probe after
        // `maxMs`.
        if (now - start >= maxMs)
            break;
        if (now >= nextLook) {
            if (done())
                break;
            nextLook = now + 100;
        }
        // The 10 ms sleep comes on top of the send's own time, so sends are at least 10 ms apart.
        Sleep(10);
    }
    return probe;
}

void Print(const char* what, const Probe& probe, double idleMs)
{
    std::printf("%-34s longest answer %7.1f ms (%d answers, %d timed out)", what, probe.longestMs,
                probe.answered, probe.timedOut);
    // The idle line passes 0 and so prints no ratio; an idle maximum of exactly 0 would also
    // suppress the ratios.
    if (idleMs > 0)
        std::printf("  ratio to idle %5.2f x", probe.longestMs / idleMs);
    std::printf("\n");
}

} // namespace

int wmain()
{
    TestService::RemoveLeftovers();
    VirtualDesktop desktop(L"VantrelResponsivenessBench", true);
    TestSettings::StoredSettings saved;
    TestService first(L"--stop-delay=1500"), second(L"--stop-delay=1500"), third(L"--stop-delay=1500");
    std::vector<TestService*> services = {&first, &second, &third};
    std::vector<Windows::ServiceSpecification> entries;
    for (TestService* service : services) {
        // All three are started before any wait, so their starts overlap.
        service->startDirectly();
        entries.emplace_back(service->name(), service->displayName());
    }
    for (TestService* service : services)
        service->waitForState(SERVICE_RUNNING, 10000);
    // Settings are written before the launch so the program manages exactly these three services.
    TestSettings::StoredSettings::write(REG_SZ, TestSettings::StoredForm(TestSettings::Managing(entries)));

    ProgramDriver::ProgramProcess program(L"", desktop.qualifiedName());
    HWND window = program.waitForWindow(L"Vantrel Main Window", 20000);
    if (!window || !TrayIconTest::PumpUntil(ProgramDriver::ProgramIdle, 20000)) {
        std::printf("Vantrel.exe did not start\n");
        return 1;
    }
    TrayIconTest::PumpFor(1000);

    // The condition never holds, so the idle probe always runs the full 3 s.
    const Probe idle = ProbeUntil(
        window, [] { return false; }, 0, 3000);

    // Posted rather than sent so this thread is free to probe at once; entry 0 is `first`.
    PostMessageW(window, WM_COMMAND, Vantrel::ServiceCommandID(0, Vantrel::RestartAction), 0);
    // `first` is still running when the command is posted, hence the 500 ms floor before the
    // condition is looked at.
    const Probe restart = ProbeUntil(
        window, [&] { return first.state() == SERVICE_RUNNING && ProgramDriver::ProgramIdle(); }, 500, 30000);
    // Read after the probe, so a run cut off at 30 s shows up in the printed label.
    const bool restarted = first.state() == SERVICE_RUNNING;

    PostMessageW(window, WM_COMMAND, ID_ALL_SERVICES_STOP, 0);
    const Probe stopAll = ProbeUntil(
        window,
        [&] {
            for (TestService* service : services)
                if (service->state() != SERVICE_STOPPED)
                    return false;
            return ProgramDriver::ProgramIdle();
        },
        500, 60000);
    bool allStopped = true;
    for (TestService* service : services)
        allStopped = allStopped && service->state() == SERVICE_STOPPED;

    Print("idle (3 s)", idle, 0);
    Print(restarted ? "Restart (stop 1.5 s, then start)" : "Restart (DID NOT END RUNNING)", restart,
          idle.longestMs);
    Print(allStopped ? "All Services -> Stop (3 x 1.5 s)" : "All Services -> Stop (NOT ALL STOPPED)", stopAll,
          idle.longestMs);
    std::printf("(WM_NULL sent from another process every 10 ms; goal: <= 2 x idle)\n");
    program.end(10000);
    return 0;
}
