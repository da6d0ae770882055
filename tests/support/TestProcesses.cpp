/*
 * Finds processes by executable name through a Toolhelp snapshot, ends the ones that appeared
 * since a snapshot the caller took earlier, and judges whether a name tagged with a pid belongs to
 * a run that has ended.
 */
#include "tests/support/TestProcesses.h"

#include "foundation/Sentries.h"

#include <tlhelp32.h>

std::set<DWORD> ProcessesNamed(const wchar_t* exeName)
{
    std::set<DWORD> ids;
    Windows::FileHandleSentry snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (_wcsicmp(entry.szExeFile, exeName) == 0)
            ids.insert(entry.th32ProcessID);
    return ids;
}

int EndNewProcesses(const wchar_t* exeName, const std::set<DWORD>& before)
{
    int ended = 0;
    // Up to 40 rounds 50 ms apart, about two seconds; once a round has ended any process, it
    // stops.
    for (int tries = 0; tries < 40 && ended == 0; ++tries) {
        for (DWORD id : ProcessesNamed(exeName)) {
            if (before.count(id))
                continue;
            Windows::HandleSentry process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
            if (process && TerminateProcess(process.get(), 0)) {
                WaitForSingleObject(process.get(), 5000);
                ++ended;
            }
        }
        if (ended == 0)
            Sleep(50);
    }
    return ended;
}

bool LeftByEndedProcess(const std::wstring& name, const std::wstring& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const DWORD pid = wcstoul(name.c_str() + prefix.size(), nullptr, 10);
    if (pid == GetCurrentProcessId())
        return false;
    Windows::HandleSentry process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    // A process that cannot be opened, or whose handle is already signalled, counts as ended; for
    // "X_1234_5" with prefix "X_", wcstoul stops at the underscore and gives 1234.
    return !process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT;
}
