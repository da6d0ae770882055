/*
 * Holds the table of service functions in force: by default the system's own functions, or under
 * Wine, wrappers that hold one process-wide lock around every call. The default is chosen once, by
 * looking for wine_get_version in ntdll, and kept in an atomic pointer that Scm() reads on each
 * call. ScopedServiceApi swaps that pointer for another table and puts the previous one back in
 * its destructor, so scopes nest when they are destroyed in reverse order.
 */
#include "windows/services/ServiceApi.h"

#include <atomic>

namespace Windows {

namespace {

const ServiceApi g_systemApi = {
    ::OpenSCManagerW,       ::OpenServiceW,        ::CloseServiceHandle,         ::QueryServiceStatus,
    ::QueryServiceStatusEx, ::QueryServiceConfigW, ::QueryServiceConfig2W,       ::StartServiceW,
    ::ControlService,       ::EnumServicesStatusW, ::NotifyServiceStatusChangeW,
};

// Wine's SCM client corrupts its heap when several threads call into it at the same moment (seen as
// broken handles and crashes in RtlAllocateHeap during an all-services start). Under Wine every call is
// therefore made one at a time; on Windows the system's functions are called directly.
CRITICAL_SECTION& WineLock()
{
    // Created on first use and never destroyed, so the lock stays usable until the process ends.
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION;
        InitializeCriticalSection(section);
        return section;
    }();
    return *lock;
}

struct WineLockSentry {
    WineLockSentry() { EnterCriticalSection(&WineLock()); }
    ~WineLockSentry() { LeaveCriticalSection(&WineLock()); }
    WineLockSentry(const WineLockSentry&) = delete;
    WineLockSentry& operator=(const WineLockSentry&) = delete;
};

// Each wrapper has the exact WINAPI signature of the function it wraps, so it fits the same table
// slot; the sentry releases the lock when the call returns.
template <auto Function, typename... Args> auto WINAPI OneAtATime(Args... args)
{
    WineLockSentry lock;
    return Function(args...);
}

const ServiceApi g_wineApi = {
    OneAtATime<::OpenSCManagerW, LPCWSTR, LPCWSTR, DWORD>,
    OneAtATime<::OpenServiceW, SC_HANDLE, LPCWSTR, DWORD>,
    OneAtATime<::CloseServiceHandle, SC_HANDLE>,
    OneAtATime<::QueryServiceStatus, SC_HANDLE, LPSERVICE_STATUS>,
    OneAtATime<::QueryServiceStatusEx, SC_HANDLE, SC_STATUS_TYPE, LPBYTE, DWORD, LPDWORD>,
    OneAtATime<::QueryServiceConfigW, SC_HANDLE, LPQUERY_SERVICE_CONFIGW, DWORD, LPDWORD>,
    OneAtATime<::QueryServiceConfig2W, SC_HANDLE, DWORD, LPBYTE, DWORD, LPDWORD>,
    OneAtATime<::StartServiceW, SC_HANDLE, DWORD, LPCWSTR*>,
    OneAtATime<::ControlService, SC_HANDLE, DWORD, LPSERVICE_STATUS>,
    OneAtATime<::EnumServicesStatusW, SC_HANDLE, DWORD, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD,
               LPDWORD, LPDWORD>,
    OneAtATime<::NotifyServiceStatusChangeW, SC_HANDLE, DWORD, PSERVICE_NOTIFYW>,
};

bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const ServiceApi& DefaultApi()
{
    // Decided once per process; every later call returns the same table.
    static const ServiceApi& api = RunningUnderWine() ? g_wineApi : g_systemApi;
    return api;
}

std::atomic<const ServiceApi*> g_api{&DefaultApi()};

} // namespace

const ServiceApi& Scm()
{
    return *g_api.load(std::memory_order_acquire);
}

const ServiceApi& SystemServiceApi()
{
    return DefaultApi();
}

// exchange returns the table then in force, and the destructor stores it back.
ScopedServiceApi::ScopedServiceApi(const ServiceApi& api) : _previous(g_api.exchange(&api)) {}

ScopedServiceApi::~ScopedServiceApi()
{
    g_api.store(_previous);
}

} // namespace Windows
