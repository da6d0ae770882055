/*
 * Owns Service Control Manager handles. ServiceHandle holds one SC_HANDLE, closes it in close()
 * and in its destructor, and throws errors that carry the Win32 code. ServiceManager keeps its SCM
 * connection in the same _handle. SCHandleMap closes every connection it holds when it is
 * destroyed.
 */
#include "windows/services/ServiceHandle.h"

#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/services/ServiceApi.h"

namespace Windows {

bool isValidHandle(SC_HANDLE handle)
{
    return handle != nullptr;
}

void RequireValidHandle(SC_HANDLE handle)
{
    if (!isValidHandle(handle)) {
        ASSERT(isValidHandle(handle));
        throw Tessel::Error(L"The handle is invalid");
    }
}

ServiceHandle::~ServiceHandle()
{
    // The qualified call names the base close explicitly; during destruction a derived override
    // would not be reached anyway.
    ServiceHandle::close();
}

void ServiceHandle::open(SC_HANDLE manager, const std::wstring& serviceName, DWORD access)
{
    open(manager, serviceName.c_str(), access);
}

void ServiceHandle::open(SC_HANDLE manager, const wchar_t* serviceName, DWORD access)
{
    ASSERT(serviceName != NULL && *serviceName != 0);
    // Release builds get past the check, so a null name is passed on as an empty string.
    const wchar_t* name = serviceName ? serviceName : L"";
    if (isOpen()) {
        REPORT_FAILURE(L"Opening a service when it is already open!");
        TRACE(L"ServiceHandle::open: Opening service object for [%s] when it is already open (possibly for "
              L"another "
              L"service). It will be closed and re-opened.\n",
              name);
        // Reopening an open object closes the old handle first, so it is never leaked.
        close();
    }
    _handle = Scm().OpenServiceW(manager, name, access);
    if (_handle)
        return;
    const SystemFailure failure = LAST_ERROR_FAILURE();
    // A missing service is not reported as a failure, because isServiceInstalled expects it; it is
    // still traced and thrown.
    if (failure.code() != ERROR_SERVICE_DOES_NOT_EXIST)
        failure.report(L"OpenService() failed!");
    failure.trace(L"OpenService failed for [%s]: [%s].\n", name);
    // The Win32 code travels in the error so callers can test code(), for example against
    // ERROR_SERVICE_DOES_NOT_EXIST.
    throw Tessel::Error(L"Unable to open the service: " + failure.text(), true,
                        static_cast<int32_t>(failure.code()));
}

void ServiceHandle::close()
{
    if (_handle) {
        VERIFY(Scm().CloseServiceHandle(_handle));
        // Clearing the handle makes a second close, such as the destructor's after an explicit
        // close, do nothing.
        _handle = nullptr;
    }
}

void ServiceHandle::requireOpen() const
{
    if (!isOpen()) {
        ASSERT(isOpen());
        throw Tessel::Error(L"The service is not open");
    }
}

ServiceManager::ServiceManager(const wchar_t* machine, const wchar_t* database, DWORD access)
{
    open(machine, database, access);
}

ServiceManager::ServiceManager(const std::wstring& machine, const wchar_t* database, DWORD access)
{
    open(machine.c_str(), database, access);
}

void ServiceManager::open(const wchar_t* machine, const wchar_t* database, DWORD access)
{
    if (isOpen()) {
        ASSERT(!isOpen());
        close();
    }
    // A null or empty machine name selects the local computer by passing nullptr.
    const bool local = machine == nullptr || *machine == 0;
    _handle = Scm().OpenSCManagerW(local ? nullptr : machine, database, access);
    if (_handle)
        return;
    // Reports, traces and throws; _handle stays null, so the object is not open.
    LAST_ERROR_FAILURE()
        .report(L"OpenSCManager() failed!")
        .trace(L"OpenSCManager failed for [%s/%s]: [%s].\n", local ? L"(localhost)" : machine,
               database == nullptr || *database == 0 ? L"(default)" : database)
        .raise();
}

SCHandleMap::~SCHandleMap()
{
    SCHandleMap::closeAll();
}

void SCHandleMap::closeAll()
{
    for (auto& entry : *this) {
        // Null entries are skipped. Each closed handle is cleared so a later closeAll does not
        // close it again.
        if (entry.second) {
            Scm().CloseServiceHandle(entry.second);
            entry.second = nullptr;
        }
    }
}

} // namespace Windows
