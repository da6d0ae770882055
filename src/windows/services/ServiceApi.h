// The Win32 service functions the program calls, gathered in one table so that tests can put a fake
// Service Control Manager under the service code where Wine's cannot produce a case (dependencies,
// unreachable computers, configuration levels 2/3/8). The table defaults to the system's functions.
#pragma once

#include <windows.h>

namespace Windows {

struct ServiceApi {
    SC_HANDLE(WINAPI* OpenSCManagerW)(LPCWSTR machine, LPCWSTR database, DWORD access);
    SC_HANDLE(WINAPI* OpenServiceW)(SC_HANDLE manager, LPCWSTR name, DWORD access);
    BOOL(WINAPI* CloseServiceHandle)(SC_HANDLE handle);
    BOOL(WINAPI* QueryServiceStatus)(SC_HANDLE service, LPSERVICE_STATUS status);
    BOOL(WINAPI* QueryServiceStatusEx)
    (SC_HANDLE service, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size, LPDWORD needed);
    BOOL(WINAPI* QueryServiceConfigW)
    (SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD size, LPDWORD needed);
    BOOL(WINAPI* QueryServiceConfig2W)
    (SC_HANDLE service, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
    BOOL(WINAPI* StartServiceW)(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
    BOOL(WINAPI* ControlService)(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
    BOOL(WINAPI* EnumServicesStatusW)
    (SC_HANDLE manager, DWORD type, DWORD state, LPENUM_SERVICE_STATUSW services, DWORD size, LPDWORD needed,
     LPDWORD returned, LPDWORD resumeHandle);
    // Null in a table that cannot notify: waits then poll.
    DWORD(WINAPI* NotifyServiceStatusChangeW)(SC_HANDLE service, DWORD mask, PSERVICE_NOTIFYW notify);
};

// The table in force. Callers fetch it per call; it changes only while a test installs a fake.
const ServiceApi& Scm();

// The system's own functions.
const ServiceApi& SystemServiceApi();

// Puts another table in force for the life of the object (tests), then restores the previous one.
// Install it before any thread that calls the service functions starts.
class ScopedServiceApi {
public:
    explicit ScopedServiceApi(const ServiceApi& api);
    ScopedServiceApi(const ScopedServiceApi&) = delete;
    ScopedServiceApi& operator=(const ScopedServiceApi&) = delete;
    ~ScopedServiceApi();

private:
    const ServiceApi* _previous;
};

} // namespace Windows

namespace Windows {

// The layout of the SERVICE_CONFIG_TRIGGER_INFO records (level 8), which the mingw headers lack.
struct ScmTriggerDataItem {
    DWORD dwDataType;
    DWORD cbData;
    BYTE* pData;
};
struct ScmTrigger {
    DWORD dwTriggerType;
    DWORD dwAction;
    GUID* pTriggerSubtype;
    DWORD cDataItems;
    ScmTriggerDataItem* pDataItems;
};
struct ScmTriggerInfo {
    DWORD cTriggers;
    ScmTrigger* pTriggers;
    BYTE* pReserved;
};

} // namespace Windows
