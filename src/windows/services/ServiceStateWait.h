// Waiting for a service to leave a pending state (starting, stopping, pausing, continuing) without blocking
// the calling thread's messages.
#pragma once

#include <windows.h>

namespace Windows {

// How the wait looks at the state where the SCM's status-change notifications cannot be registered: a
// first look after firstLookMs, then one every pollMs.
struct ServiceStatePolling {
    DWORD firstLookMs;
    DWORD pollMs;
};

// Returns once the service is no longer in `pendingState` or maxWaitMs have passed; the caller reads the
// final status. Driven by status-change notifications, so it returns within moments of the change; where a
// notification cannot be registered, by `polling`. Messages of this thread are dispatched as they arrive.
void WaitWhileServicePending(SC_HANDLE service, DWORD pendingState, DWORD maxWaitMs,
                             ServiceStatePolling polling);

} // namespace Windows
