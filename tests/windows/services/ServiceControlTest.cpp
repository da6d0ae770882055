// Service status and control against real services in Wine's SCM (the project's test service program).
#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "windows/services/Service.h"

#include <gtest/gtest.h>

using namespace Windows;

namespace {

// Each rights set adds one control right to the status and configuration queries; the
// ServiceAccess test shows that a handle opened with one set cannot perform the other set's
// control.
constexpr DWORD StartRights = SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;
constexpr DWORD StopRights = SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;
// The union of both sets plus pause/continue, so the pause and resume tests can start, stop, pause
// and resume through one handle.
constexpr DWORD AllControlRights = StartRights | StopRights | SERVICE_PAUSE_CONTINUE;

// A service opened the way the Controller opens one: its own connection, configuration read.
struct Opened {
    // The manager connection asks only for enumeration; the service handle gets its own rights
    // from open. The empty computer name is the local computer.
    Opened(const TestService& test, DWORD rights) : manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE)
    {
        // The true last argument makes open read the service configuration as well, as the
        // reopening test checks; a failed open throws out of this constructor.
        service.open(manager.handle(), test.name(), rights, true);
    }
    // Members are destroyed in reverse order, so the service handle is closed before the manager
    // connection it was opened through.
    ServiceManager manager;
    Service service;
};

// Builds the trace text that Service writes when a wait ends without reaching its target state.
// For a start refused with exit code 1064, it gives "Service::start: Failed to start the service.
// Last status: State=[1 / Stopped], Win32ExitCode=[1064]".
std::wstring LastStatusLine(const wchar_t* opening, DWORD state, const wchar_t* stateName, DWORD exitCode)
{
    return Tessel::FormatString(L"%sLast status: State=[%d / %s], Win32ExitCode=[%d]", opening, state,
                                stateName, exitCode);
}

// A start or a stop as the Controller runs it: on a service opened with its rights, from the state it
// acts on, through the pending state to the state it waits for.
struct WaitingOperation {
    // Labels each loop pass through SCOPED_TRACE, so a failure names the operation.
    const char* name;
    DWORD rights;
    bool runsFirst; // the service is started directly before the operation
    // The state the operation leaves the service in while it is under way. The no-wait test checks
    // it directly, and the timeout test puts it in the expected last-status line together with
    // pendingName.
    DWORD pending;
    const wchar_t* pendingName;
    // The state that a waiting run must end in.
    DWORD reached;
    const wchar_t* failureOpening; // how its trace line of the last status begins
    // Takes the test's wait flag and limit, so one case loop can drive both start and stop.
    void (*run)(Service& service, bool wait, DWORD maxWaitMs);
};

// Start acts on a stopped service, so runsFirst is false and the service is not run before
// opening.
const WaitingOperation Start = {
    "start",
    StartRights,
    false,
    SERVICE_START_PENDING,
    L"Starting",
    SERVICE_RUNNING,
    L"Service::start: Failed to start the service. ",
    [](Service& service, bool wait, DWORD maxWaitMs) { service.start(nullptr, wait, maxWaitMs); }};
// Stop needs a running service, so runsFirst makes Arranged run it directly before the handle is
// opened.
const WaitingOperation Stop = {
    "stop",
    StopRights,
    true,
    SERVICE_STOP_PENDING,
    L"Stopping",
    SERVICE_STOPPED,
    L"Service::stop: Failed to stop the service. ",
    [](Service& service, bool wait, DWORD maxWaitMs) { service.stop(wait, maxWaitMs); }};

// A test service in these modes, in the state the operation acts on, opened with the operation's rights.
struct Arranged {
    // Initialisers run in member order. The service exists first; runDirectly is only called,
    // because of the short-circuit, when the operation needs a running service; the handle is
    // opened last, even when ready is false, which the tests then assert.
    Arranged(const WaitingOperation& operation, const wchar_t* modes)
        : test(modes), ready(!operation.runsFirst || test.runDirectly(5000)), opened(test, operation.rights)
    {
    }
    TestService test;
    bool ready; // false when the service did not run in time
    Opened opened;
};

} // namespace

