// Starting and stopping several managed services: stop rounds on the fake SCM (dependencies, time-outs),
// parallel starts and stops of real services in Wine's SCM, and the message pump kept going meanwhile.
#include "foundation/Trace.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestWindows.h"
#include "tests/support/TraceCapture.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceSpecification.h"
#include "windows/services/ServiceSpecificationSequencing.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Windows;
using Entries = std::vector<ServiceSpecification>;
using Controls = std::vector<std::pair<std::wstring, DWORD>>;

namespace {

// Builds a fake SCM entry that begins in SERVICE_RUNNING; dependencies holds the names of services
// it depends on, and stopDelayMs is how long a stop takes. INFINITE is used below for a service
// that never finishes stopping by itself.
FakeServiceApi::ServiceModel Running(std::vector<std::wstring> dependencies = {}, DWORD stopDelayMs = 0)
{
    FakeServiceApi::ServiceModel model;
    model.state = SERVICE_RUNNING;
    model.dependencies = std::move(dependencies);
    model.stopDelayMs = stopDelayMs;
    return model;
}

// Gives each entry a second string made of the name plus " service"; the empty default machine
// matches the services that the tests add to the fake under L"".
ServiceSpecification Entry(const wchar_t* name, const wchar_t* machine = L"")
{
    return ServiceSpecification(name, std::wstring(name) + L" service", machine);
}

// Returns the index of the first control sent to name, or controls.size() when none was. A service
// that was never stopped therefore fails any "before position N" check, e.g. position 3 in a list
// of three controls.
size_t PositionOf(const Controls& controls, const std::wstring& name)
{
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].first == name)
            return i;
    }
    return controls.size();
}

// rfind with position 0 only matches at the start of a line, so this counts the lines that begin
// with start, which lets a test demand exactly one such line.
int CountLinesStartingWith(const TraceCapture& trace, const std::wstring& start)
{
    int count = 0;
    for (const auto& line : trace.textLines())
        count += line.rfind(start, 0) == 0;
    return count;
}

} // namespace

TEST(StopRounds, WorkedExampleStopsDependentsFirstInThreeRounds)
{
    FakeServiceApi scm;
    scm.addService(L"", L"A", Running({L"B"}, 300));
    scm.addService(L"", L"B", Running({L"X"}, 300));
    scm.addService(L"", L"C", Running({}, 300));
    scm.addService(L"", L"X", Running()); // not managed
    TraceCapture trace;
    // A runs and depends on B, so B may only be stopped once A has stopped. A and C have no
    // running managed dependent and go first in either order, which is why only the last control
    // is checked by position. X is not in the list and keeps running.
    ServiceSpecification::stop({Entry(L"A"), Entry(L"B"), Entry(L"C")}, 10000);

    for (const wchar_t* name : {L"A", L"B", L"C"})
        EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), scm.state(L"", name)) << name;
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"X"));
    Controls controls = scm.controls();
    ASSERT_EQ(3u, controls.size()); // one stop each: the SCM never refused one for a running dependent
    EXPECT_EQ(L"B", controls[2].first);
    EXPECT_LT(PositionOf(controls, L"A"), 2u);
    EXPECT_LT(PositionOf(controls, L"C"), 2u);
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::stop: All [3] services stopped."));
    // Round 1 connects once for the whole stop; each stop thread has its own connection.
    EXPECT_EQ(1 + 3, scm.calls("OpenSCManagerW"));
    // Every handle opened by the round and by the stop threads has been closed by the time stop
    // returns.
    EXPECT_EQ(0, scm.openHandles());
}

TEST(StopRounds, AStoppedServiceDependingOnARunningOneDoesNotHoldItBack)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel stoppedDependent;
    stoppedDependent.dependencies = {L"Base"};
    scm.addService(L"", L"Top", stoppedDependent);
    scm.addService(L"", L"Base", Running());
    // Top keeps the model's default state and is not running, so its dependency on Base is ignored
    // and the only control sent is Base's stop.
    ServiceSpecification::stop({Entry(L"Top"), Entry(L"Base")}, 10000);
    EXPECT_EQ((Controls{{L"Base", SERVICE_CONTROL_STOP}}), scm.controls());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), scm.state(L"", L"Base"));
}

