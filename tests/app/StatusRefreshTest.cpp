// The status refresh of the tray menu on the fake SCM, where computers can be unreachable and every SCM call
// is counted: one connection per computer and pass, one attempt on a computer that cannot be reached, and
// the local computer always tried.
#include "app/ServiceStatusRefresh.h"

#include "app/VantrelWindow.h"
#include "foundation/GetErrorMessage.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "windows/runtime/MessagePump.h"
#include "windows/services/ServiceApi.h"

#include <gtest/gtest.h>

#include <algorithm>

using Vantrel::Window;

namespace {

// The window as the refresh sees it: its settings and services, never created.
class RefreshWindow : public Window {
public:
    void setServices(const std::vector<Vantrel::ServiceSpecification>& services)
    {
        Vantrel::Configuration configuration;
        Vantrel::ServiceGroup group;
        group.name = L"Default";
        group.services = services;
        configuration.groups().push_back(group);
        configuration.selectedGroup() = L"Default";
        setConfiguration(configuration);
        loadServices();
    }
};

Vantrel::ServiceSpecification Entry(const wchar_t* name, const wchar_t* machine = L"")
{
    return Vantrel::ServiceSpecification(name, name, machine);
}

size_t CountLines(const TraceCapture& trace, const std::wstring& start)
{
    size_t count = 0;
    for (const std::wstring& line : trace.textLines())
        count += line.rfind(start, 0) == 0;
    return count;
}

} // namespace

TEST(StatusRefresh, FiveServicesOnAnUnreachableComputerCostOneAttempt)
{
    FakeServiceApi scm;
    scm.setUnreachable(L"far", 50);
    scm.addService(L"", L"Local", SERVICE_RUNNING);
    RefreshWindow window;
    window.setServices({Entry(L"A", L"far"), Entry(L"B", L"far"), Entry(L"Local"), Entry(L"C", L"far"),
                        Entry(L"D", L"far"), Entry(L"E", L"far")});

    TraceCapture trace;
    Window::ServiceStatusMap statuses;
    Window::ServiceErrorMap errors;
    ASSERT_TRUE(window.getAllServiceStatusAsync(statuses, errors));

    EXPECT_EQ(scm.scmOpens().size(), 2u); // "far" once, the local computer once
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses.at(2).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    ASSERT_EQ(errors.size(), 5u);
    // The first one has the system's text (Wine's differs from Windows'), the others the marker text.
    EXPECT_EQ(errors.at(0), Windows::GetErrorMessage(RPC_S_SERVER_UNAVAILABLE));
    for (size_t i : {1u, 3u, 4u, 5u})
        EXPECT_EQ(errors.at(i), L"The RPC server is unavailable") << i;
    EXPECT_EQ(CountLines(trace, L"Window::getAllServiceStatus: Skipping service ["), 4u);
    EXPECT_TRUE(trace.containsLine(
        L"Window::getAllServiceStatus: Skipping service [E] on inaccessible machine [far]."));
    EXPECT_EQ(CountLines(trace, L"getAllServiceStatusAsync: Completed. Elapsed time: "), 1u);
    EXPECT_EQ(scm.openHandles(), 0); // the pass closed its connections
}

TEST(StatusRefresh, TheLocalComputerIsNeverSkippedAndNamesDifferingInCaseAreTwoComputers)
{
    FakeServiceApi scm;
    scm.setUnreachable(L"", 0);
    scm.setUnreachable(L"far", 0);
    scm.setUnreachable(L"FAR", 0);
    RefreshWindow window;
    window.setServices({Entry(L"A"), Entry(L"B"), Entry(L"C"), Entry(L"D", L"far"), Entry(L"E", L"FAR"),
                        Entry(L"F", L"far")});
    Window::ServiceStatusMap statuses;
    Window::ServiceErrorMap errors;
    window.getAllServiceStatus(statuses, errors);

    // Computers are read side by side: the order of their attempts is not fixed.
    std::vector<std::wstring> opened;
    for (const auto& open : scm.scmOpens())
        opened.push_back(open.first);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"(null)", L"(null)", L"(null)", L"FAR", L"far"}));
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(errors.size(), 6u);
}

