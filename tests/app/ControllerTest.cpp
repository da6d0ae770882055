// The Controller against real services in Wine's SCM: what it does to the service and what the user is
// told (the balloons it asks the shell for).
#include "app/Controller.h"
#include "app/TrayMenu.h"
#include "foundation/AppName.h"
#include "tests/support/FakeTaskScheduler.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/TrayIconTestSupport.h"
#include "windows/system/Registry.h"

#include <gtest/gtest.h>

using namespace Vantrel;
using TrayIconTest::ShellNotifySpy;

namespace {

class ControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite, before any test. It sets up the desktop and the application name
        // and removes test services left over from an earlier run.
        TrayIconTest::UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
        TestService::RemoveLeftovers();
    }

    void SetUp() override
    {
        // Generous waits for the services under test. The delay before acting on all services is
        // kept short.
        _controller._serviceWaitMs = 10000;
        _controller._allServicesWaitMs = 10000;
        _controller._allServicesInitialDelayMs = 200;
    }

    // Puts the services in one group and gives the window that configuration before creating it. A
    // failed ASSERT here ends only this helper, not the calling test.
    void createWindowWith(const std::vector<ServiceSpecification>& services)
    {
        ServiceGroup group;
        group.services = services;
        _controller.configuration().setGroup(group);
        _controller.window().setConfiguration(_controller.configuration());
        ASSERT_TRUE(_controller.window().createWindow());
    }

    // An empty machine means the service on this computer.
    static ServiceSpecification Spec(const TestService& service, const std::wstring& machine = std::wstring())
    {
        return ServiceSpecification(service.name(), service.displayName(), machine);
    }

    // Records the balloon texts that the Controller asks the shell to show, in order.
    ShellNotifySpy _spy;
    Controller _controller;
};

} // namespace

TEST_F(ControllerTest, StartAndStopOneServiceWithTheirNotices)
{
    TestService service;
    createWindowWith({Spec(service)});
    Window& window = _controller.window();

    _controller.startService(window, Spec(service));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), service.state());
    _controller.stopService(window, Spec(service));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), service.state());
    // Stopping a stopped service is a success, without a stop request.
    _controller.stopService(window, Spec(service));
    EXPECT_FALSE(window.isBusy());

    std::wstring label = service.displayName();
    std::vector<std::wstring> expected = {L"\"" + label + L"\" has been started.",
                                          L"\"" + label + L"\" has been stopped.",
                                          L"\"" + label + L"\" has been stopped."};
    EXPECT_EQ(expected, _spy.balloonTexts());
}

TEST_F(ControllerTest, FailuresNameTheServiceAndTheLayersMessage)
{
    TestService refusing(L"--refuse=1064");
    createWindowWith({Spec(refusing)});
    Window& window = _controller.window();

    // ThrownError runs the call and returns the error it throws. Its message must appear in the
    // start balloon. The spy is cleared so that only the two notices below are counted.
    Tessel::Error expected = ThrownError([&] { _controller.doStartService(Spec(refusing)); });
    ASSERT_FALSE(expected.message().empty());
    _spy.clear();
    _controller.startService(window, Spec(refusing));
    // No such service exists, so the stop fails.
    ServiceSpecification missing(L"VantrelTest_NoSuchService", L"Nothing Here", L"");
    _controller.stopService(window, missing);

    std::vector<std::wstring> texts = _spy.balloonTexts();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(L"Failed to start \"" + refusing.displayName() + L"\": " + expected.message() + L".", texts[0]);
    // find returning 0 means the text starts with that prefix; the layer's message that follows is
    // not fixed here.
    EXPECT_EQ(0u, texts[1].find(L"Failed to stop \"Nothing Here\": "));
}

TEST_F(ControllerTest, PauseAndResumeActOnAServiceThatAcceptsThem)
{
    TestService service(L"--pausable");
    // The pausable service is set running first, so pause and resume act on a running service.
    ASSERT_TRUE(service.runDirectly(10000));
    createWindowWith({Spec(service)});

    _controller.pauseService(_controller.window(), Spec(service));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_PAUSED), service.state());
    _controller.resumeService(_controller.window(), Spec(service));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), service.state());

    std::wstring label = service.displayName();
    std::vector<std::wstring> expected = {L"\"" + label + L"\" has been paused.",
                                          L"\"" + label + L"\" has been resumed."};
    EXPECT_EQ(expected, _spy.balloonTexts());
}

TEST_F(ControllerTest, LabelNamesTheComputerWhenThereIsOne)
{
    EXPECT_EQ(L"Print Spooler", ServiceLabel(ServiceSpecification(L"Spooler", L"Print Spooler")));
    EXPECT_EQ(L"Print Spooler @ PRINTHOST",
              ServiceLabel(ServiceSpecification(L"Spooler", L"Print Spooler", L"PRINTHOST")));
}

