// Service connections, configuration and control on the fake SCM: the cases Wine's SCM cannot produce
// (unreachable computers, dependencies, configuration levels 2/3/8, exact calls and access rights).
#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceEnumeration.h"
#include "windows/services/ServiceSpecification.h"

#include <gtest/gtest.h>
#include <thread>

using namespace Windows;
using Opens = std::vector<std::pair<std::wstring, DWORD>>;

// One map keeps one connection per computer key. B on "box" gets A's handle even though it asks
// for other access, so the first access stands. The local specification reaches the fake recorded
// as "(null)", and "localhost" is a separate key, which gives three connections.
TEST(GetSCManager, OneConnectionPerComputerPerMap)
{
    FakeServiceApi scm;
    TraceCapture trace;
    {
        SCHandleMap map;
        ServiceSpecification a(L"A", L"", L"box"), b(L"B", L"", L"box"), local(L"C", L""),
            named(L"D", L"", L"localhost");
        SC_HANDLE first = ServiceSpecification::getSCManager(a, map, GENERIC_READ);
        EXPECT_EQ(first,
                  ServiceSpecification::getSCManager(b, map, SC_MANAGER_ALL_ACCESS)); // first access stands
        SC_HANDLE l = ServiceSpecification::getSCManager(local, map, GENERIC_READ);
        SC_HANDLE n = ServiceSpecification::getSCManager(named, map, GENERIC_READ);
        EXPECT_NE(l, n);
        EXPECT_EQ(3u, map.size());
        EXPECT_EQ((Opens{{L"box", GENERIC_READ}, {L"(null)", GENERIC_READ}, {L"localhost", GENERIC_READ}}),
                  scm.scmOpens());
        EXPECT_EQ(3, scm.openHandles());
    }
    // Destroying the map closes all three connections.
    EXPECT_EQ(0, scm.openHandles());
    int boxLines = 0, localhostLines = 0;
    for (const auto& line : trace.textLines()) {
        // rfind from position 0 is a prefix test; the elapsed time that follows varies.
        boxLines += line.rfind(L"Opening SCM [box]: Completed. Elapsed time: ", 0) == 0;
        localhostLines += line.rfind(L"Opening SCM [localhost]: Completed. Elapsed time: ", 0) == 0;
    }
    EXPECT_EQ(1, boxLines);
    EXPECT_EQ(2, localhostLines); // "" is labelled localhost too, and is a key of its own
}

// A failed connection is not stored in the map, so each of the two attempts on "far" calls
// OpenSCManagerW again: one call for "near" plus two for "far" makes three, and only the
// connection to "near" is closed.
TEST(GetSCManager, AFailedConnectionIsNotKeptAndIsTriedAgain)
{
    FakeServiceApi scm;
    scm.setUnreachable(L"far", 100);
    TraceCapture trace;
    {
        SCHandleMap map;
        ServiceSpecification::getSCManager(ServiceSpecification(L"A", L"", L"near"), map, GENERIC_READ);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Tessel::Error error = ThrownError([&] {
                ServiceSpecification::getSCManager(ServiceSpecification(L"B", L"", L"far"), map,
                                                   GENERIC_READ);
            });
            EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, error.code());
            EXPECT_EQ(GetErrorMessage(RPC_S_SERVER_UNAVAILABLE), error.message());
            EXPECT_TRUE(error.fatal());
        }
        EXPECT_EQ(1u, map.size());
        EXPECT_EQ(3, scm.calls("OpenSCManagerW"));
    }
    EXPECT_EQ(1, scm.calls("CloseServiceHandle")); // only the connection that succeeded
    EXPECT_EQ(0, scm.openHandles());
    EXPECT_TRUE(trace.containsText(L"\"OpenSCManager() failed!\""));
    // A timing line is traced even for the connection that failed.
    EXPECT_TRUE(trace.containsText(L"Opening SCM [far]: Completed. Elapsed time: "));
}

