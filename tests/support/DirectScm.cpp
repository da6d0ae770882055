/*
 * Opens connections to this computer's service control manager and wraps every handle in ScHandle,
 * which closes it when it goes out of scope. Open and Create each make a short-lived connection,
 * use it for one call and return only the service handle. KeepingError closes that connection but
 * puts back the error code of the call that made the handle, so a caller can still read
 * GetLastError after an empty result. StopAndDelete asks a service to stop, polls its state, ends
 * its process if it is still not stopped, and then deletes it.
 */
#include "tests/support/DirectScm.h"

#include "tests/support/BuildTree.h"

#include <stdexcept>
#include <utility>

namespace DirectScm {

ScHandle Connect()
{
    // Null machine and database names mean this computer's active service database.
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm)
        throw std::runtime_error("OpenSCManagerW failed with " + std::to_string(GetLastError()));
    return scm;
}

namespace {

// The handle, with the error of the call that made it kept past the end of the connection.
ScHandle KeepingError(ScHandle scm, SC_HANDLE handle)
{
    // Closing the connection is itself an SCM call and may overwrite the thread's last error. The
    // error is read first and set again after the reset, so the caller sees the code of
    // OpenServiceW or CreateServiceW.
    const DWORD error = GetLastError();
    scm.reset();
    SetLastError(error);
    return ScHandle(handle);
}

} // namespace

ScHandle Open(const std::wstring& name, DWORD access)
{
    ScHandle scm = Connect();
    // On failure the handle is null. The ScHandle built from it is empty and tests false.
    SC_HANDLE service = OpenServiceW(scm.get(), name.c_str(), access);
    return KeepingError(std::move(scm), service);
}

std::wstring TestServiceProgram()
{
    std::wstring path = BuildTree::FindAboveThisProgram(L"tests\\testservice\\VantrelTestService.exe");
    if (path.empty())
        throw std::runtime_error("VantrelTestService.exe not found above this program");
    return path;
}

ScHandle Create(const std::wstring& name, const std::wstring& displayName, const std::wstring& commandLine)
{
    ScHandle scm = Connect();
    SC_HANDLE service = CreateServiceW(scm.get(), name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    return KeepingError(std::move(scm), service);
}

DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status{};
    // Returns 0 when the query fails. No SERVICE_* state constant is 0 (SERVICE_STOPPED is 1), so
    // a failure cannot be mistaken for a real state.
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

DWORD ProcessIdOf(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed))
        return 0;
    return status.dwProcessId;
}

bool Control(const std::wstring& name, DWORD control)
{
    // These rights cover starting, stopping and pause/continue, so one open serves every control.
    // If the open fails, the empty handle makes the expression false before any call is made.
    ScHandle service = Open(name, SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE);
    SERVICE_STATUS status{};
    return service && (control == 0 ? StartServiceW(service.get(), 0, nullptr) != FALSE
                                    : ControlService(service.get(), control, &status) != FALSE);
}

bool StopAndDelete(SC_HANDLE service, DWORD stopWaitMs)
{
    // Polls every 50 ms until the service is stopped or stopWaitMs has passed. For example, with
    // 2000 ms it makes at most about 40 polls after sending the stop.
    if (StateOf(service) != SERVICE_STOPPED) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        const ULONGLONG end = GetTickCount64() + stopWaitMs;
        while (StateOf(service) != SERVICE_STOPPED && GetTickCount64() < end)
            Sleep(50);
    }
    const DWORD pid = ProcessIdOf(service);
    // The process is ended only if the service is still not stopped after the wait. The exit code
    // is 1, and the wait for the process to end is at most 5 s.
    if (pid != 0 && StateOf(service) != SERVICE_STOPPED) {
        Windows::HandleSentry process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 5000);
        }
    }
    // The delete is attempted whether or not the stop succeeded; the result is DeleteService's
    // alone.
    return DeleteService(service) != FALSE;
}

std::vector<std::wstring> NamesWithPrefix(const std::wstring& prefix)
{
    ScHandle scm = Connect();
    DWORD needed = 0, count = 0, resume = 0;
    // This first call has no buffer and only learns the needed size. The extra 4096 bytes leave
    // room for services added before the second call, and resume is reset so that call starts from
    // the first record.
    EnumServicesStatusW(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume);
    std::vector<BYTE> buffer(needed + 4096);
    resume = 0;
    std::vector<std::wstring> names;
    if (!EnumServicesStatusW(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                             reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data()),
                             static_cast<DWORD>(buffer.size()), &needed, &count, &resume))
        return names;
    const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const std::wstring name = records[i].lpServiceName;
        // The match is case-sensitive, and an empty prefix matches every name.
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace DirectScm
