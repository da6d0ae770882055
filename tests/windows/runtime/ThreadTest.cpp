/*
 * Tests the thread runtime: the Runnable state machine and its signals, a Thread's run from start
 * to Idle, stop requests, exceptions from the body, a thread deleting itself, and the helpers that
 * start waitable threads and run work on a worker while the caller keeps pumping. BodyThread lets
 * each test inject the code its worker runs. StateLog and IdleEvent hook into the runnable's
 * signals, which fire on the worker, so the test thread can wait for and inspect what happened
 * there. Timers whose callbacks set events prove that a wait dispatches the caller's messages,
 * because those callbacks run only on the thread that dispatches them.
 */
#include "windows/runtime/Thread.h"
#include "foundation/Trace.h"
#include "tests/support/TraceCapture.h"
#include "windows/runtime/MessagePump.h"
#include "windows/runtime/ThreadLaunch.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace Windows;

namespace {

// Records every state change it sees, with the thread it was seen on.
struct StateLog : sigc::trackable {
    // Guards all three records: the slots run on the worker while the test reads the records from
    // its own thread, so each read takes this lock too.
    std::mutex lock;
    std::vector<int32_t> states;
    std::vector<DWORD> finishedOn;
    int startedCount = 0;

    // Must be called before start, or the first transitions (StartRequested, Running) fire before
    // any slot is connected and are lost.
    void watch(Runnable& runnable)
    {
        runnable.stateChanged.connect(sigc::mem_fun(*this, &StateLog::onChange));
        runnable.started.connect([this] {
            std::lock_guard<std::mutex> guard(lock);
            ++startedCount;
        });
        // Records the thread id, so a test can check that finished fires on the worker and not on
        // the thread that called start.
        runnable.finished.connect([this] {
            std::lock_guard<std::mutex> guard(lock);
            finishedOn.push_back(GetCurrentThreadId());
        });
    }
    void onChange(int32_t value)
    {
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(value);
    }
};

// Runs whatever a test puts in before (the beforeRun hook) and body (run). The destructor calls
// stopAndWait while both functions still exist, since the derived members are destroyed only after
// the derived destructor's body.
class BodyThread : public Thread {
public:
    std::function<void(BodyThread&)> body;
    std::function<void(BodyThread&)> before;
    // Written on the worker and read by the test only after a wait on IdleEvent or waitUntilDone,
    // which orders the read after the write.
    bool ran = false;
    DWORD ranOn = 0;

    ~BodyThread() override { stopAndWait(); }
    void beforeRun() override
    {
        if (before)
            before(*this);
    }
    void run() override
    {
        ran = true;
        ranOn = GetCurrentThreadId();
        if (body)
            body(*this);
    }
};

using S = Runnable::State;

// Set when the thread has become Idle, after the slots connected before it (make it after those, and
// before start). Waiting on it does not trace: the trace log drops a line that one thread writes while
// another is writing.
class IdleEvent : public sigc::trackable {
public:
    // The event is auto-reset, so each wait consumes one finished signal; a thread started twice
    // needs one wait per run, as in the throwing-body test.
    explicit IdleEvent(Runnable& runnable) : _event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        runnable.finished.connect([this] { SetEvent(_event.get()); });
    }
    // The limit only bounds a broken run; a correct one returns as soon as the state is Idle.
    bool wait() const { return WaitForSingleObject(_event.get(), 30000) == WAIT_OBJECT_0; }

private:
    HandleSentry _event;
};

} // namespace