// In the failure trace, an empty computer name reads as (localhost) and a null database as
// (default).
TEST(ServiceManager, AFailedConnectionIsTracedWithLocalhostAndDefault)
{
    FakeServiceApi scm;
    scm.setUnreachable(L"", 0);
    scm.setUnreachable(L"far", 0);
    TraceCapture trace;
    const std::wstring text = GetErrorMessage(RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE,
              ThrownError([] { ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE); }).code());
    EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, ThrownError([] {
                                            ServiceManager manager(L"far", L"ServicesActive",
                                                                   SC_MANAGER_ENUMERATE_SERVICE);
                                        }).code());
    EXPECT_TRUE(trace.containsLine(L"OpenSCManager failed for [(localhost)/(default)]: [" + text + L"]."));
    EXPECT_TRUE(trace.containsLine(L"OpenSCManager failed for [far/ServicesActive]: [" + text + L"]."));
    EXPECT_EQ((Opens{{L"(null)", SC_MANAGER_ENUMERATE_SERVICE}, {L"far", SC_MANAGER_ENUMERATE_SERVICE}}),
              scm.scmOpens());
}

// Each by-name operation opens the SCM for enumeration only and the service with its own exact
// mask, which is compared against the fake's record of the last open.
TEST(ServiceAccess, EachOperationAsksForTheRightsOfItsCaller)
{
    FakeServiceApi scm;
    scm.addService(L"box", L"Svc", SERVICE_STOPPED);
    constexpr DWORD Enumerate = SC_MANAGER_ENUMERATE_SERVICE;
    struct Case {
        const char* operation;
        std::function<void()> call;
        DWORD scmAccess;
        DWORD serviceAccess;
    } cases[] = {
        {"startServiceByName", [] { Service::startServiceByName(L"Svc", L"box", nullptr, 2000); }, Enumerate,
         0x0015},
        {"serviceStateByName", [] { Service::serviceStateByName(L"Svc", L"box"); }, Enumerate, 0x0005},
        {"serviceStatusByName",
         [] {
             SERVICE_STATUS status;
             Service::serviceStatusByName(L"Svc", L"box", status);
         },
         Enumerate, 0x0005},
        {"stopServiceByName", [] { Service::stopServiceByName(L"Svc", L"box", true, 3000); }, Enumerate,
         0x0025},
        {"isServiceInstalled", [] { isServiceInstalled(L"Svc", L"box"); }, Enumerate, 0x0001},
    };
    for (const Case& c : cases) {
        // Counting before the call lets each case check that it added exactly one SCM open and one
        // service open.
        size_t scmBefore = scm.scmOpens().size(), serviceBefore = scm.serviceOpens().size();
        c.call();
        Opens scmOpens = scm.scmOpens(), serviceOpens = scm.serviceOpens();
        ASSERT_EQ(scmBefore + 1, scmOpens.size()) << c.operation;
        ASSERT_EQ(serviceBefore + 1, serviceOpens.size()) << c.operation;
        EXPECT_EQ(c.scmAccess, scmOpens.back().second) << c.operation;
        EXPECT_EQ(c.serviceAccess, serviceOpens.back().second) << c.operation;
    }
    // Every operation closes both handles it opened.
    EXPECT_EQ(0, scm.openHandles());
}

// A 300 ms start delay followed by a stop with ERROR_SERVICE_LOGON_FAILED must give the "stopped
// immediately" message. The exit code appears only in the trace, and the generic start-failure
// report is absent.
TEST(ServiceStartOnFake, StoppedImmediatelyIsToldBeforeTheExitCode)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel failing;
    failing.startDelayMs = 300;
    failing.exitCodeOnStart = ERROR_SERVICE_LOGON_FAILED;
    scm.addService(L"", L"Failing", failing);
    TraceCapture trace;
    Tessel::Error error = ThrownError([] { Service::startServiceByName(L"Failing", L"", nullptr, 5000); });
    EXPECT_EQ(L"The service stopped immediately after it was started", error.message());
    EXPECT_TRUE(trace.containsText(Tessel::FormatString(L"Win32ExitCode=[%d]", ERROR_SERVICE_LOGON_FAILED)));
    EXPECT_FALSE(trace.containsText(L"\"Failed to start the service!\""));
}

