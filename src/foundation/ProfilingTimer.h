// Wall-clock timing of an operation, and a timer that writes how long its scope took to the trace.
#pragma once

#include <chrono>
#include <string>

namespace Tessel {

class Timer {
public:
    Timer() : _started(Clock::now()) {}
    virtual ~Timer() = default;

    void restart() { _started = Clock::now(); }
    double elapsedSeconds() const { return std::chrono::duration<double>(Clock::now() - _started).count(); }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point _started;
};

// Writes "<prefix>Started.\n" when asked to, and "<prefix>Completed. Elapsed time: %.3f seconds.\n" when it
// goes out of scope (also when an exception passes), if the threshold is 0 or the time reached it.
class ProfilingTimer : public Timer {
public:
    ProfilingTimer(std::wstring prefix, bool traceStart, double thresholdSeconds = 0.0);
    ProfilingTimer(const ProfilingTimer&) = delete;
    ProfilingTimer& operator=(const ProfilingTimer&) = delete;
    ~ProfilingTimer() override;

private:
    std::wstring _prefix;
    double _thresholdSeconds;
};

} // namespace Tessel
