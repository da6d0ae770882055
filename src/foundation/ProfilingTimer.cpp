/*
 * Times a scope: the Timer base starts the clock at construction, the constructor optionally
 * traces a start line, and the destructor traces the elapsed seconds.
 */
#include "foundation/ProfilingTimer.h"

#include "foundation/Trace.h"

namespace Tessel {

ProfilingTimer::ProfilingTimer(std::wstring prefix, bool traceStart, double thresholdSeconds)
    : _prefix(std::move(prefix)), _thresholdSeconds(thresholdSeconds)
{
    if (traceStart)
        TRACE(L"%sStarted.\n", _prefix.c_str());
}

ProfilingTimer::~ProfilingTimer()
{
    double elapsed = elapsedSeconds();
    // A zero threshold traces every scope; with 0.5, a scope of 0.2 seconds stays silent.
    if (_thresholdSeconds == 0.0 || elapsed >= _thresholdSeconds)
        TRACE(L"%sCompleted. Elapsed time: %.3f seconds.\n", _prefix.c_str(), elapsed);
}

} // namespace Tessel
