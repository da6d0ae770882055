/*
 * Arranges and inspects services of the test service program through DirectScm, and reads, deletes
 * and restores the program's stored settings under HKCU. CreateTestService deletes any service of
 * the same name first, so a rerun of a scenario replaces it. StartService, ServiceState and
 * ServiceProcessId each open the service afresh and report 0 when it cannot be opened. Settings
 * are read straight from the registry value but written back through Windows::Profile, so
 * RestoreStoredSettings must point the profile at the program's key with UseProgramSettingsKey
 * before writing.
 */
#include "tests/e2e/E2eSystem.h"

#include "tests/support/DirectScm.h"
#include "windows/system/Registry.h"

#include <stdexcept>

namespace E2e {

namespace {

using DirectScm::ScHandle;

const wchar_t* const kProgramKey = L"Software\\Quillmere\\Vantrel";

std::string Narrow(const std::wstring& text)
{
    // Each wide character is converted to one char; the result serves only the text of the
    // exception below.
    return std::string(text.begin(), text.end());
}

} // namespace

void CreateTestService(const std::wstring& name, const std::wstring& displayName, const std::wstring& modes)
{
    DeleteTestService(name);
    // The program path is quoted so that a path with spaces stays one word of the service's
    // command line; the modes follow after a space.
    std::wstring binary = L"\"" + DirectScm::TestServiceProgram() + L"\"";
    if (!modes.empty())
        binary += L" " + modes;
    // GetLastError is read straight after Create fails, before any other call can change it.
    if (!DirectScm::Create(name, displayName, binary))
        throw std::runtime_error("CreateServiceW failed for " + Narrow(name) + ": error " +
                                 std::to_string(GetLastError()));
}

bool StartService(const std::wstring& name, DWORD timeoutMs, DWORD& state)
{
    ScHandle service = DirectScm::Open(name, SERVICE_ALL_ACCESS);
    if (!service) {
        state = 0;
        return false;
    }
    // A service that already runs is not started again. StartServiceW's result is ignored because
    // the polling below decides the outcome.
    if (DirectScm::StateOf(service.get()) != SERVICE_RUNNING)
        StartServiceW(service.get(), 0, nullptr);
    ULONGLONG end = GetTickCount64() + timeoutMs;
    // state is written on every pass, so on time-out the caller gets the last state seen, for
    // example SERVICE_START_PENDING.
    while ((state = DirectScm::StateOf(service.get())) != SERVICE_RUNNING && GetTickCount64() < end)
        Sleep(50);
    return state == SERVICE_RUNNING;
}

DWORD ServiceState(const std::wstring& name)
{
    ScHandle service = DirectScm::Open(name, SERVICE_QUERY_STATUS);
    // 0 is no SERVICE_* value, so StateName shows it as "Unknown".
    return service ? DirectScm::StateOf(service.get()) : 0;
}

DWORD ServiceProcessId(const std::wstring& name)
{
    ScHandle service = DirectScm::Open(name, SERVICE_QUERY_STATUS);
    return service ? DirectScm::ProcessIdOf(service.get()) : 0;
}

// These names are the spellings that the driver's service-wait command accepts, so renaming one
// changes what the scripts must pass.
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
    ScHandle service = DirectScm::Open(name, SERVICE_ALL_ACCESS);
    // The scenario's services take their time to stop before their process is ended.
    return service && DirectScm::StopAndDelete(service.get(), 2000);
}

std::vector<std::wstring> ServicesWithPrefix(const std::wstring& prefix)
{
    return DirectScm::NamesWithPrefix(prefix);
}

void UseProgramSettingsKey()
{
    Windows::Profile::setRegistryKey(L"Quillmere", L"Vantrel");
}

bool ReadStoredSettings(std::wstring& document)
{
    const std::wstring path = std::wstring(kProgramKey) + L"\\Data";
    DWORD size = 0;
    // With a null buffer the call only reports the size of the value in bytes.
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"Configuration", RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return false;
    // The size is in bytes, so it is divided by sizeof(wchar_t); one more zeroed character keeps
    // the text terminated, e.g. 20 bytes give 11 characters.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"Configuration", RRF_RT_REG_SZ, nullptr, data.data(),
                     &size) != ERROR_SUCCESS)
        return false;
    // The copy stops at the first NUL.
    document = data.data();
    return true;
}

void DeleteProgramSettingsKey()
{
    // RegDeleteKeyW does not remove a key that still has subkeys, so the company key stays when
    // other keys remain under it.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    // The company key goes too when nothing else of it is left.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quillmere");
}

void RestoreStoredSettings(bool present, const std::wstring& document)
{
    // Deleting first makes a restored document replace whatever the scenario left rather than add
    // to it.
    DeleteProgramSettingsKey();
    if (!present)
        return;
    UseProgramSettingsKey();
    if (!Windows::Profile::writeString(L"Data", L"Configuration", document))
        throw std::runtime_error("the settings could not be written back");
}

} // namespace E2e
