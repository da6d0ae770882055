// The status refresh over five computers of which two cannot be reached (fake SCM: opening either fails
// with "The RPC server is unavailable" after a 2 s time-out): the refresh should cost about one time-out,
// the slowest computer, not the sum of them. Prints the median time against one time-out and the ratio
// (goal <= 1.2), and checks that every entry got its outcome.
#include "app/ServiceStatusRefresh.h"
#include "bench/BenchTiming.h"
#include "tests/support/FakeServiceApi.h"

#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

int wmain()
{
    constexpr DWORD TimeOutMs = 2000;
    constexpr int Passes = 5;
    FakeServiceApi scm;
    std::vector<Windows::ServiceSpecification> services;
    const wchar_t* reachable[] = {L"", L"alpha", L"beta"};
    for (const wchar_t* computer : reachable) {
        for (int i = 0; i < 10; ++i) {
            const std::wstring name = L"Service" + std::to_wstring(i);
            scm.addService(computer, name, i % 2 ? SERVICE_RUNNING : SERVICE_STOPPED);
            services.emplace_back(name, name, computer);
        }
    }
    for (const wchar_t* computer : {L"dead1", L"dead2"}) {
        scm.setUnreachable(computer, TimeOutMs);
        for (int i = 0; i < 10; ++i)
            services.emplace_back(L"Service" + std::to_wstring(i), L"Remote", computer);
    }

    size_t answered = 0, unreachable = 0;
    const double seconds = Bench::MedianSeconds(Passes, [&] {
        Vantrel::ServiceStatusRefresh refresh(services);
        refresh.run();
        answered = refresh.statuses().size() + refresh.errors().size();
        unreachable = refresh.errors().size();
    });
    std::printf("entries with an outcome: %zu of %zu (%zu unreachable, expected 20)\n", answered, services.size(),
                unreachable);
    std::printf("refresh of 5 computers, 2 unreachable:  %8.1f ms (median of %d)\n", seconds * 1000, Passes);
    std::printf("one time-out:                           %8.1f ms\n", static_cast<double>(TimeOutMs));
    std::printf("ratio (goal <= 1.2):                    %8.2f x\n", seconds * 1000 / TimeOutMs);
    std::printf("one computer after the other would take about %.1f ms\n", 2.0 * TimeOutMs);
    return 0;
}