// Assigning the state it already holds fires nothing, whether by = or set. A real change fires
// changedSignal first, then the signal for the new state.
TEST(RunnableState, SignalsFireOnRealChangesOnlyGeneralFirst)
{
    S state;
    std::vector<std::wstring> seen;
    state.changedSignal.connect([&](int32_t v) { seen.push_back(L"changed:" + std::wstring(S::NameOf(v))); });
    state.runningSignal.connect([&] { seen.push_back(L"running"); });
    state.idleSignal.connect([&] { seen.push_back(L"idle"); });
    state.stoppingSignal.connect([&] { seen.push_back(L"stopping"); });

    EXPECT_TRUE(state.is(S::Idle));
    state = S::Idle; // already held: nothing
    state = S::Running;
    state.set(S::Running);
    state = S::Stopping;
    state = S::Idle;
    EXPECT_EQ((std::vector<std::wstring>{L"changed:Running", L"running", L"changed:Stopping", L"stopping",
                                         L"changed:Idle", L"idle"}),
              seen);
    // Fails because the current state is Idle, not the expected Running, and leaves the state as
    // it was.
    EXPECT_FALSE(state.compareAndSet(S::Running, S::StopRequested));
    EXPECT_TRUE(state.is(S::Idle));
}

TEST(RunnableState, Names)
{
    // Only 1 to 5 have names; 0, 6 and -1 fall outside that range and all map to Invalid.
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {1, L"StartRequested"}, {2, L"Running"}, {3, L"StopRequested"}, {4, L"Stopping"},
        {5, L"Idle"},           {0, L"Invalid"}, {6, L"Invalid"},       {-1, L"Invalid"}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.second, S::NameOf(c.first)) << c.first;
}

TEST(Thread, RunsTheBodyOnItsOwnThreadAndEndsIdleAndCanStartAgain)
{
    TraceCapture trace;
    BodyThread thread;
    StateLog log;
    log.watch(thread);
    IdleEvent idle(thread);
    // The default name is the creating thread's id in hex: an id of 0x1a2c gives Thread::0x1a2c.
    EXPECT_EQ(Tessel::FormatString(L"Thread::0x%x", GetCurrentThreadId()), thread.name());
    EXPECT_TRUE(thread.isIdle());

    ASSERT_TRUE(thread.start());
    // Waits on the finished signal first, so waitUntilDone afterwards must return at once and
    // report success.
    ASSERT_TRUE(idle.wait());
    EXPECT_TRUE(thread.waitUntilDone(5000, true));
    EXPECT_TRUE(thread.isIdle());
    EXPECT_TRUE(thread.ran);
    EXPECT_NE(GetCurrentThreadId(), thread.ranOn);
    // Once the run is done, the thread no longer holds a handle.
    EXPECT_EQ(nullptr, thread.handle());
    {
        std::lock_guard<std::mutex> guard(log.lock);
        // A run that ends by itself passes through only these three states, never StopRequested or
        // Stopping.
        EXPECT_EQ((std::vector<int32_t>{S::StartRequested, S::Running, S::Idle}), log.states);
        EXPECT_EQ(1, log.startedCount);
        ASSERT_EQ(1u, log.finishedOn.size());
        EXPECT_EQ(thread.ranOn, log.finishedOn[0]); // finished fires on the worker
    }
    std::wstring prefix = L"Thread::runInternal [" + thread.name() + L"]: ";
    EXPECT_TRUE(trace.containsLine(prefix + L"Started."));
    EXPECT_TRUE(trace.containsText(prefix + L"Completed. Elapsed time: "));

    // Resetting ran lets the second start prove that the same object runs its body again.
    thread.ran = false;
    ASSERT_TRUE(thread.start());
    thread.waitUntilDone(5000, false);
    EXPECT_TRUE(thread.ran);
}

TEST(Thread, StopRequestedBeforeTheBodyEndsWithoutRunningIt)
{
    BodyThread thread;
    StateLog log;
    log.watch(thread);
    HANDLE proceed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The arrived/proceed handshake parks the worker in beforeRun while the state is still
    // StartRequested, so the stop request lands before run is reached.
    thread.before = [&](BodyThread&) {
        SetEvent(arrived);
        WaitForSingleObject(proceed, 5000);
    };
    ASSERT_TRUE(thread.start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(arrived, 5000));
    EXPECT_TRUE(thread.isStartRequested());
    EXPECT_TRUE(thread.requestStop());
    EXPECT_TRUE(thread.isStopRequested());
    SetEvent(proceed);
    thread.waitUntilDone(5000, true);
    EXPECT_FALSE(thread.ran);
    EXPECT_TRUE(thread.isIdle());
    std::lock_guard<std::mutex> guard(log.lock);
    // The stop taken before the body goes StopRequested, then Stopping, then Idle, and Running
    // never appears.
    EXPECT_EQ((std::vector<int32_t>{S::StartRequested, S::StopRequested, S::Stopping, S::Idle}), log.states);
    CloseHandle(proceed);
    CloseHandle(arrived);
}

