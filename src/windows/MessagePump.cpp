/*
 * Lets a thread keep its Win32 message queue moving: it dispatches messages through any registered
 * modeless dialogs, drains the queue, and sleeps or waits on kernel objects while still pumping.
 * Per-thread state (modeless dialogs, an idle callback and one deferred exception) sits behind a
 * pointer that is allocated lazily and freed once all three are empty again. Every pumping wait
 * holds a QuitKeeper, so a WM_QUIT seen mid-wait is kept back and reposted when that wait's scope
 * ends. DeferException stores an exception from a window procedure and posts a quit, so the outer
 * loop ends and can fetch it with TakeDeferredException.
 */
#include "windows/MessagePump.h"

#include "foundation/Trace.h"
#include "windows/GetErrorMessage.h"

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
    // Tried in registration order by HandledByDialog; RegisterModelessDialog refuses duplicates.
    std::vector<HWND> modelessDialogs;
    std::function<void(long)> idleHandler;
    // Holds at most one exception: DeferException drops later ones until this one is taken.
    std::exception_ptr deferred;
};

thread_local PumpState* t_state = nullptr;

// Allocates on first use; callers that may empty a field follow with ReleaseStateIfEmpty so the
// allocation does not outlive its contents.
PumpState& State()
{
    if (!t_state)
        t_state = new PumpState;
    return *t_state;
}

void ReleaseStateIfEmpty()
{
    // Any one non-empty field keeps the state alive; for example, clearing the idle handler while
    // a dialog is still registered deletes nothing.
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
        // IsDialogMessageW is offered only messages aimed at the dialog or one of its descendants,
        // so one dialog's keyboard handling does not swallow messages for other windows, and
        // IsWindow skips handles of destroyed dialogs.
        if (IsWindow(dialog) && (message.hwnd == dialog || IsChild(dialog, message.hwnd)) &&
            IsDialogMessageW(dialog, &message))
            return true;
    }
    return false;
}

ULONGLONG Now()
{
    // The 64-bit tick count does not wrap like GetTickCount, so deadline arithmetic below only
    // ever moves forward.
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
        // Every waiting message is removed, quits included, but quits are kept rather than
        // dispatched.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Only the first quit's exit code is kept; later quits in the same wait collapse
                // into the one repost.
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
        // A pass that dispatched five messages or fewer counts as a quiet queue and gives the idle
        // handler a turn, always with count 0.
        if (count <= 5 && t_state && t_state->idleHandler)
            t_state->idleHandler(0);
        return count;
    }

private:
    bool _taken = false;
    int _exitCode = 0;
};

} // namespace

void DeferException(std::exception_ptr exception)
{
    // A pending deferred exception wins, and no second quit is posted, since one is already
    // queued.
    if (t_state && t_state->deferred)
        return;
    // A null exception still posts the quit with code -1, ending the loop without storing
    // anything.
    if (exception)
        State().deferred = exception;
    PostQuitMessage(-1);
}

std::exception_ptr TakeDeferredException()
{
    if (!t_state)
        return nullptr;
    // std::exchange leaves the slot null so the exception is rethrown at most once, and the state
    // may then be freed.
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
    // Clearing a handler when no state exists returns at once instead of allocating state only to
    // free it.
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
    // Peeks without removing first so that a WM_TIMER can be left queued when timers are not
    // wanted; the drain stops at it instead of skipping past it.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (message.message == WM_TIMER && !dispatchTimers)
            break;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            break;
        if (message.message == WM_QUIT) {
            // The quit is put back for the outer loop, and -1 tells the caller the loop should end
            // instead of giving a count.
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
    // For example, totalMs 250 at tick 1000 gives deadline 1250; a message at 1100 is handled then
    // and the next wait lasts 150 ms.
    const ULONGLONG deadline = Now() + totalMs;
    // Messages already queued are dispatched before the first wait.
    quit.drain(0);
    for (ULONGLONG now = Now(); now < deadline; now = Now()) {
        const DWORD result = MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                                         MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0)
            quit.drain(0);
        else if (result == WAIT_FAILED)
            Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)));
    }
}

