// Stopping a dependency tree of managed services in rounds, on the fake SCM: 3 levels of 3 services
// (each top service depends on one in the middle, each of those on one at the bottom), every stop
// taking 1.5 s. The critical path is 3 stops one after the other, 4.5 s; the rounds add how late each stop
// is noticed (the fake notifies within a few milliseconds) and the per-round checks. Prints the total, each
// round, and the ratio (goal: <= 1.05).
#include "bench/BenchTiming.h"
#include "tests/support/FakeServiceApi.h"
#include "windows/services/ServiceSpecification.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int wmain()
{
    constexpr DWORD StopMs = 1500;
    constexpr int Levels = 3, Width = 3;
    const wchar_t* level[Levels] = {L"Top", L"Middle", L"Bottom"};

    FakeServiceApi scm;
    const ULONGLONG fakeMade = GetTickCount64(); // the fake's control times count from here (within a ms)
    std::vector<Windows::ServiceSpecification> entries;
    for (int l = 0; l < Levels; ++l) {
        for (int i = 1; i <= Width; ++i) {
            std::wstring name = level[l] + std::to_wstring(i);
            FakeServiceApi::ServiceModel model;
            model.state = SERVICE_RUNNING;
            model.stopDelayMs = StopMs;
            if (l + 1 < Levels)
                model.dependencies = {level[l + 1] + std::to_wstring(i)};
            scm.addService(L"", name, model);
            entries.emplace_back(name, name, L"");
        }
    }
    // The group lists the bottom first, as a user who added them in that order would.
    std::reverse(entries.begin(), entries.end());

    const LARGE_INTEGER start = Bench::Now();
    Windows::ServiceSpecification::stop(entries, 60000);
    const double total = Bench::Seconds(start, Bench::Now());
    const double stopEnded = static_cast<double>(GetTickCount64() - fakeMade) / 1000.0;

    // Round k begins with the first stop control sent to level k; the last round ends with the stop.
    auto controls = scm.controls();
    auto times = scm.controlTimes();
    std::vector<double> roundStart;
    for (int l = 0; l < Levels; ++l) {
        ULONGLONG first = ~0ull;
        for (size_t c = 0; c < controls.size(); ++c) {
            if (controls[c].first.rfind(level[l], 0) == 0)
                first = std::min(first, times[c]);
        }
        roundStart.push_back(static_cast<double>(first) / 1000.0);
    }
    roundStart.push_back(stopEnded);
    const double critical = Levels * StopMs / 1000.0;
    std::printf("stop controls sent: %zu (of %d services)\n", controls.size(), Levels * Width);
    for (int l = 0; l < Levels; ++l)
        std::printf("round %d (%ls): %.3f s\n", l + 1, level[l], roundStart[l + 1] - roundStart[l]);
    std::printf("total stop:    %.3f s\n", total);
    std::printf("critical path: %.3f s (%d stops of %.1f s one after the other)\n", critical, Levels,
                StopMs / 1000.0);
    std::printf("ratio:         %.2f x (goal <= 1.05)\n", total / critical);
    return 0;
}
