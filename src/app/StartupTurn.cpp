#include "app/StartupTurn.h"

#include "foundation/Trace.h"

#include <windows.h>

namespace Vantrel {

std::wstring StartupTurn::MutexName()
{
    wchar_t desktop[256] = L"";
    DWORD needed = 0;
    if (!GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof desktop,
                                   &needed))
        desktop[0] = L'\0';
    // A desktop's name never holds a backslash, which an object name may not have after its namespace.
    return std::wstring(L"Local\\Vantrel start-up ") + desktop;
}

StartupTurn::StartupTurn(DWORD maxWaitMs) : _mutex(CreateMutexW(nullptr, FALSE, MutexName().c_str()))
{
    if (!_mutex) {
        TRACE(L"StartupTurn: CreateMutex failed: [%lu]; starting without a turn.\n", GetLastError());
        return;
    }
    // A plain wait: this thread has no window yet, and an abandoned mutex (a copy that died while starting)
    // is owned all the same.
    switch (WaitForSingleObject(_mutex.get(), maxWaitMs)) {
    case WAIT_OBJECT_0:
        _held = true;
        break;
    case WAIT_ABANDONED:
        _held = true;
        TRACE(L"StartupTurn: A copy ended while it was starting.\n");
        break;
    case WAIT_TIMEOUT:
        TRACE(L"StartupTurn: Another copy has been starting for [%lu] ms; going on without a turn.\n", maxWaitMs);
        break;
    default:
        TRACE(L"StartupTurn: The wait failed: [%lu]; starting without a turn.\n", GetLastError());
        break;
    }
}

StartupTurn::~StartupTurn()
{
    release();
}

void StartupTurn::release()
{
    if (_held)
        ReleaseMutex(_mutex.get());
    _held = false;
}

} // namespace Vantrel