TEST(Thread, RequestStopWakesABodyWaitingForItsEvent)
{
    TraceCapture trace;
    BodyThread thread;
    // With pumping off, only the thread's own event can end the body's wait, which is what the
    // test wants to see set by requestStop.
    thread.pumpMessages = false;
    IdleEvent idle(thread);
    HandleSentry inBody(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HandleSentry traced(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool woken = false;
    thread.body = [&](BodyThread& self) {
        SetEvent(inBody.get());
        // True only if the wait ended on the event rather than the 30-second limit and the state
        // at that moment was StopRequested.
        woken = self.waitForEvent(30000, false) && self.isStopRequested();
        // The trace drops a record that one thread raises while another's is being written: the
        // thread's own closing record waits until requestStop has written its last line.
        WaitForSingleObject(traced.get(), 30000);
    };
    ASSERT_TRUE(thread.start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(inBody.get(), 30000));
    thread.requestStop();
    // Set only after requestStop has returned, so its two trace lines are written before the body
    // ends and the worker writes its own records.
    SetEvent(traced.get());
    ASSERT_TRUE(idle.wait());
    EXPECT_TRUE(woken);
    EXPECT_TRUE(trace.containsLine(L"Thread::requestStop: (" + thread.name() + L") >>"));
    EXPECT_TRUE(trace.containsLine(L"Thread::requestStop: (" + thread.name() + L") <<"));
}

// On an idle thread, requestStop still returns true but leaves the state alone and writes no trace
// at all.
TEST(Thread, RequestStopOnAnIdleThreadChangesNothing)
{
    TraceCapture trace;
    BodyThread thread;
    EXPECT_TRUE(thread.requestStop());
    EXPECT_TRUE(thread.isIdle());
    EXPECT_FALSE(trace.containsText(L"Thread::requestStop"));
}

// A Tessel::Error puts its message in the trace line, followed by a period. Any other thrown
// value, here an int, gives the unknown-exception line. Either way the thread ends Idle and can be
// started again.
TEST(Thread, AThrowingBodyEndsIdleWithItsTraceLine)
{
    TraceCapture trace;
    BodyThread thread;
    thread.setName(L"Thrower");
    IdleEvent idle(thread);
    thread.body = [](BodyThread&) { throw Tessel::Error(L"The disk is on fire"); };
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(idle.wait());
    EXPECT_TRUE(thread.isIdle());
    EXPECT_TRUE(trace.containsLine(
        L"Thread::runInternal: [Thrower] Execution terminated by an exception: The disk is on fire."));

    thread.body = [](BodyThread&) { throw 42; };
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(idle.wait());
    EXPECT_TRUE(thread.isIdle());
    EXPECT_TRUE(
        trace.containsLine(L"Thread::runInternal: [Thrower] Execution terminated by an unknown exception."));
}

// waitUntilDone called on the worker itself would wait for its own end; it returns false at once
// and traces instead.
TEST(Thread, WaitingFromTheThreadItselfIsRefused)
{
    TraceCapture trace;
    BodyThread thread;
    thread.setName(L"Self");
    IdleEvent idle(thread);
    bool result = true;
    thread.body = [&](BodyThread& self) { result = self.waitUntilDone(1000, false); };
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(idle.wait());
    EXPECT_FALSE(result);
    EXPECT_TRUE(trace.containsLine(L"Thread::waitUntilDone: (Self) Called from the internal thread!"));
}

// The registry count and a named mutex per process exist only while some Thread object exists.
// Both are gone once the last object has deleted itself.
TEST(Thread, AutoDestructingThreadDeletesItselfAndTheRegistryFollowsTheObjects)
{
    TraceCapture trace;
    const std::wstring mutexName =
        Tessel::FormatString(L"Thread::AllThreadsMutex @ PID %d", GetCurrentProcessId());
    ASSERT_EQ(0u, RegisteredThreadCount());
    EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str()));

    // Static, because the local class Doomed cannot refer to the test's automatic variables from
    // its destructor.
    static bool destroyed;
    static HANDLE worker; // the thread that runs (and deletes) the object, for waiting on its end
    destroyed = false;
    worker = nullptr;
    struct Doomed : BodyThread {
        ~Doomed() override { destroyed = true; }
    };
    auto* thread = new Doomed;
    thread->setName(L"Doomed");
    thread->autoDestruct = true;
    HandleSentry arrived(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE arrivedEvent = arrived.get();
    thread->before = [arrivedEvent](BodyThread&) {
        // The test's own handle to the worker thread, opened there, stays valid after the object
        // and its handle are deleted.
        worker = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
        SetEvent(arrivedEvent);
    };
    EXPECT_EQ(1u, RegisteredThreadCount());
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
    EXPECT_NE(nullptr, mutex);
    if (mutex)
        CloseHandle(mutex);

    ASSERT_TRUE(thread->start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(arrived.get(), 30000));
    ASSERT_NE(nullptr, worker);
    HandleSentry workerSentry(worker);
    // The object is deleted on its thread, before that thread ends.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, 30000));
    EXPECT_TRUE(destroyed);
    // Counted once the thread has ended, so the self-deletion has already unregistered the object
    // and released the mutex.
    EXPECT_EQ(0u, RegisteredThreadCount());
    EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str()));
    EXPECT_TRUE(trace.containsLine(L"Thread::runInternal: [Doomed] Auto-destructing thread."));
}