TEST(StopRounds, DependenciesCountOnTheSameComputerOnly)
{
    FakeServiceApi scm;
    scm.addService(L"one", L"Top", Running({L"Base"}));
    scm.addService(L"two", L"Base", Running());
    // Base on "two" is not what Top on "one" depends on: both go in round 1.
    ServiceSpecification::stop({Entry(L"Top", L"one"), Entry(L"Base", L"two")}, 10000);
    // Both services got a stop control; neither was held back by a dependency on a service on
    // another computer.
    EXPECT_EQ(2u, scm.controls().size());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), scm.state(L"two", L"Base"));
}

TEST(StopRounds, MutualDependencyFailsAtOnce)
{
    FakeServiceApi scm;
    // Each depends on the other, so neither qualifies for a round; stop throws a non-fatal error
    // before sending a single control.
    scm.addService(L"", L"Ping", Running({L"Pong"}));
    scm.addService(L"", L"Pong", Running({L"Ping"}));
    TraceCapture trace;
    Tessel::Error error = ThrownError([] {
        ServiceSpecification::stop({Entry(L"Ping"), Entry(L"Pong")}, 10000);
    });
    EXPECT_EQ(L"Unable to stop services - potential circular dependencies", error.message());
    EXPECT_FALSE(error.fatal());
    EXPECT_TRUE(trace.containsText(L"\"No non-dependent services - circular?\""));
    EXPECT_TRUE(scm.controls().empty());
}

TEST(StopRounds, AServiceThatDoesNotStopInTimeFailsTheNextRound)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Stuck", Running({}, INFINITE));
    scm.addService(L"", L"Quick", Running());
    TraceCapture trace;
    Tessel::Error error = ThrownError([] {
        // The 1500 ms budget runs out while Stuck is still stopping: the wait times out, Quick
        // still ends stopped, and Stuck is named as the service that could not be stopped.
        ServiceSpecification::stop({Entry(L"Quick"), Entry(L"Stuck")}, 1500);
    });
    EXPECT_EQ(L"Unable to stop at least one service", error.message());
    EXPECT_TRUE(trace.containsText(L"\"Windows::WaitForObjects() timeout!\""));
    EXPECT_TRUE(trace.containsLine(L"stopRunningServices: Unable to stop service [Stuck/]."));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), scm.state(L"", L"Quick"));
    scm.setState(L"", L"Stuck", SERVICE_STOPPED); // lets its stop thread end
}

TEST(StopRounds, TheSameServicesAsLastRoundFail)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Base", Running());
    scm.addService(L"", L"Unmanaged", Running({L"Base"})); // the SCM refuses to stop Base
    TraceCapture trace;
    // The one control sent to Base is refused. The next round would try the same set again, so
    // stop gives up with an error instead of repeating it.
    Tessel::Error error = ThrownError([] { ServiceSpecification::stop({Entry(L"Base")}, 5000); });
    EXPECT_EQ(L"Unable to stop at least one service", error.message());
    EXPECT_TRUE(trace.containsText(L"\"Same services as last round!\""));
    EXPECT_EQ(1u, scm.controls().size());
}

TEST(StopRounds, EmptyListAndAllStoppedStartNoThread)
{
    FakeServiceApi scm;
    scm.addService(L"", L"A", SERVICE_STOPPED);
    scm.addService(L"", L"B", SERVICE_STOPPED);
    TraceCapture trace;
    // An empty list reports zero services stopped without connecting to the SCM; the empty start,
    // sequence and restart calls that follow make no connection either.
    ServiceSpecification::stop({}, 10000);
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::stop: All [0] services stopped."));
    EXPECT_EQ(0, scm.calls("OpenSCManagerW"));
    ServiceSpecification::start({}, nullptr, 10000, 0, true);
    ServiceSpecification::startInSequence({}, nullptr, 10000, 0);
    ServiceSpecification::restart({}, nullptr, 10000, 0, true);
    EXPECT_EQ(0, scm.calls("OpenSCManagerW"));

    // Both services are already stopped: round 1 connects once, finds nothing running, sends no
    // control and traces no stop attempt.
    ServiceSpecification::stop({Entry(L"A"), Entry(L"B")}, 10000);
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::stop: All [2] services stopped."));
    EXPECT_EQ(1, scm.calls("OpenSCManagerW"));
    EXPECT_EQ(0, scm.calls("ControlService"));
    EXPECT_FALSE(trace.containsText(L"AttemptToStop"));
}

