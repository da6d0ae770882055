// The pieces of the multi-service operations of ServiceSpecification that callers and tests may reach:
// the thread procedures, one stop round, and the clock of the restart budget.
#pragma once

#include "windows/services/ServiceSpecification.h"

#include <ctime>
#include <string>
#include <vector>

namespace Windows {

// Context of one start thread: a copy of the entry and the caller's start arguments (not owned).
struct ServiceThreadArgs {
    ServiceSpecification entry;
    const std::vector<std::wstring>* arguments = nullptr;
};

// Start (and wait up to 30 s for) the entry of a ServiceThreadArgs, which the procedure deletes.
unsigned StartServiceThreadProc(void* context);
// Stop (and wait up to 30 s for) a ServiceSpecification, which the procedure deletes.
unsigned StopServiceThreadProc(void* context);

// Stops the entries in parallel, one thread each, and waits for all of them while pumping messages.
// False when the wait ran out.
bool AttemptToStop(const std::vector<ServiceSpecification>& entries, DWORD maxWaitMs);

// The wall clock of the restart budget (the C library's time by default). Returns the previous one.
using WallClock = time_t (*)(time_t*);
WallClock SetRestartClock(WallClock clock);

} // namespace Windows
