#include "windows/runtime/MessagePump.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Sentries.h"
#include "foundation/Trace.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Windows {

namespace {

// Per-thread: dialogs belong to the thread that created them. With this toolchain a thread_local object
// that has a destructor is destroyed only after its thread's thread_local storage has been freed, so its
// destructor corrupts the heap when a pumping worker thread ends. Each thread therefore keeps only a plain
// pointer, and the state it points to is deleted as soon as it is empty again.
struct PumpState {
    std::vector<HWND> modelessDialogs;
    std::function<void(long)> idleHandler;
    std::exception_ptr deferred;
};

thread_local PumpState* t_state = nullptr;

PumpState& State()
{
    if (!t_state)
        t_state = new PumpState;
    return *t_state;
}

void ReleaseStateIfEmpty()
{
    if (t_state && t_state->modelessDialogs.empty() && !t_state->idleHandler && !t_state->deferred) {
        delete t_state;
        t_state = nullptr;
    }
}

bool HandledByDialog(MSG& message)
{
    if (!t_state)
        return false;
    // A copy: a dialog that ends meanwhile unregisters itself, which may delete the state.
    const std::vector<HWND> dialogs = t_state->modelessDialogs;
    for (HWND dialog : dialogs) {
        if (IsWindow(dialog) && (message.hwnd == dialog || IsChild(dialog, message.hwnd)) &&
            IsDialogMessageW(dialog, &message))
            return true;
    }
    return false;
}

ULONGLONG Now()
{
    return GetTickCount64();
}

// A quit message met during a wait is taken off the queue and posted again only when the wait ends: left
// in the queue it would wake every message wait at once, and the thread would spin until the wait's end.
class QuitKeeper {
public:
    QuitKeeper() = default;
    QuitKeeper(const QuitKeeper&) = delete;
    QuitKeeper& operator=(const QuitKeeper&) = delete;
    ~QuitKeeper()
    {
        if (_taken)
            PostQuitMessage(_exitCode);
    }

    // Dispatches up to maxMessages waiting messages (no limit when <= 0), keeping a quit message; returns
    // the number dispatched.
    int drain(int maxMessages)
    {
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (!_taken)
                    _exitCode = static_cast<int>(message.wParam);
                _taken = true;
                continue;
            }
            DispatchOne(message);
            ++count;
            if (maxMessages > 0 && count >= maxMessages)
                break;
        }
        if (count <= 5 && t_state && t_state->idleHandler)
            t_state->idleHandler(0);
        return count;
    }

private:
    bool _taken = false;
    int _exitCode = 0;
};

// The trace names the wait: "WaitForSingleObject" for one object, "WaitForSingleObjects" for several.
int ReportAbandoned(const wchar_t* wait = L"WaitForSingleObjects")
{
    REPORT_FAILURE(L"MsgWaitForMultipleObjects() abandoned!");
    TRACE(L"%s: MsgWaitForMultipleObjects abandoned.\n", wait);
    return WAIT_ABANDONED;
}

int ReportFailed(DWORD code, const wchar_t* wait = L"WaitForSingleObjects")
{
    std::wstring text = GetErrorMessage(code);
    REPORT_FAILURE(L"MsgWaitForMultipleObjects() failed!");
    TRACE(L"%s: MsgWaitForMultipleObjects failed: [%s]\n", wait, text.c_str());
    return -1;
}

} // namespace

void DeferException(std::exception_ptr exception)
{
    if (t_state && t_state->deferred)
        return;
    if (exception)
        State().deferred = exception;
    PostQuitMessage(-1);
}

std::exception_ptr TakeDeferredException()
{
    if (!t_state)
        return nullptr;
    std::exception_ptr taken = std::exchange(t_state->deferred, nullptr);
    ReleaseStateIfEmpty();
    return taken;
}

void RegisterModelessDialog(HWND dialog)
{
    std::vector<HWND>& dialogs = State().modelessDialogs;
    if (std::find(dialogs.begin(), dialogs.end(), dialog) == dialogs.end())
        dialogs.push_back(dialog);
}

void UnregisterModelessDialog(HWND dialog)
{
    if (!t_state)
        return;
    std::vector<HWND>& dialogs = t_state->modelessDialogs;
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
    ReleaseStateIfEmpty();
}

void SetIdleHandler(std::function<void(long)> handler)
{
    if (!handler && !t_state)
        return;
    State().idleHandler = std::move(handler);
    ReleaseStateIfEmpty();
}

void DispatchOne(MSG& message)
{
    if (HandledByDialog(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool PumpMessage()
{
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0)
        return false;
    DispatchOne(message);
    return true;
}

int DrainMessageQueue(int maxMessages, bool dispatchTimers, bool runIdle)
{
    int count = 0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (message.message == WM_TIMER && !dispatchTimers)
            break;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            break;
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return -1;
        }
        DispatchOne(message);
        ++count;
        if (maxMessages > 0 && count >= maxMessages)
            break;
    }
    if (count <= 5 && runIdle && t_state && t_state->idleHandler)
        t_state->idleHandler(0);
    return count;
}

