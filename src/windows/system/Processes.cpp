/*
 * Finds the running copies of a program that belong to the caller's user and session, and ends
 * them: first by posting WM_CLOSE to their windows, then by termination. StopRunningInstances
 * drives the sequence. It signals the window with the given title, waits while pumping messages,
 * collects the matching process ids with FindProcessesOfSameUser, and hands every id but its own
 * to CloseOrTerminateProcess. A process counts as the caller's own when its token's user SID
 * equals the caller's.
 */
#include "windows/system/Processes.h"

#include "foundation/BufferQuery.h"
#include "foundation/FailureChecks.h"
#include "foundation/Sentries.h"
#include "foundation/TextCompare.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"

#include <memory>
#include <tlhelp32.h>

namespace Windows {

namespace {

// Reads the TOKEN_USER of the process into a heap buffer. The result is null when the token cannot
// be opened for query, so callers must test it before casting it.
HeapBuffer TokenUser(HANDLE process)
{
    HandleSentry token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.put()))
        return nullptr;
    BufferQuery query = QueryIntoBuffer([&token](BYTE* buffer, DWORD bytes, DWORD& needed) {
        return LastErrorOf(GetTokenInformation(token.get(), ::TokenUser, buffer, bytes, &needed));
    });
    return std::move(query.data);
}

bool SameUser(HANDLE process, PSID ownSid)
{
    auto user = TokenUser(process);
    // A process whose token cannot be read, or a caller without a SID of its own, never counts as
    // the same user.
    return user && ownSid && EqualSid(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, ownSid);
}

} // namespace

std::vector<DWORD> FindProcessesOfSameUser(const std::wstring& exeName)
{
    std::vector<DWORD> found;
    FileHandleSentry snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return found;
    DWORD ownSession = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &ownSession);
    // ownUser owns the buffer that ownSid points into, so it must stay alive for the whole loop
    // below.
    auto ownUser = TokenUser(GetCurrentProcess());
    PSID ownSid = ownUser ? reinterpret_cast<TOKEN_USER*>(ownUser.get())->User.Sid : nullptr;

    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (!EqualsIgnoringCase(entry.szExeFile, exeName))
            continue;
        // The caller's own entry is listed without the session and token checks that the other
        // entries must pass.
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            found.push_back(entry.th32ProcessID);
            continue;
        }
        // Only the caller's own copies: an administrator's stop must not end other users' programs.
        DWORD session = 0;
        // A process whose session cannot be read is skipped rather than assumed to be in this
        // session.
        if (!ProcessIdToSessionId(entry.th32ProcessID, &session) || session != ownSession)
            continue;
        // A process that cannot be opened with limited query rights is skipped.
        HandleSentry process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (process && SameUser(process.get(), ownSid))
            found.push_back(entry.th32ProcessID);
    }
    return found;
}

bool CloseOrTerminateProcess(DWORD processId, DWORD waitMs)
{
    HandleSentry process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
    if (!process)
        return false;
    // Every top-level window owned by the process gets WM_CLOSE. The message is posted, not sent,
    // so a hung target cannot block the enumeration; the process id travels as the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM target) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == static_cast<DWORD>(target))
                PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        static_cast<LPARAM>(processId));
    // A process that has already ended (the zero-timeout wait is signalled) returns true at once;
    // otherwise WaitForObject waits up to waitMs before termination is tried.
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 || WaitForObject(process.get(), waitMs))
        return true;
    TRACE(L"KillProcess: Calling TerminateProcess() on PID [%d].\n", processId);
    if (!TerminateProcess(process.get(), 0)) {
        REPORT_FAILURE(L"Unable to terminate a process!");
        return false;
    }
    return true;
}

void StopRunningInstances(const wchar_t* windowTitle, const std::wstring& exeName)
{
    HWND running = FindWindowW(nullptr, windowTitle);
    if (!running)
        return;
    DWORD_PTR result = 0;
    // A copy that has not looked at its messages for seconds is hung: recognised at once, then ended below.
    SendMessageTimeoutW(running, 1093, 1093, 1093, SMTO_NORMAL | SMTO_ABORTIFHUNG, 30000, &result);
    PumpingSleep(2000, 50);
    std::vector<DWORD> processes = FindProcessesOfSameUser(exeName);
    // With one match or none, the function returns without ending anything.
    if (processes.size() <= 1)
        return;
    for (DWORD id : processes) {
        if (id != GetCurrentProcessId())
            CloseOrTerminateProcess(id, 1000);
    }
}

bool GetCurrentExecutablePath(std::wstring& path)
{
    // Starts at MAX_PATH characters and doubles while GetModuleFileNameW fills the whole buffer,
    // which is how it signals truncation. For example, a 300-character path fills all 260 on the
    // first pass and succeeds on the 520 pass.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            LAST_ERROR_FAILURE()
                .report(L"GetModuleFileName() failed!")
                .trace(L"GetCurrentExecutablePath: Failed: [%s]\n");
            return false;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            path = buffer;
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace Windows
