/*
 * Runs a Thread's body on its own thread and counts every Thread in a process-wide registry.
 * start() sets StartRequested, creates the thread suspended, records its id and handle, then
 * resumes it; the new thread goes through ThreadEntry, runInternal and execute, which step through
 * Running to run() and end at Idle. requestStop() and the wake event let another thread ask the
 * body to end, and waitUntilDone() and the destructor wait on a handle that stays valid after the
 * thread has ended.
 */
#include "windows/runtime/Thread.h"

#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/runtime/SingleLock.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Windows {

namespace {

// Every Thread object of the process. The list and its named mutex exist while at least one Thread does.
struct ThreadRegistry {
    // Process-named mutex taken around each change to `threads`, inside g_registryLock.
    HandleSentry mutex;
    std::vector<Thread*> threads;
};

// Guards g_registry itself: its creation, its deletion and each read of its list.
std::mutex g_registryLock;
ThreadRegistry* g_registry = nullptr;

// Holds a kernel mutex for its scope; a null handle makes it do nothing.
class RegistryMutexLock {
public:
    explicit RegistryMutexLock(HANDLE mutex) : _mutex(mutex)
    {
        if (_mutex)
            WaitForSingleObject(_mutex, INFINITE);
    }
    ~RegistryMutexLock()
    {
        if (_mutex)
            ReleaseMutex(_mutex);
    }

private:
    HANDLE _mutex;
};

void Register(Thread* thread)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    // The first Thread of the process creates the registry; the process id in the name gives each
    // process its own mutex.
    if (!g_registry) {
        g_registry = new ThreadRegistry;
        std::wstring name = Tessel::FormatString(L"Thread::AllThreadsMutex @ PID %d", GetCurrentProcessId());
        g_registry->mutex.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
        ASSERT(g_registry->mutex);
    }
    RegistryMutexLock lock(g_registry->mutex.get());
    g_registry->threads.push_back(thread);
}

void Unregister(Thread* thread)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    if (!g_registry)
        return;
    {
        RegistryMutexLock lock(g_registry->mutex.get());
        auto& threads = g_registry->threads;
        // Removes every entry for this pointer; a pointer that is not listed leaves the list
        // unchanged.
        threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
        // Other threads keep the registry. The last one out deletes it, after the inner scope has
        // released the mutex, so the release never runs on a destroyed member.
        if (!threads.empty())
            return;
    }
    delete g_registry;
    g_registry = nullptr;
}

} // namespace

size_t RegisteredThreadCount()
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    return g_registry ? g_registry->threads.size() : 0;
}

Thread::Thread() : _wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    Register(this);
    // The id is that of the constructing thread, not of the thread start() later creates.
    _name = Tessel::FormatString(L"Thread::0x%x", GetCurrentThreadId());
}

Thread::~Thread()
{
    // Asks a running body to stop and waits without dispatching messages.
    stopAndWait();
    // The thread still runs a few instructions after it has become Idle; they must not outlive the object.
    HANDLE thread = _waitable.handle();
    // Skipped when the destructor runs on the thread itself (autoDestruct), where waiting on its
    // own handle would never return.
    if (thread && GetCurrentThreadId() != _threadId.load())
        WaitForSingleObject(thread, INFINITE);
    Unregister(this);
}

bool Thread::start()
{
    if (!isIdle())
        ASSERT(state() == State::Idle);
    // Set before the thread exists, so a requestStop made before the body begins still finds
    // StartRequested to turn into StopRequested.
    state() = State::StartRequested;
    // Created suspended so that the handle is recorded before the thread can end.
    WorkerThread* worker = CreateWaitableThread(&Thread::ThreadEntry, this, THREAD_PRIORITY_NORMAL,
                                                L"Thread::start: DuplicateHandle failed: [%s]\n", _waitable);
    // No thread: back to Idle, so a later start() can try again.
    if (!worker) {
        state() = State::Idle;
        return false;
    }
    // Stored while the thread is still suspended, so they are set before the body can read them or
    // end.
    _threadId.store(worker->id());
    _handle.store(_waitable.handle());
    worker->resume();
    return true;
}

unsigned Thread::ThreadEntry(void* context)
{
    auto* thread = static_cast<Thread*>(context);
    if (!thread) {
        Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,
                            L"AfxIsValidAddress(thread, sizeof(Thread))");
        return 1;
    }
    // Copied before the body: once runInternal has set Idle, the object is read no more unless
    // this thread deletes it.
    const bool autoDestruct = thread->autoDestruct;
    thread->runInternal();
    if (autoDestruct) {
        TRACE(L"Thread::runInternal: [%s] Auto-destructing thread.\n", thread->_name.c_str());
        // This runs ~Thread on the thread itself; its wait on the thread handle is skipped there
        // because the ids match.
        delete thread;
    }
    return 0;
}