TEST(StatusRefresh, ServicesOfOneReachableComputerShareAConnectionAndAMissingOneStaysAlone)
{
    FakeServiceApi scm;
    scm.addService(L"near", L"A", SERVICE_RUNNING);
    scm.addService(L"near", L"C", SERVICE_PAUSED);
    RefreshWindow window;
    window.setServices({Entry(L"A", L"near"), Entry(L"Missing", L"near"), Entry(L"C", L"near")});
    Window::ServiceStatusMap statuses;
    Window::ServiceErrorMap errors;
    ASSERT_TRUE(window.getAllServiceStatusAsync(statuses, errors));

    EXPECT_EQ(scm.calls("OpenSCManagerW"), 1);
    // One enumeration (size, then data) answers for A and C; the missing service is tried on its own and
    // does not make the computer inaccessible.
    EXPECT_EQ(scm.calls("EnumServicesStatusW"), 2);
    EXPECT_EQ(scm.serviceOpens(),
              (std::vector<std::pair<std::wstring, DWORD>>{{L"Missing", SERVICE_QUERY_STATUS}}));
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.at(0).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(statuses.at(2).dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.at(1),
              L"Unable to open the service: " + Windows::GetErrorMessage(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST(StatusRefresh, OnlyTheStatusIsReadSoAnUnreadableConfigurationDoesNotHideTheState)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel guarded;
    guarded.state = SERVICE_RUNNING;
    guarded.configError = ERROR_ACCESS_DENIED;
    scm.addService(L"", L"Guarded", guarded);
    RefreshWindow window;
    window.setServices({Entry(L"Guarded")});
    Window::ServiceStatusMap statuses;
    Window::ServiceErrorMap errors;
    window.getAllServiceStatus(statuses, errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses.at(0).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(scm.calls("QueryServiceConfigW"), 0);
    EXPECT_TRUE(scm.serviceOpens().empty()); // the enumeration gave the status
}

TEST(StatusRefresh, AnEmptyListGivesEmptyMapsAndStillRunsTheWorker)
{
    FakeServiceApi scm;
    RefreshWindow window;
    window.setServices({});
    Window::ServiceStatusMap statuses;
    Window::ServiceErrorMap errors;
    errors[7] = L"left from before";
    TraceCapture trace;
    ASSERT_TRUE(window.getAllServiceStatusAsync(statuses, errors));
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(scm.calls("OpenSCManagerW"), 0);
    EXPECT_EQ(CountLines(trace, L"getAllServiceStatusAsync: Completed. Elapsed time: "), 1u);
}

TEST(StatusRefresh, WithoutACacheOneServiceIsReadWithItsOwnConnection)
{
    FakeServiceApi scm;
    scm.addService(L"near", L"A", SERVICE_STOPPED);
    RefreshWindow window;
    window.setServices({Entry(L"A", L"near"), Entry(L"A", L"near")});
    SERVICE_STATUS status = {};
    window.getServiceStatus(1, status, nullptr);
    window.getServiceStatus(0, status, nullptr);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(scm.calls("OpenSCManagerW"), 2);
    EXPECT_EQ(scm.openHandles(), 0);
}

// The table of the fake, with an enumeration that fails (so each service is read on its own) and a status
// query that throws something other than an Error on its second call.
Windows::ServiceApi s_throwingApi;
BOOL WINAPI FailingEnumeration(SC_HANDLE, DWORD, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD, LPDWORD,
                               LPDWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL(WINAPI* s_fakeQueryServiceStatus)(SC_HANDLE, LPSERVICE_STATUS) = nullptr;
int s_statusQueries = 0;
BOOL WINAPI ThrowingQueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    if (++s_statusQueries == 2)
        throw 42;
    return s_fakeQueryServiceStatus(service, status);
}

TEST(StatusRefresh, TheWorkersExceptionIsReportedAndTheMapsKeepWhatWasRead)
{
    FakeServiceApi scm;
    scm.addService(L"", L"A", SERVICE_RUNNING);
    scm.addService(L"", L"B", SERVICE_STOPPED);
    s_throwingApi = Windows::Scm();
    s_fakeQueryServiceStatus = s_throwingApi.QueryServiceStatus;
    s_throwingApi.QueryServiceStatus = ThrowingQueryServiceStatus;
    s_throwingApi.EnumServicesStatusW = FailingEnumeration;
    s_statusQueries = 0;
    Windows::ScopedServiceApi throwing(s_throwingApi);
    TraceCapture trace;
    Vantrel::ServiceStatusRefresh refresh({Entry(L"A"), Entry(L"B"), Entry(L"A")});
    ASSERT_TRUE(refresh.runOnWorker());
    EXPECT_TRUE(trace.containsText(L"\"GetAllStatusAsyncThreadProc exception!\""));
    ASSERT_EQ(refresh.statuses().size(), 1u); // index 2 was never reached
    EXPECT_EQ(refresh.statuses().count(0), 1u);
    EXPECT_TRUE(refresh.errors().empty());
}

// A refresh reads its own copy of the list: the window's list replaced while the worker reads (as new
// settings do) changes nothing the worker sees.
TEST(StatusRefresh, TheWorkerReadsItsOwnCopyOfTheServices)
{
    FakeServiceApi scm;
    scm.addService(L"", L"A", SERVICE_RUNNING);
    scm.addService(L"", L"B", SERVICE_STOPPED);
    scm.setUnreachable(L"slow", 300);
    RefreshWindow window;
    window.setServices({Entry(L"A", L"slow"), Entry(L"A"), Entry(L"B")});
    // Posted before the wait begins: it runs while the worker is still waiting for the slow computer.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    Window::ServiceStatusMap statuses;
    Window::ServiceErrorMap errors;
    bool replaced = false;
    Windows::SetIdleHandler([&](long) {
        if (!replaced) {
            window.setServices({Entry(L"B")});
            replaced = true;
        }
    });
    ASSERT_TRUE(window.getAllServiceStatusAsync(statuses, errors));
    Windows::SetIdleHandler(nullptr);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(window.services().size(), 1u);
    EXPECT_EQ(errors.count(0), 1u);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses.at(1).dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(statuses.at(2).dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
}

TEST(StatusRefresh, AnUnreachableComputerIsRecognisedByItsCodeOrByTheEnglishText)
{
    struct Case {
        int code;
        const wchar_t* message;
        bool unreachable;
    } cases[] = {
        {RPC_S_SERVER_UNAVAILABLE, L"RPC server unavailable.", true}, // another language's (or Wine's) text
        {0, L"Unable to connect: The RPC server is unavailable.", true},
        {0, L"THE rpc Server IS UNAVAILABLE", true},
        {ERROR_ACCESS_DENIED, L"Access is denied.", false},
        {0, L"The RPC server is busy", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vantrel::IsServerUnavailableError(Tessel::Error(c.message, true, c.code)), c.unreachable)
            << c.code;
}

namespace {

// Both passes over the same list must give the same maps: the same statuses (field by field) and the same
// error texts for the same indices.
void ExpectBothPassesAgree(const std::vector<Vantrel::ServiceSpecification>& services)
{
    Vantrel::ServiceStatusRefresh enumerated(services);
    enumerated.run();
    Vantrel::ServiceStatusRefresh oneByOne(services);
    oneByOne.runOneByOne();
    ASSERT_EQ(enumerated.errors(), oneByOne.errors());
    ASSERT_EQ(enumerated.statuses().size(), oneByOne.statuses().size());
    for (const auto& read : oneByOne.statuses()) {
        SCOPED_TRACE(services[read.first].name + L" @ " + services[read.first].machine);
        ASSERT_EQ(enumerated.statuses().count(read.first), 1u);
        const SERVICE_STATUS& a = enumerated.statuses().at(read.first);
        const SERVICE_STATUS& b = read.second;
        EXPECT_EQ(a.dwServiceType, b.dwServiceType);
        EXPECT_EQ(a.dwCurrentState, b.dwCurrentState);
        EXPECT_EQ(a.dwControlsAccepted, b.dwControlsAccepted);
        EXPECT_EQ(a.dwWin32ExitCode, b.dwWin32ExitCode);
        EXPECT_EQ(a.dwServiceSpecificExitCode, b.dwServiceSpecificExitCode);
    }
    EXPECT_EQ(enumerated.statuses().size() + enumerated.errors().size(), services.size());
}

} // namespace

// The fast pass (one enumeration per computer) and the pass that reads each service on its own, over a table
// of the cases the menu meets: every state, controls accepted or not, a missing service, one that cannot be
// opened, a name in other letter case, a driver the enumeration does not list, the same service twice,
// a reachable and an unreachable remote computer, and a computer whose enumeration fails.
TEST(StatusRefresh, TheEnumeratingPassGivesWhatReadingEachServiceGives)
{
    FakeServiceApi scm;
    struct Model {
        const wchar_t* computer;
        const wchar_t* name;
        DWORD state;
        DWORD accepted;
        DWORD type;
        DWORD openError;
    } models[] = {
        {L"", L"Running", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_WIN32_OWN_PROCESS, 0},
        {L"", L"Stopped", SERVICE_STOPPED, SERVICE_ACCEPT_STOP, SERVICE_WIN32_OWN_PROCESS, 0},
        {L"", L"Paused", SERVICE_PAUSED, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE,
         SERVICE_WIN32_SHARE_PROCESS, 0},
        {L"", L"Starting", SERVICE_START_PENDING, 0, SERVICE_WIN32_OWN_PROCESS, 0},
        {L"", L"Stopping", SERVICE_STOP_PENDING, 0, SERVICE_WIN32_OWN_PROCESS, 0},
        {L"", L"Unstoppable", SERVICE_RUNNING, 0, SERVICE_WIN32_OWN_PROCESS, 0},
        {L"", L"Guarded", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_WIN32_OWN_PROCESS,
         ERROR_ACCESS_DENIED},
        {L"", L"Driver", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_KERNEL_DRIVER, 0},
        {L"near", L"Remote", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_WIN32_OWN_PROCESS, 0},
    };
    for (const Model& model : models) {
        FakeServiceApi::ServiceModel service;
        service.state = model.state;
        service.controlsAccepted = model.accepted;
        service.serviceType = model.type;
        service.openError = model.openError;
        if (model.state == SERVICE_START_PENDING)
            service.startDelayMs = INFINITE;
        if (model.state == SERVICE_STOP_PENDING)
            service.stopDelayMs = INFINITE;
        scm.addService(model.computer, model.name, service);
    }
    scm.setUnreachable(L"dead", 0);
    const std::vector<Vantrel::ServiceSpecification> services = {
        Entry(L"Running"),       Entry(L"Stopped"),      Entry(L"Paused"),       Entry(L"Starting"),
        Entry(L"Stopping"),      Entry(L"Unstoppable"),  Entry(L"Guarded"),      Entry(L"Driver"),
        Entry(L"Missing"),       Entry(L"rUNNING"),      Entry(L"Running"),      Entry(L"Remote", L"near"),
        Entry(L"Gone", L"near"), Entry(L"One", L"dead"), Entry(L"Two", L"dead"), Entry(L"Running"),
    };
    {
        SCOPED_TRACE("enumeration answers");
        ExpectBothPassesAgree(services);
    }
    {
        SCOPED_TRACE("enumeration fails");
        s_throwingApi = Windows::Scm();
        s_throwingApi.EnumServicesStatusW = FailingEnumeration;
        Windows::ScopedServiceApi failing(s_throwingApi);
        ExpectBothPassesAgree(services);
    }
}

// The same against Wine's real SCM, with real services in several states.
TEST(StatusRefresh, TheEnumeratingPassAgreesOnRealServices)
{
    TestService::RemoveLeftovers();
    TestService running(L"--pausable");
    TestService stopped;
    TestService paused(L"--pausable");
    running.startDirectly();
    paused.startDirectly();
    ASSERT_TRUE(running.waitForState(SERVICE_RUNNING, 10000));
    ASSERT_TRUE(paused.waitForState(SERVICE_RUNNING, 10000));
    {
        SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenServiceW(scm, paused.name().c_str(), SERVICE_PAUSE_CONTINUE);
        SERVICE_STATUS status = {};
        ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
        CloseServiceHandle(service);
        CloseServiceHandle(scm);
    }
    ASSERT_TRUE(paused.waitForState(SERVICE_PAUSED, 10000));
    ExpectBothPassesAgree({Entry(running.name().c_str()), Entry(stopped.name().c_str()),
                           Entry(paused.name().c_str()), Entry(L"VantrelTest_NoSuchService"),
                           Entry(running.name().c_str(), L"OTHERHOST")});
}