bool IsValidHandle(HANDLE handle)
{
    DWORD flags = 0;
    // GetHandleInformation fails for a value that is not an open handle, which checks the handle
    // without waiting on it.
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
    // With INFINITE the deadline is unused and remaining stays INFINITE for every wait.
    const ULONGLONG deadline = infinite ? 0 : Now() + maxWaitMs;
    DWORD remaining = maxWaitMs;
    int processed = 0;
    QuitKeeper quit;
    for (;;) {
        // A zero-timeout check first lets an object that is already signalled return true without
        // touching the queue.
        if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0)
            return true;
        // Wakes for the object or for input; MWMO_INPUTAVAILABLE also wakes for input that is
        // already queued but was seen earlier.
        DWORD result = MsgWaitForMultipleObjectsEx(1, &handle, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0) {
            TRACE(L"WaitForSingleObject: Processed [%d] windows messages.\n", processed);
            return true;
        }
        if (result == WAIT_ABANDONED_0) {
            REPORT_FAILURE(L"MsgWaitForMultipleObjects() abandoned!");
            TRACE(L"WaitForSingleObject: MsgWaitForMultipleObjects abandoned.\n");
            return false;
        }
        if (result == WAIT_FAILED) {
            std::wstring text = GetLastErrorMessage();
            REPORT_FAILURE(L"MsgWaitForMultipleObjects() failed!");
            TRACE(L"WaitForSingleObject: MsgWaitForMultipleObjects failed: [%s]\n", text.c_str());
            return false;
        }
        // At most 10 messages per pass, so a flooded queue cannot keep the object check away for
        // long.
        int drained = quit.drain(10);
        if (drained > 0)
            processed += drained;
        if (!infinite) {
            ULONGLONG now = Now();
            // Since the values are integers, now + 1 > deadline means now >= deadline; maxWaitMs
            // 100 started at tick 5000 gives up from tick 5100 on.
            if (now + 1 > deadline)
                return false;
            remaining = static_cast<DWORD>(deadline - now);
        }
    }
}

int WaitForObjects(const HANDLE* handles, DWORD count, bool waitForAll, DWORD maxWaitMs, DWORD pollMs)
{
    // Returns -1 for an empty list, a null array or any handle that fails IsValidHandle, before
    // waiting at all.
    if (count == 0 || !handles)
        return -1;
    for (DWORD i = 0; i < count; ++i) {
        if (!IsValidHandle(handles[i])) {
            REPORT_FAILURE(L"WaitForObjects - Invalid handle!");
            return -1;
        }
    }
    const bool infinite = maxWaitMs == INFINITE;
    const ULONGLONG deadline = infinite ? 0 : Now() + maxWaitMs;
    DWORD remaining = maxWaitMs;
    QuitKeeper quit;
    for (;;) {
        DWORD result = WaitForMultipleObjects(count, handles, waitForAll, 0);
        // A result from WAIT_OBJECT_0 to WAIT_OBJECT_0 + count - 1 becomes a zero-based index; for
        // example, WAIT_OBJECT_0 + 2 gives 2.
        if (result < WAIT_OBJECT_0 + count)
            return static_cast<int>(result - WAIT_OBJECT_0);
        if (waitForAll) {
            // A message wait with wait-all would also need input to arrive, so all-object waits
            // block in plain slices of pollMs, capped by the time left, with messages drained
            // between slices.
            DWORD wait = infinite ? pollMs : std::min(pollMs, remaining);
            result = WaitForMultipleObjects(count, handles, TRUE, wait);
        } else {
            // For any-object waits, arriving input ends the wait, so messages are handled as soon
            // as they come.
            result = MsgWaitForMultipleObjectsEx(count, handles, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        if (result < WAIT_OBJECT_0 + count)
            return static_cast<int>(result - WAIT_OBJECT_0);
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
            REPORT_FAILURE(L"MsgWaitForMultipleObjects() abandoned!");
            TRACE(L"WaitForSingleObjects: MsgWaitForMultipleObjects abandoned.\n");
            return WAIT_ABANDONED;
        }
        if (result == WAIT_FAILED) {
            std::wstring text = GetLastErrorMessage();
            REPORT_FAILURE(L"MsgWaitForMultipleObjects() failed!");
            TRACE(L"WaitForSingleObjects: MsgWaitForMultipleObjects failed: [%s]\n", text.c_str());
            return -1;
        }
        if (!infinite) {
            ULONGLONG now = Now();
            if (now >= deadline)
                return WAIT_TIMEOUT;
            remaining = static_cast<DWORD>(deadline - now);
        }
        // Drains without limit; a quit found here is held by QuitKeeper and reposted when the
        // function returns.
        quit.drain(0);
    }
}

} // namespace Windows
