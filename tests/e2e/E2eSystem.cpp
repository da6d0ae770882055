#include "tests/e2e/E2eSystem.h"

#include "tests/support/BuildTree.h"
#include "windows/system/Registry.h"
#include "foundation/Sentries.h"

#include <stdexcept>

namespace E2e {

namespace {

struct ScHandleTraits {
    static SC_HANDLE invalid() { return nullptr; }
    static void close(SC_HANDLE h) { ::CloseServiceHandle(h); }
};
using ScHandle = Windows::Sentry<SC_HANDLE, ScHandleTraits>;

const wchar_t* const kProgramKey = L"Software\\Quillmere\\Vantrel";

ScHandle OpenScm()
{
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm)
        throw std::runtime_error("OpenSCManagerW failed");
    return scm;
}

DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

std::wstring TestServiceProgram()
{
    std::wstring path = BuildTree::FindAboveThisProgram(L"tests\\testservice\\VantrelTestService.exe");
    if (path.empty())
        throw std::runtime_error("VantrelTestService.exe not found above this program");
    return path;
}

void CreateTestService(const std::wstring& name, const std::wstring& displayName, const std::wstring& modes)
{
    DeleteTestService(name);
    std::wstring binary = L"\"" + TestServiceProgram() + L"\"";
    if (!modes.empty())
        binary += L" " + modes;
    ScHandle scm = OpenScm();
    ScHandle service(CreateServiceW(scm.get(), name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                    binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service)
        throw std::runtime_error("CreateServiceW failed for " + Narrow(name) + ": error " +
                                 std::to_string(GetLastError()));
}

bool StartService(const std::wstring& name, DWORD timeoutMs, DWORD& state)
{
    ScHandle scm = OpenScm();
    ScHandle service(OpenServiceW(scm.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
        state = 0;
        return false;
    }
    if (StateOf(service.get()) != SERVICE_RUNNING)
        StartServiceW(service.get(), 0, nullptr);
    ULONGLONG end = GetTickCount64() + timeoutMs;
    while ((state = StateOf(service.get())) != SERVICE_RUNNING && GetTickCount64() < end)
        Sleep(50);
    return state == SERVICE_RUNNING;
}

DWORD ServiceState(const std::wstring& name)
{
    ScHandle scm = OpenScm();
    ScHandle service(OpenServiceW(scm.get(), name.c_str(), SERVICE_QUERY_STATUS));
    return service ? StateOf(service.get()) : 0;
}

DWORD ServiceProcessId(const std::wstring& name)
{
    ScHandle scm = OpenScm();
    ScHandle service(OpenServiceW(scm.get(), name.c_str(), SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!service || !QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                          sizeof status, &needed))
        return 0;
    return status.dwProcessId;
}

const wchar_t* StateName(DWORD state)
{
    switch (state) {
    case SERVICE_STOPPED:
        return L"Stopped";
    case SERVICE_START_PENDING:
        return L"Starting";
    case SERVICE_STOP_PENDING:
        return L"Stopping";
    case SERVICE_RUNNING:
        return L"Running";
    case SERVICE_CONTINUE_PENDING:
        return L"Continuing";
    case SERVICE_PAUSE_PENDING:
        return L"Pausing";
    case SERVICE_PAUSED:
        return L"Paused";
    default:
        return L"Unknown";
    }
}

bool DeleteTestService(const std::wstring& name)
{
    ScHandle scm = OpenScm();
    ScHandle service(OpenServiceW(scm.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service)
        return false;
    if (StateOf(service.get()) != SERVICE_STOPPED) {
        SERVICE_STATUS status{};
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        for (int i = 0; i < 40 && StateOf(service.get()) != SERVICE_STOPPED; ++i)
            Sleep(50);
    }
    if (StateOf(service.get()) != SERVICE_STOPPED) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                 sizeof status, &needed) &&
            status.dwProcessId) {
            Windows::HandleSentry process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
            if (process) {
                TerminateProcess(process.get(), 1);
                WaitForSingleObject(process.get(), 5000);
            }
        }
    }
    return DeleteService(service.get()) != FALSE;
}

std::vector<std::wstring> ServicesWithPrefix(const std::wstring& prefix)
{
    ScHandle scm = OpenScm();
    DWORD needed = 0, count = 0, resume = 0;
    EnumServicesStatusW(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume);
    std::vector<BYTE> buffer(needed + 4096);
    resume = 0;
    std::vector<std::wstring> names;
    if (!EnumServicesStatusW(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                             reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data()),
                             static_cast<DWORD>(buffer.size()), &needed, &count, &resume))
        return names;
    auto* records = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        std::wstring name = records[i].lpServiceName;
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    return names;
}

void UseProgramSettingsKey()
{
    Windows::Profile::setRegistryKey(L"Quillmere", L"Vantrel");
}

bool ReadStoredSettings(std::wstring& document)
{
    const std::wstring path = std::wstring(kProgramKey) + L"\\Data";
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"Configuration", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"Configuration", RRF_RT_REG_SZ, nullptr, data.data(),
                     &size) != ERROR_SUCCESS)
        return false;
    document = data.data();
    return true;
}

void DeleteProgramSettingsKey()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    // The company key goes too when nothing else of it is left.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quillmere");
}

void RestoreStoredSettings(bool present, const std::wstring& document)
{
    DeleteProgramSettingsKey();
    if (!present)
        return;
    UseProgramSettingsKey();
    if (!Windows::Profile::writeString(L"Data", L"Configuration", document))
        throw std::runtime_error("the settings could not be written back");
}

} // namespace E2e
