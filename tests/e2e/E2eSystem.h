// The system side of the end-to-end scenario: services of the project's test service program in the
// prefix's SCM, and the program's settings in the registry, arranged and checked directly (not through
// the program under test, except that settings are written with the program's own store).
#pragma once

#include "app/Configuration.h"

#include <windows.h>

#include <string>
#include <vector>

namespace E2e {

// Creates a demand-start service that runs the test service program with `modes`; an existing one of the
// same name is replaced. Throws std::runtime_error with the reason.
void CreateTestService(const std::wstring& name, const std::wstring& displayName, const std::wstring& modes);
// Starts the service and waits until it runs; false (with the state reached) after the limit.
bool StartService(const std::wstring& name, DWORD timeoutMs, DWORD& state);
// The service's current state (SERVICE_*), 0 when it cannot be read.
DWORD ServiceState(const std::wstring& name);
const wchar_t* StateName(DWORD state);
// The process of the running service, 0 when none.
DWORD ServiceProcessId(const std::wstring& name);
// Stops the service (ending its process if it does not stop) and deletes it; false when there is none.
bool DeleteTestService(const std::wstring& name);
// The names of the services that begin with the prefix.
std::vector<std::wstring> ServicesWithPrefix(const std::wstring& prefix);

// The program's settings key, HKCU\Software\Quillmere\Vantrel.
void UseProgramSettingsKey();
// The stored document (the "Configuration" value); false when there is none.
bool ReadStoredSettings(std::wstring& document);
// Stores a document as it was read, or removes the program's key when `present` is false.
void RestoreStoredSettings(bool present, const std::wstring& document);
void DeleteProgramSettingsKey();

} // namespace E2e
