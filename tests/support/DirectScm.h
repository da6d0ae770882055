// This computer's SCM called directly, to arrange and check what the code under test meets: never through
// the program's own service functions, whose table a test may have replaced with a fake.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>

#include <string>
#include <vector>

namespace DirectScm {

struct ScHandleTraits {
    static SC_HANDLE invalid() { return nullptr; }
    static void close(SC_HANDLE handle) { ::CloseServiceHandle(handle); }
};
using ScHandle = Windows::Sentry<SC_HANDLE, ScHandleTraits>;

// A connection with every right; throws std::runtime_error when there is none.
ScHandle Connect();
// The service with these rights; empty when it cannot be opened (GetLastError() says why).
ScHandle Open(const std::wstring& name, DWORD access);

// The project's test service program, found from this program's folder upwards; throws
// std::runtime_error when it is not there.
std::wstring TestServiceProgram();
// A demand-start service that runs `commandLine`; empty when it cannot be created (GetLastError()).
ScHandle Create(const std::wstring& name, const std::wstring& displayName, const std::wstring& commandLine);

// The state (SERVICE_*), 0 when it cannot be read.
DWORD StateOf(SC_HANDLE service);
// The process of the service, 0 when it has none.
DWORD ProcessIdOf(SC_HANDLE service);
// Sends a control to the service, or starts it for 0; false when it cannot be opened or refuses.
bool Control(const std::wstring& name, DWORD control);
// Stops the service, ends its process when it has not stopped after `stopWaitMs`, and deletes it.
bool StopAndDelete(SC_HANDLE service, DWORD stopWaitMs);
// The names of the services that begin with the prefix.
std::vector<std::wstring> NamesWithPrefix(const std::wstring& prefix);

} // namespace DirectScm