namespace {
// Returns 7, a code that GetExitCodeThread can tell apart from a default 0.
unsigned ReturnSeven(void*)
{
    return 7;
}

// Ends once the event it is given is set.
unsigned WaitForTheEvent(void* event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 7;
}

// Shared with Tick, which runs on the thread that set the timer, and only when that thread
// dispatches messages.
int g_ticks = 0;
HANDLE g_secondTick = nullptr;
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (++g_ticks == 2)
        SetEvent(g_secondTick);
}
} // namespace

// The thread object deletes itself when it ends, but the WaitableThread keeps its own handle,
// which stays valid and readable afterwards.
TEST(WorkerThreadPattern, HandleOutlivesTheSelfDeletingThreadObject)
{
    WaitableThread waitable;
    ASSERT_TRUE(
        StartWaitableThread(&ReturnSeven, nullptr, THREAD_PRIORITY_NORMAL, L"test: [%s]\n", waitable));
    // Signalled once the thread has ended, which is after its object deleted itself and closed its handle.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waitable.handle(), 30000));
    ASSERT_TRUE(IsValidHandle(waitable.handle()));
    EXPECT_TRUE(WaitForObject(waitable.handle(), 0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(waitable.handle(), &code));
    EXPECT_EQ(7u, code);
}

TEST(WorkerThreadPattern, TheWaitKeepsDispatchingTheCallersMessages)
{
    // The worker ends only after the caller's timer ticked twice, and that timer ticks only while the
    // caller's wait dispatches its messages: a wait that does not ends with WAIT_TIMEOUT.
    HandleSentry secondTick(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_secondTick = secondTick.get();
    g_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, Tick);
    WaitableThread waitable;
    ASSERT_TRUE(StartWaitableThread(&WaitForTheEvent, secondTick.get(), THREAD_PRIORITY_ABOVE_NORMAL,
                                    L"test: [%s]\n", waitable));
    HANDLE handles[] = {waitable.handle()};
    EXPECT_EQ(0, WaitForObjects(handles, 1, true, 30000, 250));
    KillTimer(nullptr, timer);
    EXPECT_GE(g_ticks, 2);
    SetEvent(secondTick.get()); // lets the worker end should the wait have failed
    WaitForSingleObject(waitable.handle(), 30000);
    g_secondTick = nullptr;
}

namespace {

// In order: the priority, the trace format for a failed DuplicateHandle, the report text and trace
// format for an exception from the work, and the message given to errors rebuilt from anything
// other than a Tessel::Error.
const WorkerLaunch TestWorker = {
    THREAD_PRIORITY_NORMAL,
    L"test: DuplicateHandle failed: [%s]\n",
    {L"Test worker exception!", L"test: worker failed: [%s].\n"},
    L"The worker failed",
};

// Set by the test before the timer starts and cleared after it is killed, so CancelOnTick never
// signals a stale handle.
HANDLE g_cancelOnTick = nullptr;
void CALLBACK CancelOnTick(HWND, UINT, UINT_PTR, DWORD)
{
    SetEvent(g_cancelOnTick);
}

// Sets its event when the last owner lets go of it.
class SetOnRelease {
public:
    explicit SetOnRelease(HANDLE event) : _event(event) {}
    SetOnRelease(const SetOnRelease&) = delete;
    SetOnRelease& operator=(const SetOnRelease&) = delete;
    // Copying is deleted, so the event is set exactly once, when the last shared_ptr owner lets
    // go.
    ~SetOnRelease() { SetEvent(_event); }

private:
    HANDLE _event;
};

} // namespace

TEST(RunOnWorkerAndWait, BringsBackTheValueTheWorkReturnedOnItsOwnThread)
{
    TraceCapture trace;
    auto outcome =
        RunOnWorkerAndWait(TestWorker, [] { return std::make_unique<DWORD>(GetCurrentThreadId()); });
    // value holds what the work returned; here that is the worker's thread id, which must differ
    // from the caller's.
    ASSERT_EQ(WorkerWait::Finished, outcome.wait);
    ASSERT_TRUE(outcome.value && *outcome.value);
    EXPECT_NE(GetCurrentThreadId(), **outcome.value);
    // The worker may well end before the wait begins: the handle waited on is still a valid one.
    EXPECT_FALSE(trace.containsText(L"passed to WaitForObject!"));

    // A work that returns nothing still reports Finished, and it runs exactly once.
    int runs = 0;
    EXPECT_EQ(WorkerWait::Finished, RunOnWorkerAndWait(TestWorker, [&runs] { ++runs; }).wait);
    EXPECT_EQ(1, runs);
}

TEST(RunOnWorkerAndWait, WhatTheWorkThrowsIsReportedThereAndComesBackAsAnError)
{
    struct Case {
        const char* name;
        std::function<void()> work;
        const wchar_t* message;
        int32_t code;
        bool timeout; // comes back as the TimeoutError it was
        const wchar_t* errorTraceLine;
    };
    // A TimeoutError comes back with its type, message and code 1460 kept, and is traced with the
    // launch's format: "Too late" gives "test: worker failed: [Too late].". Every other exception
    // becomes a plain Tessel::Error with the launch's message and code 0, and writes no trace
    // line.
    const Case cases[] = {
        {"Tessel::Error", [] { throw Tessel::TimeoutError(L"Too late", false, 1460); }, L"Too late", 1460,
         true, L"test: worker failed: [Too late]."},
        {"std::exception", [] { throw std::runtime_error("boom"); }, L"The worker failed", 0, false, nullptr},
        {"anything else", [] { throw 42; }, L"The worker failed", 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        try {
            RunOnWorkerAndWait(TestWorker, c.work);
            ADD_FAILURE() << "nothing was thrown";
        } catch (const Tessel::Error& error) {
            EXPECT_EQ(c.message, error.message());
            EXPECT_EQ(c.code, error.code());
            EXPECT_EQ(c.timeout, dynamic_cast<const Tessel::TimeoutError*>(&error) != nullptr);
        }
        // Every failing case shows the launch's report text, whatever was thrown.
        EXPECT_TRUE(trace.containsText(L"\"Test worker exception!\""));
        if (c.errorTraceLine)
            EXPECT_TRUE(trace.containsLine(c.errorTraceLine));
        else
            EXPECT_FALSE(trace.containsText(L"test: worker failed"));
    }
}

TEST(RunOnWorkerAndWait, KeepsDispatchingTheCallersMessagesUntilTheWorkReturns)
{
    // The work waits for the caller's second timer tick, which only a wait that dispatches ever sees.
    HandleSentry secondTick(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_secondTick = secondTick.get();
    g_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, Tick);
    HANDLE event = secondTick.get();
    // The work blocks until the second tick, so it returns WAIT_OBJECT_0 only if the caller
    // dispatched while waiting.
    auto outcome = RunOnWorkerAndWait(TestWorker, [event] { return WaitForSingleObject(event, 30000); });
    KillTimer(nullptr, timer);
    g_secondTick = nullptr;
    ASSERT_EQ(WorkerWait::Finished, outcome.wait);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), *outcome.value);
    EXPECT_GE(g_ticks, 2);
}