// The INFINITE delay keeps Svc pending until the helper thread sets it running. The second start
// must wait for the first instead of failing on the SCM's answer.
TEST(ServiceStartOnFake, AlreadyRunningOnTheStartThreadCountsAsStarted)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel slow;
    slow.startDelayMs = INFINITE; // starting until the test lets it run
    scm.addService(L"", L"Svc", slow);
    {
        ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        Service first;
        first.open(manager.handle(), L"Svc", SERVICE_START | SERVICE_QUERY_STATUS, false);
        // No wait and a zero limit: the call only sets the start under way, and the scope then
        // closes both handles.
        first.start(nullptr, false, 0); // a start already under way
    }
    ASSERT_EQ(static_cast<DWORD>(SERVICE_START_PENDING), scm.state(L"", L"Svc"));
    // Once the second start has had its answer (1056), the first one completes.
    std::thread completes([&] {
        // Polls at most 6000 times at 5 ms, about 30 s, less than the 60000 ms limit. After that
        // it sets RUNNING even if the second call never came.
        for (int i = 0; i < 6000 && scm.calls("StartServiceW") < 2; ++i)
            Sleep(5);
        scm.setState(L"", L"Svc", SERVICE_RUNNING);
    });
    // An empty message stands for "nothing thrown", so the comparison below shows any thrown
    // message.
    Tessel::Error error(L"");
    try {
        Service::startServiceByName(L"Svc", L"", nullptr, 60000);
    } catch (const Tessel::Error& thrown) {
        error = thrown;
    }
    // Joined before the checks, so the state change has happened and the thread ends before the
    // fake is destroyed.
    completes.join();
    EXPECT_EQ(L"", error.message()); // waited for the start under way instead of failing on 1056
    EXPECT_EQ(2, scm.calls("StartServiceW"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Svc"));
}

// A start error from StartServiceW is passed on with its code and system text, after the quoted
// StartService report.
TEST(ServiceStartOnFake, RefusedByTheScmGivesTheSystemText)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel disabled;
    disabled.startError = ERROR_SERVICE_DISABLED;
    scm.addService(L"", L"Off", disabled);
    TraceCapture trace;
    Tessel::Error error = ThrownError([] { Service::startServiceByName(L"Off", L"", nullptr, 5000); });
    EXPECT_EQ(ERROR_SERVICE_DISABLED, error.code());
    EXPECT_EQ(GetErrorMessage(ERROR_SERVICE_DISABLED), error.message());
    EXPECT_TRUE(trace.containsText(L"\"StartService() failed!\""));
}

// Top depends on Base, so the SCM refuses to stop Base while Top runs. Stopping Top first and then
// Base succeeds.
TEST(ServiceStopOnFake, RunningDependentsMakeTheScmRefuse)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel dependent;
    dependent.state = SERVICE_RUNNING;
    dependent.dependencies = {L"Base"};
    scm.addService(L"", L"Top", dependent);
    scm.addService(L"", L"Base", SERVICE_RUNNING);
    Tessel::Error refused = ThrownError([] { Service::stopServiceByName(L"Base", L"", true, 3000); });
    EXPECT_EQ(ERROR_DEPENDENT_SERVICES_RUNNING, refused.code());
    EXPECT_EQ(GetErrorMessage(ERROR_DEPENDENT_SERVICES_RUNNING), refused.message());
    // A single stop leaves the dependents alone (only All Services orders stops by dependency).
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Top"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Base"));
    // Exactly one control was sent: the refused stop to Base.
    EXPECT_EQ((std::vector<std::pair<std::wstring, DWORD>>{{L"Base", SERVICE_CONTROL_STOP}}), scm.controls());
    EXPECT_TRUE(Service::stopServiceByName(L"Top", L"", true, 3000));
    EXPECT_TRUE(Service::stopServiceByName(L"Base", L"", true, 3000));
}

