/*
 * Initialises COM on the current thread in the apartment model the caller picks, and on
 * destruction undoes only the initialisations that succeeded. The constructor counts S_OK and
 * S_FALSE alike, because both need a matching CoUninitialize. Any other result leaves the count at
 * zero, so the destructor then calls nothing but CoFreeUnusedLibraries.
 */
#include "windows/system/OleSentry.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"

namespace OLE {

Sentry::Sentry(DWORD model)
{
    // Used only for the trace lines: any model without the apartment-threaded bit is reported as
    // MTA.
    const wchar_t* apartment = (model & COINIT_APARTMENTTHREADED) ? L"STA" : L"MTA";
    _result = CoInitializeEx(nullptr, model);
    if (_result == S_OK) {
        ++_initializations;
        TRACE(L"OLE::Sentry::Sentry: [Thread 0x%x] Initialized OLE (%s) for the first time.\n",
              GetCurrentThreadId(), apartment);
    } else if (_result == S_FALSE) {
        ++_initializations;
        TRACE(L"OLE::Sentry::Sentry: [Thread 0x%x] OLE (%s) already initialized.\n", GetCurrentThreadId(),
              apartment);
    } else {
        // A thread that already lives in the other apartment is normal for a caller, not a fault.
        if (_result != RPC_E_CHANGED_MODE)
            Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,
                                L"L\"Trouble initializing OLE!\"");
        TRACE(L"OLE::Sentry::Sentry: [Thread 0x%x] Failed to initialize OLE (%s): %s\n", GetCurrentThreadId(),
              apartment, Windows::GetErrorMessage(static_cast<DWORD>(_result)).c_str());
    }
}

Sentry::~Sentry()
{
    TRACE(L"OLE::Sentry::~Sentry: [Thread 0x%x] Uninitializing OLE [%d] time(s).\n", GetCurrentThreadId(),
          _initializations);
    // Runs once per counted initialisation and ends at zero, so a failed construction never
    // uninitialises COM that another owner set up.
    for (; _initializations > 0; --_initializations)
        CoUninitialize();
    CoFreeUnusedLibraries();
}

} // namespace OLE