void PumpingSleep(DWORD totalMs, DWORD /*stepMs*/)
{
    // Woken by each message rather than in steps, so that a message waits for nothing while the sleep lasts.
    QuitKeeper quit;
    const ULONGLONG deadline = Now() + totalMs;
    quit.drain(0);
    for (ULONGLONG now = Now(); now < deadline; now = Now()) {
        const DWORD result = MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now),
                                                         QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0)
            quit.drain(0);
        else if (result == WAIT_FAILED)
            Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)));
    }
}

bool IsValidHandle(HANDLE handle)
{
    DWORD flags = 0;
    return handle != nullptr && GetHandleInformation(handle, &flags) != 0;
}

bool WaitForObject(HANDLE handle, DWORD maxWaitMs)
{
    if (handle == nullptr) {
        REPORT_FAILURE(L"NULL handle passed to WaitForObject!");
        return false;
    }
    if (!IsValidHandle(handle)) {
        REPORT_FAILURE(L"Invalid handle passed to WaitForObject!");
        return false;
    }
    const bool infinite = maxWaitMs == INFINITE;
    const ULONGLONG deadline = infinite ? 0 : Now() + maxWaitMs;
    DWORD remaining = maxWaitMs;
    int processed = 0;
    QuitKeeper quit;
    for (;;) {
        if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
            return true;
        DWORD result = MsgWaitForMultipleObjectsEx(1, &handle, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0) {
            TRACE(L"WaitForSingleObject: Processed [%d] windows messages.\n", processed);
            return true;
        }
        if (result == WAIT_ABANDONED_0) {
            ReportAbandoned(L"WaitForSingleObject");
            return false;
        }
        if (result == WAIT_FAILED) {
            ReportFailed(GetLastError(), L"WaitForSingleObject");
            return false;
        }
        int drained = quit.drain(10);
        if (drained > 0)
            processed += drained;
        if (!infinite) {
            ULONGLONG now = Now();
            if (now + 1 > deadline)
                return false;
            remaining = static_cast<DWORD>(deadline - now);
        }
    }
}

namespace {
int WaitForAllInChunks(const HANDLE* handles, DWORD count, DWORD maxWaitMs, DWORD pollMs);
int WaitForAnyInGroups(const HANDLE* handles, DWORD count, DWORD maxWaitMs);
} // namespace