// After die, the status is STOPPED with ERROR_PROCESS_ABORTED. Stop returns false without sending
// a control, and a new start makes a second StartServiceW call that ends RUNNING.
TEST(ServiceStatusOnFake, AServiceThatDiedIsTreatedAsStoppedAndCanStartAgain)
{
    // Windows' SCM reports a service whose process died as STOPPED with an exit code (Wine's keeps it
    // RUNNING): the program must then neither send it a stop nor refuse to start it.
    FakeServiceApi scm;
    scm.addService(L"", L"Fragile", SERVICE_STOPPED);
    Service::startServiceByName(L"Fragile", L"", nullptr, 5000);
    scm.die(L"", L"Fragile", ERROR_PROCESS_ABORTED);

    SERVICE_STATUS status{};
    Service::serviceStatusByName(L"Fragile", L"", status);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROCESS_ABORTED), status.dwWin32ExitCode);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), Service::serviceStateByName(L"Fragile", L""));

    EXPECT_FALSE(Service::stopServiceByName(L"Fragile", L"", true, 3000));
    EXPECT_TRUE(scm.controls().empty());

    Service::startServiceByName(L"Fragile", L"", nullptr, 5000);
    EXPECT_EQ(2, scm.calls("StartServiceW"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Fragile"));
    EXPECT_EQ(0, scm.openHandles());
}

// Dependencies come back sorted by code unit, so upper-case names precede lower-case ones. The
// multi-string ends each name with a null and adds two more nulls: 6+5+5+5 = 21, plus 2, gives 23.
TEST(ServiceConfig, EveryLevelIsReadIntoTheSnapshot)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    model.displayName = L"Full Service";
    model.startType = SERVICE_AUTO_START;
    model.dependencies = {L"zeta", L"Alpha", L"beta", L"Zulu"};
    model.description = L"Does everything";
    model.resetPeriod = 86400;
    model.rebootMessage = L"Rebooting";
    model.command = L"notify.exe";
    model.failureActions = {{SC_ACTION_RESTART, 60000}, {SC_ACTION_REBOOT, 120000}};
    model.delayedAutoStart = true;
    FakeServiceApi::Trigger trigger;
    trigger.type = 1;
    trigger.action = 1;
    trigger.hasSubtype = true;
    trigger.subtype = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    trigger.dataItems = {{2, {'a', 0, 'b', 0}}};
    model.triggers = {trigger};
    scm.addService(L"", L"Full", model);

    ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    service.open(manager.handle(), L"Full", GENERIC_READ, true);
    EXPECT_EQ(L"Full", service.name);
    EXPECT_EQ(L"Full Service", service.displayName);
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Zulu", L"beta", L"zeta"}), service.dependencies);
    EXPECT_EQ(std::wstring(L"Alpha\0Zulu\0beta\0zeta\0\0\0", 23), service.dependenciesAsMultiString());
    EXPECT_EQ(L"Does everything", service.description);
    EXPECT_EQ(86400u, service.failureActions.resetPeriod);
    EXPECT_EQ(L"Rebooting", service.failureActions.rebootMessage);
    EXPECT_EQ(L"notify.exe", service.failureActions.command);
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{SC_ACTION_RESTART, 60000}, {SC_ACTION_REBOOT, 120000}}),
              service.failureActions.actions);
    EXPECT_TRUE(service.delayedAutoStart);
    ASSERT_EQ(1u, service.triggers.size());
    EXPECT_TRUE(service.triggers[0].hasSubtype);
    EXPECT_TRUE(IsEqualGUID(trigger.subtype, service.triggers[0].subtype));
    ASSERT_EQ(1u, service.triggers[0].dataItems.size());
    // The data item is read back with two zero bytes appended.
    EXPECT_EQ((std::vector<BYTE>{'a', 0, 'b', 0, 0, 0}), service.triggers[0].dataItems[0].data);
    // Delayed start and triggers both appear as suffixes of "Automatic".
    EXPECT_EQ(L"Automatic (Delayed Start, Trigger Start)", service.startTypeText());
    EXPECT_TRUE(service.runsAsLocalSystem());
}

