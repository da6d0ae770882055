// The benchmarks' clock: the performance counter, read in seconds, and the median of repeated passes.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace Bench {

inline LARGE_INTEGER Now()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value;
}

inline double Seconds(LARGE_INTEGER start, LARGE_INTEGER end)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median time of `passes` runs of `pass`, so that one disturbed pass does not move the figure.
template <typename Pass> double MedianSeconds(int passes, Pass&& pass)
{
    std::vector<double> times;
    for (int i = 0; i < passes; ++i) {
        const LARGE_INTEGER start = Now();
        pass();
        times.push_back(Seconds(start, Now()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace Bench