void Thread::runInternal()
{
    {
        // Scoped so the timer ends before the state becomes Idle.
        Tessel::ProfilingTimer timer(L"Thread::runInternal [" + _name + L"]: ", true);
        // Exceptions are traced and swallowed: the thread still returns normally and the state
        // still reaches Idle.
        try {
            execute();
        } catch (const Tessel::Error& error) {
            REPORT_FAILURE(L"false");
            TRACE(L"Thread::runInternal: [%s] Execution terminated by an exception: %s.\n", _name.c_str(),
                  error.message().c_str());
        } catch (...) {
            REPORT_FAILURE(L"false");
            TRACE(L"Thread::runInternal: [%s] Execution terminated by an unknown exception.\n",
                  _name.c_str());
        }
    }
    // Cleared before Idle, so a thread that sees Idle also sees handle() as NULL.
    _handle.store(nullptr);
    state() = State::Idle;
}

void Thread::execute()
{
    // Each isStopRequested check lets a stop requested before run() leave through Stopping, which
    // runInternal then turns into Idle.
    preExecute();
    if (isStopRequested()) {
        state() = State::Stopping;
        return;
    }
    if (!isStartRequested())
        ASSERT(isStartRequested());
    beforeRun();
    if (isStopRequested()) {
        state() = State::Stopping;
        return;
    }
    // Only from StartRequested: a stop requested in between must not be overwritten.
    if (!state().compareAndSet(State::StartRequested, State::Running) && isStopRequested()) {
        state() = State::Stopping;
        return;
    }
    if (isStopRequested()) {
        state() = State::Stopping;
        return;
    }
    // afterRun runs only when run() returns normally; an exception skips it and is caught in
    // runInternal.
    run();
    afterRun();
}

bool Thread::requestStop()
{
    // Idle, Stopping or already StopRequested: there is nothing to ask, and the result is still
    // true.
    if (!isRunning() && !isStartRequested())
        return true;
    TRACE(L"Thread::requestStop: (%s) >>\n", _name.c_str());
    // The body may end at any moment: only a state that is still Running or StartRequested becomes
    // StopRequested.
    if (!state().compareAndSet(State::Running, State::StopRequested))
        state().compareAndSet(State::StartRequested, State::StopRequested);
    // Wakes a body sleeping in waitForEvent; the event is auto-reset, so it frees one wait.
    SetEvent(_wakeEvent.get());
    TRACE(L"Thread::requestStop: (%s) <<\n", _name.c_str());
    return true;
}

bool Thread::waitUntilDone(DWORD maxWaitMs, bool pump)
{
    TRACE(L"Thread::waitUntilDone: (%s) >>\n", _name.c_str());
    // A thread waiting for its own end would never return; from the thread itself this is allowed
    // only once the state is Idle.
    if (GetCurrentThreadId() == _threadId.load() && !isIdle()) {
        REPORT_FAILURE(L"false");
        TRACE(L"Thread::waitUntilDone: (%s) Called from the internal thread!\n", _name.c_str());
        return false;
    }
    if (!isIdle()) {
        HANDLE waitable = _waitable.handle();
        if (!_handle.load() || !waitable) {
            ASSERT(_handle);
        } else {
            // The handle is signalled when the thread really ends, which may be a few instructions
            // after Idle.
            bool signalled = pump ? WaitForObject(waitable, maxWaitMs)
                                  : WaitForSingleObject(waitable, maxWaitMs) == WAIT_OBJECT_0;
            const DWORD maxWaitTime = maxWaitMs, InifinteWait = INFINITE;
            // The outcomes only feed assertions: a time-out still returns true, so callers learn
            // the result from isIdle().
            if (signalled) {
                ASSERT(isIdle());
            } else if (maxWaitTime == InifinteWait) {
                ASSERT(maxWaitTime != InifinteWait);
            } else if (!IsValidHandle(waitable) && _handle.load()) {
                ASSERT(_handle == NULL);
            }
        }
    }
    TRACE(L"Thread::waitUntilDone: (%s) <<\n", _name.c_str());
    return true;
}

bool Thread::waitForEvent(DWORD maxWaitMs, bool resetFirst)
{
    // A setEvent or requestStop made before this call leaves the event set and makes the wait
    // return at once, unless resetFirst clears it.
    if (resetFirst)
        ResetEvent(_wakeEvent.get());
    // pumpMessages picks the message-dispatching wait; lockNow is false, so lock(maxWaitMs) below
    // is the one timed wait.
    SingleLock lock(_wakeEvent.get(), false, pumpMessages);
    return lock.lock(maxWaitMs);
}

void Thread::stopAndWait()
{
    if (isIdle())
        return;
    requestStop();
    waitUntilDone(INFINITE, false);
}

void Thread::setEvent()
{
    SetEvent(_wakeEvent.get());
}

void Thread::resetEvent()
{
    ResetEvent(_wakeEvent.get());
}

void Thread::pulseEvent()
{
    PulseEvent(_wakeEvent.get());
}

} // namespace Windows