// Without extended configuration, the failure-action, delayed-start and trigger levels fail with
// ERROR_INVALID_LEVEL. Each failure is traced and skipped, while the description is still read.
TEST(ServiceConfig, ExtendedLevelsThatFailAreTracedAndSkipped)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    model.startType = SERVICE_AUTO_START;
    model.extendedConfig = false;
    model.description = L"Still read";
    scm.addService(L"", L"Old", model);
    TraceCapture trace;
    ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    service.open(manager.handle(), L"Old", GENERIC_READ, true);
    EXPECT_EQ(L"Still read", service.description);
    EXPECT_TRUE(service.failureActions.empty());
    const std::wstring text = GetErrorMessage(ERROR_INVALID_LEVEL);
    for (const wchar_t* subject : {L"failure actions", L"delay-start status", L"triggers"})
        EXPECT_TRUE(
            trace.containsLine(Tessel::FormatString(L"Service::readConfig: Trouble reading the %s of service "
                                                    L"[Old]: [%s].",
                                                    subject, text.c_str())))
            << subject;
}

// When the basic configuration cannot be read, open throws with that code, closes the handle and
// leaves the name empty.
TEST(ServiceConfig, ABasicConfigurationThatCannotBeReadClosesTheService)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    model.configError = ERROR_INVALID_DATA;
    scm.addService(L"", L"Broken", model);
    ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    EXPECT_EQ(ERROR_INVALID_DATA,
              ThrownError([&] { service.open(manager.handle(), L"Broken", GENERIC_READ, true); }).code());
    EXPECT_FALSE(service.isOpen());
    EXPECT_TRUE(service.name.empty());
}

// Disabled ignores both flags. The delayed suffix appears only for automatic starts, the trigger
// suffix for any known type, and an unknown type gives "Unknown".
TEST(ServiceInfo, StartTypeText)
{
    ServiceInfo::Trigger trigger;
    struct Case {
        DWORD startType;
        bool delayed;
        bool triggered;
        const wchar_t* text;
    } cases[] = {
        {SERVICE_DISABLED, true, true, L"Disabled"},
        {SERVICE_DEMAND_START, false, true, L"Manual (Trigger Start)"},
        {SERVICE_DEMAND_START, true, false, L"Manual"},
        {SERVICE_AUTO_START, true, false, L"Automatic (Delayed Start)"},
        {SERVICE_AUTO_START, true, true, L"Automatic (Delayed Start, Trigger Start)"},
        {SERVICE_AUTO_START, false, false, L"Automatic"},
        {SERVICE_BOOT_START, false, false, L"Boot"},
        {SERVICE_SYSTEM_START, false, true, L"SystemDriver (Trigger Start)"},
        {9, false, false, L"Unknown"},
    };
    for (const Case& c : cases) {
        ServiceInfo info;
        info.startType = c.startType;
        info.delayedAutoStart = c.delayed;
        // One default trigger is enough, since only whether the list is empty matters here.
        if (c.triggered)
            info.triggers.push_back(trigger);
        EXPECT_EQ(c.text, info.startTypeText()) << c.startType << " " << c.delayed << " " << c.triggered;
    }
}

// States 0 to 7 map to names without a report. State 8 is out of range, gives "(Invalid)" and
// traces the invalid-status report, which the test checks was absent before.
TEST(ServiceInfo, StateNames)
{
    TraceCapture trace;
    const wchar_t* names[] = {L"Unknown", L"Stopped",    L"Starting", L"Stopping",
                              L"Running", L"Continuing", L"Pausing",  L"Paused"};
    for (DWORD state = 0; state < 8; ++state)
        EXPECT_STREQ(names[state], Service::StateName(state));
    EXPECT_FALSE(trace.containsText(L"Invalid service status!"));
    EXPECT_STREQ(L"(Invalid)", Service::StateName(8));
    EXPECT_TRUE(trace.containsText(L"\"Invalid service status!\""));
}
