// Finding and ending other copies of a program.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace Windows {

// Process ids of the running programs whose executable name is `exeName` (ignoring case) that run in the
// caller's session under the caller's user account; the caller itself is included.
std::vector<DWORD> FindProcessesOfSameUser(const std::wstring& exeName);

// Posts WM_CLOSE to every top-level window of the process, waits up to `waitMs` (dispatching messages) and
// terminates it when it still runs. Returns true when the process has ended.
bool CloseOrTerminateProcess(DWORD processId, DWORD waitMs);

// The "-stop" request: asks the window with that title to stop (message 1093), waits 2 s dispatching
// messages, then closes or ends every other copy of `exeName` of this user and session.
void StopRunningInstances(const wchar_t* windowTitle, const std::wstring& exeName);

// Full path of the program file; false (after a report) when it cannot be had.
bool GetCurrentExecutablePath(std::wstring& path);

} // namespace Windows