TEST(StopRounds, TwoEntriesForOneServiceAreStoppedOnce)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Twice", Running());
    TraceCapture trace;
    // Two entries with the same name and machine but different labels count as one service: it
    // gets one control, and the total reported is 1.
    ServiceSpecification::stop({Entry(L"Twice"), ServiceSpecification(L"Twice", L"Other label", L"")}, 10000);
    EXPECT_EQ(1u, scm.controls().size());
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::stop: All [1] services stopped."));
}

TEST(ParallelStart, StillStartingAfterTheWaitCountsAsStarted)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel slow;
    slow.startDelayMs = 2500;
    scm.addService(L"", L"Slow", slow);
    TraceCapture trace;
    ServiceSpecification::start({Entry(L"Slow")}, nullptr, 500, 0, false); // one entry: still a thread
    // After the 500 ms wait the service is still start-pending, yet start treats it as started and
    // does not divert to the sequential path.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_START_PENDING), scm.state(L"", L"Slow"));
    EXPECT_TRUE(trace.containsText(L"\"Windows::WaitForObjects() timeout!\""));
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::start: [Slow] is started."));
    EXPECT_FALSE(trace.containsText(L"Diverting"));
}

TEST(ParallelStart, WithoutTheParallelFlagTwoEntriesStartOneAfterTheOther)
{
    FakeServiceApi scm;
    scm.addService(L"", L"First", SERVICE_STOPPED);
    scm.addService(L"", L"Second", SERVICE_STOPPED);
    TraceCapture trace;
    // With parallel false and two entries, start hands the list to startInSequence, whose
    // completion line is traced exactly once.
    ServiceSpecification::start({Entry(L"First"), Entry(L"Second")}, nullptr, 10000, 0, false);
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::start: Diverting to start sequentially."));
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::startInSequence with 2 service(s): Started."));
    EXPECT_EQ(1, CountLinesStartingWith(
                     trace, L"ServiceSpecification::startInSequence with 2 service(s): Completed."));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"First"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Second"));
}

namespace {
// The value the next reading of SteppingClock returns; each reading then adds g_clockStep seconds
// to it.
time_t g_clock = 0;
time_t g_clockStep = 0;
// Every reading is `g_clockStep` seconds after the one before.
time_t SteppingClock(time_t* out)
{
    time_t now = g_clock;
    g_clock += g_clockStep;
    if (out)
        *out = now;
    return now;
}

// Installs SteppingClock for restart, starting at 1000000 s with the given step, and puts the
// previous clock back when it goes out of scope. The scoped block below therefore limits the first
// override to the first restart.
struct ClockOverride {
    ClockOverride(time_t step)
    {
        g_clock = 1000000;
        g_clockStep = step;
        previous = SetRestartClock(&SteppingClock);
    }
    ~ClockOverride() { SetRestartClock(previous); }
    WallClock previous;
};
} // namespace

TEST(Restart, TheStartGetsWhatTheStopLeftOfTheBudget)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Svc", Running());
    TraceCapture trace;
    {
        // With 20 s between readings the stop counts as 20000 ms, which leaves 60000 - 20000 =
        // 40000 ms of the budget for the start.
        ClockOverride stopTakes20s(20);
        ServiceSpecification::restart({Entry(L"Svc")}, nullptr, 60000, 0, true);
    }
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::restart: The stop took [20000] ms; starting with "
                                   L"a maximum wait of [40000] ms."));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Svc"));

    scm.setState(L"", L"Svc", SERVICE_RUNNING);
    // At 70 s per reading the stop alone takes 70000 ms, more than the 60000 ms budget, so restart
    // throws and the service stays stopped.
    ClockOverride stopTakes70s(70);
    Tessel::Error error =
        ThrownError([] { ServiceSpecification::restart({Entry(L"Svc")}, nullptr, 60000, 0, true); });
    EXPECT_EQ(L"Unable to restart services", error.message());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), scm.state(L"", L"Svc"));
}