// The service is already RUNNING when start is called. Start must return at once, and the absence
// of StartServiceThread text in the trace shows that no start thread was launched.
TEST(ServiceStart, AlreadyRunningReturnsAtOnceWithoutStarting)
{
    TestService test;
    ASSERT_TRUE(test.runDirectly(5000));
    TraceCapture trace;
    Opened opened(test, StartRights);
    opened.service.start(nullptr, true, 30000);
    EXPECT_TRUE(trace.containsLine(L"Service::start: The service is already running."));
    EXPECT_FALSE(trace.containsText(L"StartServiceThread::run"));
}

TEST(ServiceStart, RefusedWithAnExitCodeSaysItStoppedImmediately)
{
    // The service refuses after a 200 ms delay with exit code 1064, so the wait sees STOPPED
    // instead of RUNNING. The error holds the plain message, and the trace quotes it with a "!"
    // and records the last status with that exit code.
    TestService test(L"--start-delay=200 --refuse=1064");
    TraceCapture trace;
    Opened opened(test, StartRights);
    Tessel::Error error = ThrownError([&] { opened.service.start(nullptr, true, 10000); });
    EXPECT_EQ(L"The service stopped immediately after it was started", error.message());
    EXPECT_TRUE(trace.containsText(L"\"The service stopped immediately after it was started!\""));
    EXPECT_TRUE(trace.containsText(
        LastStatusLine(L"Service::start: Failed to start the service. ", SERVICE_STOPPED, L"Stopped", 1064)));
}

// A fresh TestService is stopped, so stop only reports it after tracing its wait limit, and it
// throws nothing.
TEST(ServiceStop, AlreadyStoppedIsReportedAndNoError)
{
    TestService test;
    TraceCapture trace;
    Opened opened(test, StopRights);
    opened.service.stop(true, 30000);
    EXPECT_TRUE(trace.containsLine(L"Service::stop: Max wait = [30000]."));
    EXPECT_TRUE(trace.containsText(L"\"The service is already stopped\""));
}

// A 1200 ms delay is well inside the 10000 ms limit, so a waiting run must end in the reached
// state. Only start leaves a line to check, so stop's case passes nullptr.
TEST(ServiceWaits, StartAndStopWaitThroughThePendingStateUntilTheirEnd)
{
    struct Case {
        const WaitingOperation& operation;
        const wchar_t* modes;
        const wchar_t* traceLine; // a line the trace must hold, if any
    } cases[] = {
        {Start, L"--start-delay=1200", L"StartServiceThread::run: ::StartService: Started."},
        {Stop, L"--stop-delay=1200", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation.name);
        Arranged arranged(c.operation, c.modes);
        // A failed ASSERT ends the whole test, not just this case.
        ASSERT_TRUE(arranged.ready);
        TraceCapture trace;
        c.operation.run(arranged.opened.service, true, 10000);
        // The state is read through the test service itself, independently of the Service object
        // that ran the operation.
        EXPECT_EQ(c.operation.reached, arranged.test.state());
        if (c.traceLine) {
            EXPECT_TRUE(trace.containsLine(c.traceLine));
        }
    }
}