TEST(RunOnWorkerAndWait, CancelEndsTheWaitAtOnceAndTheWorkerKeepsWhatTheWorkOwns)
{
    HandleSentry cancel(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HandleSentry release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HandleSentry finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HandleSentry dropped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Cancelled from a timer tick: the cancellable wait dispatches too.
    g_cancelOnTick = cancel.get();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelOnTick);
    // The work captures owned by copy, so after the test resets its own copy, the worker's copy is
    // the last owner and dropped fires only when the worker lets go of the work.
    auto owned = std::make_shared<SetOnRelease>(dropped.get());
    auto outcome = RunOnWorkerAndWait(
        TestWorker,
        [owned, waitFor = release.get(), done = finished.get()] {
            const DWORD result = WaitForSingleObject(waitFor, 30000);
            SetEvent(done);
            return result;
        },
        cancel.get());
    KillTimer(nullptr, timer);
    g_cancelOnTick = nullptr;
    owned.reset();
    EXPECT_EQ(WorkerWait::Cancelled, outcome.wait);
    EXPECT_FALSE(outcome.value);
    // Cancelled while the work is still blocked on release: neither finished nor dropped may be
    // set yet.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(finished.get(), 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(dropped.get(), 0));
    SetEvent(release.get());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(finished.get(), 30000));
    // Once done, the worker lets go of the work and what it owns.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(dropped.get(), 30000));
}