TEST(ThreadProcedures, NoContextIsReported)
{
    TraceCapture trace;
    // With no context, each thread procedure returns (unsigned)-1 and reports the missing service
    // name once, which gives the two report lines.
    EXPECT_EQ(static_cast<unsigned>(-1), StartServiceThreadProc(nullptr));
    EXPECT_EQ(static_cast<unsigned>(-1), StopServiceThreadProc(nullptr));
    EXPECT_EQ(2, CountLinesStartingWith(trace, L"\t[ Expression = \"No service name!\" ]"));
}

// ---- Real services in Wine's SCM ---------------------------------------------------------------

namespace {
// Makes local-computer specifications (empty machine) from the test services' names and display
// names.
Entries EntriesOf(const std::vector<const TestService*>& services)
{
    Entries entries;
    for (const TestService* service : services)
        entries.emplace_back(service->name(), service->displayName(), L"");
    return entries;
}
} // namespace

TEST(RealServices, SeveralStartInParallelAndAreChecked)
{
    // a and b get start delays of 600 and 300 ms. After one parallel start with a 15 s budget, all
    // three services must be running and each must be traced as started.
    TestService a(L"--start-delay=600"), b(L"--start-delay=300"), c;
    TraceCapture trace;
    ServiceSpecification::start(EntriesOf({&a, &b, &c}), nullptr, 15000, 0, true);
    for (const TestService* service : {&a, &b, &c}) {
        EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), service->state()) << service->name().c_str();
        EXPECT_TRUE(
            trace.containsLine(L"ServiceSpecification::start: [" + service->name() + L"] is started."));
    }
}

TEST(RealServices, SeveralStop)
{
    TestService a(L"--stop-delay=500"), b, c(L"--stop-delay=200");
    for (const TestService* service : {&a, &b, &c}) {
        ASSERT_TRUE(service->runDirectly(5000));
    }
    TraceCapture trace;
    ServiceSpecification::stop(EntriesOf({&a, &b, &c}), 15000);
    for (const TestService* service : {&a, &b, &c})
        EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), service->state()) << service->name().c_str();
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::stop: All [3] services stopped."));
}

TEST(RealServices, OneThatRefusesToStartFailsTheStart)
{
    TestService good, refusing(L"--refuse=1064");
    TraceCapture trace;
    Tessel::Error error = ThrownError([&] {
        // One service refusing to start makes the whole start throw, but the other service is
        // still started.
        ServiceSpecification::start(EntriesOf({&good, &refusing}), nullptr, 15000, 0, true);
    });
    EXPECT_EQ(L"Unable to start at least one service", error.message());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), good.state());
    EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::start: Unable to start service [" +
                                   refusing.name() + L"]."));
}

namespace {
bool g_inOperation = false;
int g_handledDuringOperation = 0;
// Counts WM_APP only while g_inOperation is set, so only messages dispatched during a start or a
// stop are counted.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP && g_inOperation)
        ++g_handledDuringOperation;
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

TEST(RealServices, TheCallingThreadKeepsDispatchingItsMessagesWhileItWaits)
{
    // A message-only window, so the posted WM_APP messages arrive on this thread's queue.
    HWND window = CreateTestWindow(L"VantrelSequencingTestWindow", RecordingProc, 0, HWND_MESSAGE);
    ASSERT_NE(nullptr, window);

    TestService service(L"--start-delay=500 --stop-delay=500");
    g_handledDuringOperation = 0;
    // The message is posted before the start and counted only during it. The count going from 0 to
    // 1, and to 2 after the stop, shows that each wait dispatched this thread's queued messages.
    PostMessageW(window, WM_APP, 0, 0);
    g_inOperation = true;
    ServiceSpecification::start(EntriesOf({&service}), nullptr, 15000, 0, true);
    g_inOperation = false;
    EXPECT_EQ(1, g_handledDuringOperation);

    PostMessageW(window, WM_APP, 0, 0);
    g_inOperation = true;
    ServiceSpecification::stop(EntriesOf({&service}), 15000);
    g_inOperation = false;
    EXPECT_EQ(2, g_handledDuringOperation);
    DestroyWindow(window);
}