// A 1000 ms limit is shorter than the 5000 ms start delay, and --hang-stop keeps stop pending, so
// both waits run out. Each must throw a non-fatal error whose last status shows the pending state
// with exit code 0.
TEST(ServiceWaits, StillPendingAtTheLimitIsAnErrorThatSaysSo)
{
    struct Case {
        const WaitingOperation& operation;
        const wchar_t* modes; // a service that stays pending
        const wchar_t* message;
    } cases[] = {
        {Start, L"--start-delay=5000", L"The service is still starting"},
        {Stop, L"--hang-stop", L"The service is still stopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation.name);
        Arranged arranged(c.operation, c.modes);
        ASSERT_TRUE(arranged.ready);
        TraceCapture trace;
        Tessel::Error error = ThrownError([&] { c.operation.run(arranged.opened.service, true, 1000); });
        EXPECT_EQ(c.message, error.message());
        // Running out of time is not fatal, unlike a failed open or connection.
        EXPECT_FALSE(error.fatal());
        EXPECT_TRUE(trace.containsText(L"\"" + std::wstring(c.message) + L"!\""));
        EXPECT_TRUE(trace.containsText(
            LastStatusLine(c.operation.failureOpening, c.operation.pending, c.operation.pendingName, 0)));
    }
}

// With wait false the call returns during the 2000 ms delay, so the service must still be in the
// pending state right after the call.
TEST(ServiceWaits, WithoutWaitStartAndStopReturnWhileStillPending)
{
    struct Case {
        const WaitingOperation& operation;
        const wchar_t* modes;
    } cases[] = {
        {Start, L"--start-delay=2000"},
        {Stop, L"--stop-delay=2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation.name);
        Arranged arranged(c.operation, c.modes);
        ASSERT_TRUE(arranged.ready);
        c.operation.run(arranged.opened.service, false, 30000);
        EXPECT_EQ(c.operation.pending, arranged.test.state());
    }
}

// A 600 ms pause delay makes pause and resume pass through their pending states before they reach
// Paused and Running within the 10000 ms limit.
TEST(ServicePauseResume, PausesAndResumesThroughPendingStates)
{
    TestService test(L"--pausable --pause-delay=600");
    ASSERT_TRUE(test.runDirectly(5000));
    Opened opened(test, AllControlRights);
    opened.service.pause(true, 10000);
    EXPECT_TRUE(opened.service.isPaused());
    EXPECT_EQ(L"Paused", opened.service.stateName());
    opened.service.resume(true, 10000);
    EXPECT_TRUE(opened.service.isRunning());

    TraceCapture trace;
    opened.service.resume(true, 10000); // already running: a check report, no error
    // The refused resume shows up only as a failed check in the trace.
    EXPECT_TRUE(trace.containsText(L"[ Expression = false ]"));
    opened.service.pause(false, 10000);
    // Without waiting, the 600 ms delay still holds the service in PAUSE_PENDING.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_PAUSE_PENDING), test.state());
}

// Without --pausable the service does not accept pause/continue. The SCM refuses the control, and
// the error carries the system code together with that code's system text.
TEST(ServicePauseResume, AServiceThatCannotPauseIsRefusedByTheScm)
{
    TestService test;
    ASSERT_TRUE(test.runDirectly(5000));
    TraceCapture trace;
    Opened opened(test, AllControlRights);
    EXPECT_EQ(0u, opened.service.controlsAccepted() & SERVICE_ACCEPT_PAUSE_CONTINUE);
    Tessel::Error error = ThrownError([&] { opened.service.pause(true, 5000); });
    EXPECT_NE(0, error.code());
    EXPECT_EQ(GetErrorMessage(error.code()), error.message());
    EXPECT_TRUE(trace.containsText(L"\"ControlService() failed!\""));
}

// Each by-name call opens and closes its own connection and handle. The 300 ms start delay makes
// startServiceByName wait for RUNNING before the status is read.
TEST(ServiceByName, OperationsOpenWithTheirOwnRightsAndClose)
{
    TestService test(L"--start-delay=300");
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), Service::serviceStateByName(test.name(), L""));
    Service::startServiceByName(test.name(), L"", nullptr, 10000);
    SERVICE_STATUS status{};
    Service::serviceStatusByName(test.name(), L"", status);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), status.dwCurrentState);
    EXPECT_NE(0u, status.dwControlsAccepted & SERVICE_ACCEPT_STOP);
    {
        // Scoped so that this connection closes before the stops below; serviceStatus reads
        // through a manager handle it is given instead of opening its own.
        ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        SERVICE_STATUS viaMap{};
        Service::serviceStatus(manager.handle(), test.name(), viaMap);
        EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), viaMap.dwCurrentState);
    }
    EXPECT_TRUE(Service::stopServiceByName(test.name(), L"", true, 10000));
    // The service is already stopped, so the second call returns false instead of throwing.
    EXPECT_FALSE(Service::stopServiceByName(test.name(), L"", true, 10000));
    EXPECT_EQ(L"No service name",
              ThrownError([] { Service::startServiceByName(L"", L"", nullptr, 1000); }).message());
}