TEST_F(ControllerTest, AllServicesOnAWorkerThread)
{
    TestService a, b;
    createWindowWith({Spec(a), Spec(b)});
    Window& window = _controller.window();

    _controller.startAllServices(window);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), a.state());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), b.state());
    _controller.stopAllServices(window);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), a.state());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), b.state());
    _controller.restartAllServices(window);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), a.state());

    std::vector<std::wstring> expected = {L"All services have been started.",
                                          L"All services have been stopped.",
                                          L"All services have been restarted."};
    EXPECT_EQ(expected, _spy.balloonTexts());
    EXPECT_FALSE(window.isBusy());
}

TEST_F(ControllerTest, RestartAllReportsAFailedStopThenStillStarts)
{
    // This service hangs on stop. A short 1.5 s wait for all services makes the stop failure come
    // quickly.
    TestService stubborn(L"--hang-stop");
    TestService other;
    ASSERT_TRUE(stubborn.runDirectly(10000));
    _controller._allServicesWaitMs = 1500;
    createWindowWith({Spec(stubborn), Spec(other)});

    _controller.restartAllServices(_controller.window());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), other.state());

    // The start may report its own trouble with the service still stopping; the restart notice comes last.
    std::vector<std::wstring> texts = _spy.balloonTexts();
    ASSERT_GE(texts.size(), 2u);
    // The first notice reports the failed stop, yet the other service is started and the restart
    // notice comes last.
    EXPECT_EQ(0u, texts.front().find(L"Failed to stop all services: "));
    EXPECT_EQ(L"All services have been restarted.", texts.back());
}

TEST_F(ControllerTest, AnotherInstanceSaysTheProgramIsReady)
{
    createWindowWith({});
    _controller.onAnotherInstance(_controller.window());
    EXPECT_EQ(std::vector<std::wstring>{L"Vantrel is ready"}, _spy.balloonTexts());
}

// Start on logon through the Task Scheduler (fake: Wine's has no logon trigger): the task starts this very
// program, is removed when the option goes off, and a refused registration reaches the caller with its code.
TEST_F(ControllerTest, StartOnLogonRegistersThisProgramAndReportsARefusal)
{
    std::wstring ownPath(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the number of characters written, which trims the buffer to the
    // path.
    ownPath.resize(GetModuleFileNameW(nullptr, &ownPath[0], MAX_PATH));
    {
        // The scheduler is scoped so each block starts with no tasks.
        FakeTaskScheduler scheduler;
        _controller.ensureStartOnLogon(true);
        ASSERT_EQ(scheduler.tasks().size(), 1u);
        const FakeTaskScheduler::Task& task = scheduler.tasks().begin()->second;
        ASSERT_EQ(task.definition.actions.size(), 1u);
        ASSERT_TRUE(task.definition.actions[0].path.has_value());
        EXPECT_EQ(*task.definition.actions[0].path, ownPath);
        EXPECT_TRUE(_controller.isStartOnLogon());

        _controller.ensureStartOnLogon(false);
        EXPECT_TRUE(scheduler.tasks().empty());
        EXPECT_FALSE(_controller.isStartOnLogon());
    }
    {
        FakeTaskScheduler scheduler;
        // Makes that scheduler call fail with E_ACCESSDENIED. The code must reach the caller in
        // the thrown error, and no task may remain.
        scheduler.failAt(L"ITaskFolder::RegisterTaskDefinition", E_ACCESSDENIED);
        Tessel::Error failure = ThrownError([&] { _controller.ensureStartOnLogon(true); });
        EXPECT_EQ(failure.code(), E_ACCESSDENIED);
        // rfind with position 0 tests that the message starts with the prefix.
        EXPECT_EQ(failure.message().rfind(L"Failed to save the task: ", 0), 0u) << failure.message();
        EXPECT_TRUE(scheduler.tasks().empty());
    }
}

TEST_F(ControllerTest, EnsureStartOnLogonTracesWhenThereIsNothingToDo)
{
    TraceCapture trace;
    _controller.ensureStartOnLogon(false);
    EXPECT_TRUE(
        trace.containsLine(L"Controller::ensureStartOnLogon: Start on log on is NOT enabled and the task "
                           L"doesn't exit; nothing to do."));
}

TEST(ControllerCommandLine, OnlyASingleStopArgumentIsAStopRequest)
{
    wchar_t program[] = L"Vantrel.exe", stop[] = L"-STOP", slash[] = L"/stop", extra[] = L"now";
    wchar_t* single[] = {program, stop};
    wchar_t* slashed[] = {program, slash};
    wchar_t* two[] = {program, stop, extra};
    EXPECT_TRUE(Controller::IsStopRequest(2, single));
    EXPECT_FALSE(Controller::IsStopRequest(2, slashed));
    EXPECT_FALSE(Controller::IsStopRequest(3, two));
    // Same array, but a count of 1: only the count says whether "-STOP" is looked at.
    EXPECT_FALSE(Controller::IsStopRequest(1, single));
}
