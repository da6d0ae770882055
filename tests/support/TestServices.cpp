#include "tests/support/TestServices.h"

#include "tests/support/BuildTree.h"
#include "foundation/Sentries.h"

#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

struct ScHandleTraits {
    static SC_HANDLE invalid() { return nullptr; }
    static void close(SC_HANDLE h) { ::CloseServiceHandle(h); }
};
using ScHandle = Windows::Sentry<SC_HANDLE, ScHandleTraits>;

ScHandle OpenLocalScm()
{
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm)
        throw std::runtime_error("TestService: OpenSCManagerW failed");
    return scm;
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

DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Stop, then end the process if it does not stop within a moment, then delete.
void StopAndDelete(SC_HANDLE service)
{
    if (StateOf(service) != SERVICE_STOPPED) {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        for (int i = 0; i < 10 && StateOf(service) != SERVICE_STOPPED; ++i)
            Sleep(50);
    }
    DWORD pid = ProcessIdOf(service);
    if (pid != 0 && StateOf(service) != SERVICE_STOPPED) {
        Windows::HandleSentry process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 5000);
        }
    }
    DeleteService(service);
}

bool ProcessAlive(DWORD pid)
{
    Windows::HandleSentry process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::once_flag g_leftoversRemoved;

// Wine's service client loses connections that threads open at the same time when the process holds
// no other one (their calls fail with ERROR_INVALID_HANDLE). The tests keep one open for their lifetime.
SC_HANDLE g_keepAlive = nullptr;

} // namespace

std::wstring TestService::ProgramPath()
{
    std::wstring path = BuildTree::FindAboveThisProgram(L"tests\\testservice\\VantrelTestService.exe");
    if (path.empty())
        throw std::runtime_error("TestService: VantrelTestService.exe not found");
    return path;
}

int TestService::RemoveLeftovers()
{
    ScHandle scm = OpenLocalScm();
    DWORD needed = 0, count = 0, resume = 0;
    EnumServicesStatusW(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume);
    std::vector<BYTE> buffer(needed + 4096);
    resume = 0;
    if (!EnumServicesStatusW(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                             reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data()),
                             static_cast<DWORD>(buffer.size()), &needed, &count, &resume))
        return 0;
    std::vector<std::wstring> stale;
    const std::wstring prefix = Prefix();
    auto* records = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        std::wstring name = records[i].lpServiceName;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        DWORD pid = wcstoul(name.c_str() + prefix.size(), nullptr, 10);
        if (pid != GetCurrentProcessId() && !ProcessAlive(pid))
            stale.push_back(name);
    }
    int removed = 0;
    for (const auto& name : stale) {
        ScHandle service(OpenServiceW(scm.get(), name.c_str(), SERVICE_ALL_ACCESS));
        if (service) {
            StopAndDelete(service.get());
            ++removed;
        }
    }
    return removed;
}

TestService::TestService(const std::wstring& modes, const std::wstring& displayName, const std::wstring& program)
{
    std::call_once(g_leftoversRemoved, [] {
        RemoveLeftovers();
        g_keepAlive = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    });
    static LONG counter = 0;
    _name = Prefix() + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(InterlockedIncrement(&counter));
    _displayName = displayName.empty() ? L"Vantrel test service " + _name : displayName;
    std::wstring binary = L"\"" + (program.empty() ? ProgramPath() : program) + L"\"";
    if (!modes.empty())
        binary += L" " + modes;
    ScHandle scm = OpenLocalScm();
    ScHandle service(CreateServiceW(scm.get(), _name.c_str(), _displayName.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                    binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service)
        throw std::runtime_error("TestService: CreateServiceW failed");
}

TestService::~TestService()
{
    try {
        remove();
    } catch (...) {
    }
}

void TestService::remove()
{
    if (_name.empty())
        return;
    ScHandle scm = OpenLocalScm();
    ScHandle service(OpenServiceW(scm.get(), _name.c_str(), SERVICE_ALL_ACCESS));
    if (service)
        StopAndDelete(service.get());
    _name.clear();
}

DWORD TestService::state() const
{
    ScHandle scm = OpenLocalScm();
    ScHandle service(OpenServiceW(scm.get(), _name.c_str(), SERVICE_QUERY_STATUS));
    return service ? StateOf(service.get()) : 0;
}

void TestService::startDirectly() const
{
    ScHandle scm = OpenLocalScm();
    ScHandle service(OpenServiceW(scm.get(), _name.c_str(), SERVICE_START));
    if (!service)
        throw std::runtime_error("TestService: OpenServiceW failed with " + std::to_string(GetLastError()));
    if (!StartServiceW(service.get(), 0, nullptr))
        throw std::runtime_error("TestService: StartServiceW failed with " + std::to_string(GetLastError()));
}

bool TestService::waitForState(DWORD wanted, DWORD maxWaitMs) const
{
    const ULONGLONG deadline = GetTickCount64() + maxWaitMs;
    for (;;) {
        if (state() == wanted)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(50);
    }
}

Tessel::Error ThrownError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Tessel::Error& error) {
        return error;
    }
    ADD_FAILURE() << "no Tessel::Error was thrown";
    return Tessel::Error(L"");
}