// Start through the stop-rights handle is denied. The start-rights handle then starts the service
// but is denied a stop control.
TEST(ServiceAccess, TheScmHoldsEachHandleToTheRightsItWasOpenedWith)
{
    TestService test;
    // The Controller's stop rights cannot start the service, its start rights cannot stop it.
    Opened forStop(test, StopRights);
    Tessel::Error error = ThrownError([&] { forStop.service.start(nullptr, true, 5000); });
    EXPECT_EQ(ERROR_ACCESS_DENIED, error.code());
    Opened forStart(test, StartRights);
    // This start succeeds and leaves the service running, so the stop control below is refused for
    // its rights alone and not for the service's state.
    forStart.service.start(nullptr, true, 5000);
    SERVICE_STATUS status{};
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              ThrownError([&] { forStart.service.control(SERVICE_CONTROL_STOP, status); }).code());
}

// A missing service gives a fatal error with the prefixed system text and a single plain trace
// line, without the quoted failure report; the Service stays closed.
TEST(ServiceOpen, AMissingServiceGivesItsMessageWithoutAFailureReport)
{
    TraceCapture trace;
    ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    const std::wstring name = std::wstring(TestService::Prefix()) + L"does_not_exist";
    Tessel::Error error = ThrownError([&] { service.open(manager.handle(), name, StartRights, true); });
    const std::wstring text = GetErrorMessage(ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(L"Unable to open the service: " + text, error.message());
    EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, error.code());
    EXPECT_TRUE(error.fatal());
    EXPECT_FALSE(service.isOpen());
    EXPECT_TRUE(trace.containsLine(L"OpenService failed for [" + name + L"]: [" + text + L"]."));
    EXPECT_FALSE(trace.containsText(L"OpenService() failed!"));
}

// Opening a second service on an open Service traces a report, closes the old handle and reopens.
// The configuration fields then hold the second service's values.
TEST(ServiceOpen, ReopeningClosesTheOldHandleFirstAndReadsTheConfiguration)
{
    TestService first, second(L"", L"Second test service");
    TraceCapture trace;
    ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    service.open(manager.handle(), first.name(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, true);
    service.open(manager.handle(), second.name(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, true);
    EXPECT_TRUE(trace.containsText(L"\"Opening a service when it is already open!\""));
    EXPECT_TRUE(
        trace.containsLine(L"ServiceHandle::open: Opening service object for [" + second.name() +
                           L"] when it is already open (possibly for another service). It will be closed "
                           L"and re-opened."));
    EXPECT_EQ(second.name(), service.name);
    EXPECT_EQ(L"Second test service", service.displayName);
    EXPECT_NE(std::wstring::npos, service.binaryPathName.find(L"VantrelTestService.exe"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), service.startType);
    EXPECT_EQ(L"Manual", service.startTypeText());
    EXPECT_TRUE(service.password.empty()); // the SCM never gives it
}

// A null handle fails the isValidHandle check and a never-opened Service fails the isOpen check.
// Each throws its own message after tracing the failed expression.
TEST(ServiceHandles, NullAndClosedHandlesAreRefused)
{
    TraceCapture trace;
    EXPECT_EQ(L"The handle is invalid", ThrownError([] { Service::currentState(nullptr); }).message());
    EXPECT_TRUE(trace.containsText(L"[ Expression = isValidHandle(handle) ]"));
    Service closed;
    EXPECT_EQ(L"The service is not open", ThrownError([&] { closed.stop(true, 1000); }).message());
    EXPECT_TRUE(trace.containsText(L"[ Expression = isOpen() ]"));
}