TEST(RunGuarded, CatchesEverythingAndReportsOnlyWhatItIsGiven)
{
    struct Case {
        const char* name;
        WorkerFailureReport failure;
        bool throws;
        bool reported;
        bool traced;
    };
    // RunGuarded returns the exception rather than throwing it. The report text and the trace
    // format each take effect only when given, and a null pair catches the exception without
    // saying anything.
    const Case cases[] = {
        {"no failure", {L"Guarded exception!", L"guarded: [%s]\n"}, false, false, false},
        {"nothing to say", {nullptr, nullptr}, true, false, false},
        {"report only", {L"Guarded exception!", nullptr}, true, true, false},
        {"report and trace", {L"Guarded exception!", L"guarded: [%s]\n"}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        const std::exception_ptr thrown = RunGuarded(c.failure, [&c] {
            if (c.throws)
                throw Tessel::Error(L"bad");
        });
        EXPECT_EQ(c.throws, thrown != nullptr);
        if (thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const Tessel::Error& error) {
                EXPECT_EQ(L"bad", error.message());
            }
        }
        EXPECT_EQ(c.reported, trace.containsText(L"\"Guarded exception!\""));
        // The format "guarded: [%s]\n" with the message "bad" yields the line "guarded: [bad]".
        EXPECT_EQ(c.traced, trace.containsLine(L"guarded: [bad]"));
    }
}