int WaitForObjects(const HANDLE* handles, DWORD count, bool waitForAll, DWORD maxWaitMs, DWORD pollMs)
{
    if (count == 0 || !handles)
        return -1;
    for (DWORD i = 0; i < count; ++i) {
        if (!IsValidHandle(handles[i])) {
            REPORT_FAILURE(L"WaitForObjects - Invalid handle!");
            return -1;
        }
    }
    // One system wait takes at most MAXIMUM_WAIT_OBJECTS handles, and one fewer beside the message queue.
    if (waitForAll && count > MAXIMUM_WAIT_OBJECTS)
        return WaitForAllInChunks(handles, count, maxWaitMs, pollMs);
    if (!waitForAll && count > MAXIMUM_WAIT_OBJECTS - 1)
        return WaitForAnyInGroups(handles, count, maxWaitMs);
    const bool infinite = maxWaitMs == INFINITE;
    const ULONGLONG deadline = infinite ? 0 : Now() + maxWaitMs;
    DWORD remaining = maxWaitMs;
    QuitKeeper quit;
    for (;;) {
        DWORD result = WaitForMultipleObjects(count, handles, waitForAll, 0);
        if (result < WAIT_OBJECT_0 + count)
            return static_cast<int>(result - WAIT_OBJECT_0);
        if (waitForAll) {
            DWORD wait = infinite ? pollMs : std::min(pollMs, remaining);
            result = WaitForMultipleObjects(count, handles, TRUE, wait);
        } else {
            result = MsgWaitForMultipleObjectsEx(count, handles, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        if (result < WAIT_OBJECT_0 + count)
            return static_cast<int>(result - WAIT_OBJECT_0);
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count)
            return ReportAbandoned();
        if (result == WAIT_FAILED)
            return ReportFailed(GetLastError());
        if (!infinite) {
            ULONGLONG now = Now();
            if (now >= deadline)
                return WAIT_TIMEOUT;
            remaining = static_cast<DWORD>(deadline - now);
        }
        quit.drain(0);
    }
}

namespace {

// Wait-for-all over chunks of MAXIMUM_WAIT_OBJECTS, one chunk after the other, each polled as a whole list
// would be. The objects are not seen signalled at one instant, which suits what is waited for here:
// threads and processes, which stay signalled once they end.
int WaitForAllInChunks(const HANDLE* handles, DWORD count, DWORD maxWaitMs, DWORD pollMs)
{
    const bool infinite = maxWaitMs == INFINITE;
    const ULONGLONG deadline = infinite ? 0 : Now() + maxWaitMs;
    DWORD remaining = maxWaitMs;
    DWORD done = 0; // the handles before this index were all seen signalled
    for (;;) {
        DWORD wait = 0;
        while (done < count) {
            const DWORD size = std::min<DWORD>(MAXIMUM_WAIT_OBJECTS, count - done);
            const DWORD result = WaitForMultipleObjects(size, handles + done, TRUE, wait);
            if (result < WAIT_OBJECT_0 + size) {
                done += size;
                continue;
            }
            if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + size)
                return ReportAbandoned();
            if (result == WAIT_FAILED)
                return ReportFailed(GetLastError());
            if (wait != 0)
                break; // this round's poll interval is used up
            wait = infinite ? pollMs : std::min(pollMs, remaining);
        }
        if (done == count)
            return 0;
        if (!infinite) {
            const ULONGLONG now = Now();
            if (now >= deadline)
                return WAIT_TIMEOUT;
            remaining = static_cast<DWORD>(deadline - now);
        }
        DrainMessageQueue(0, true, true);
    }
}

// One helper thread waits for a group of the caller's handles or for the end of the whole wait.
struct WaitGroup {
    const HANDLE* handles = nullptr;
    DWORD count = 0;
    HANDLE finished = nullptr;
    DWORD result = WAIT_FAILED;
    DWORD error = 0;
};

DWORD WINAPI WaitGroupProc(void* context)
{
    WaitGroup& group = *static_cast<WaitGroup*>(context);
    HANDLE waited[MAXIMUM_WAIT_OBJECTS];
    std::copy(group.handles, group.handles + group.count, waited);
    waited[group.count] = group.finished;
    group.result = WaitForMultipleObjects(group.count + 1, waited, FALSE, INFINITE);
    if (group.result == WAIT_FAILED)
        group.error = GetLastError();
    return 0;
}

// Wait-for-any over groups of MAXIMUM_WAIT_OBJECTS - 1 handles, each watched by a helper thread; this thread
// waits, pumping, for the first helper to return (in groups again when there are too many helpers). A
// helper's wait takes what it is signalled with, so this is meant for objects a wait does not change
// (threads, processes, manual-reset events): an auto-reset event or a mutex would go to the helper.
int WaitForAnyInGroups(const HANDLE* handles, DWORD count, DWORD maxWaitMs)
{
    // Objects already signalled answer with the lowest index, as one system wait would.
    for (DWORD first = 0; first < count; first += MAXIMUM_WAIT_OBJECTS) {
        const DWORD size = std::min<DWORD>(MAXIMUM_WAIT_OBJECTS, count - first);
        const DWORD result = WaitForMultipleObjects(size, handles + first, FALSE, 0);
        if (result < WAIT_OBJECT_0 + size)
            return static_cast<int>(first + result - WAIT_OBJECT_0);
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + size)
            return ReportAbandoned();
        if (result == WAIT_FAILED)
            return ReportFailed(GetLastError());
    }

    HandleSentry finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!finished)
        return ReportFailed(GetLastError());
    const DWORD groupSize = MAXIMUM_WAIT_OBJECTS - 1;
    std::vector<WaitGroup> groups((count + groupSize - 1) / groupSize);
    std::vector<HandleSentry> threads;
    std::vector<HANDLE> threadHandles;
    threads.reserve(groups.size());
    int which = -1;
    DWORD creationError = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        WaitGroup& group = groups[i];
        group.handles = handles + i * groupSize;
        group.count = std::min<DWORD>(groupSize, count - static_cast<DWORD>(i * groupSize));
        group.finished = finished.get();
        HandleSentry thread(CreateThread(nullptr, 64 * 1024, &WaitGroupProc, &group,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!thread) {
            creationError = GetLastError();
            break;
        }
        threadHandles.push_back(thread.get());
        threads.push_back(std::move(thread));
    }
    if (threads.size() == groups.size())
        which =
            WaitForObjects(threadHandles.data(), static_cast<DWORD>(threadHandles.size()), false, maxWaitMs);
    SetEvent(finished.get());
    // The helpers return at once now; the groups they write to must outlive them.
    for (size_t first = 0; first < threadHandles.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const DWORD size =
            static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, threadHandles.size() - first));
        WaitForMultipleObjects(size, threadHandles.data() + first, TRUE, INFINITE);
    }
    if (threads.size() != groups.size()) {
        REPORT_FAILURE(L"Unable to start a thread!");
        return ReportFailed(creationError);
    }
    if (which < 0 || which >= static_cast<int>(groups.size()))
        return which; // a time-out, or a failure already reported
    const WaitGroup& group = groups[static_cast<size_t>(which)];
    const DWORD offset = static_cast<DWORD>(which) * groupSize;
    if (group.result < WAIT_OBJECT_0 + group.count)
        return static_cast<int>(offset + group.result - WAIT_OBJECT_0);
    if (group.result >= WAIT_ABANDONED_0 && group.result < WAIT_ABANDONED_0 + group.count)
        return ReportAbandoned();
    return ReportFailed(group.error);
}

} // namespace

} // namespace Windows
