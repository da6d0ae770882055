// Faults while the program runs, inside its own classes started as at a real start (settings stored in
// the registry, Controller::start): a service that hangs while stopping, services that die while they
// start, an unreachable computer among reachable ones, a failing Task Scheduler, and the notification area
// restarting in the middle of an action. Each time the user is told what happened and the menu still opens.
#include "app/ConfigureDialog.h"
#include "app/Controller.h"
#include "app/SettingsStore.h"
#include "app/TrayMenu.h"
#include "foundation/AppName.h"
#include "foundation/GetErrorMessage.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/BuildTree.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/FakeTaskScheduler.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Reliability;
using namespace TestSettings;
using TrayIconTest::MenuSeen;
using Vantrel::Configuration;
using Windows::ServiceSpecification;

namespace {

ServiceSpecification EntryOf(const TestService& service)
{
    return ServiceSpecification(service.name(), service.displayName());
}

// A menu command as the menu sends it; returns when the action it started has ended.
void Command(Vantrel::Window& window, size_t serviceIndex, int action)
{
    SendMessageW(window.handle(), WM_COMMAND, Vantrel::ServiceCommandID(serviceIndex, action), 0);
}

// A test service run by DyingService.exe (built beside this program) in one of its modes.
std::wstring DyingServiceProgram()
{
    return BuildTree::FindAboveThisProgram(L"DyingService.exe");
}

class FaultsTest : public StartedProgramTest {
protected:
    void startWith(const Configuration& configuration)
    {
        StartedProgramTest::startWith(configuration, 3000, 5000);
    }

    Vantrel::Window& window() { return _controller.window(); }

    // The menu opens and is closed again; the icon of each service as it showed.
    MenuSeen expectMenuUsable()
    {
        EXPECT_FALSE(window().isBusy());
        MenuSeen menu = OpenAndCloseTrayMenu(window());
        EXPECT_TRUE(menu.shown) << "the menu did not open";
        EXPECT_TRUE(menu.closed) << "the menu stayed open";
        return menu;
    }
};

} // namespace

TEST_F(FaultsTest, StopThatHangsInStopPendingIsReportedAndOtherActionsGoOn)
{
    TestService stubborn(L"--hang-stop");
    TestService other;
    ASSERT_TRUE(stubborn.runDirectly(10000));
    startWith(Managing({EntryOf(stubborn), EntryOf(other)}));

    Command(window(), 0, Vantrel::StopAction);
    EXPECT_EQ(std::vector<std::wstring>{L"Failed to stop \"" + stubborn.displayName() +
                                        L"\": The service is still stopping."},
              _spy.balloonTexts());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOP_PENDING), stubborn.state());
    MenuSeen menu = expectMenuUsable();
    EXPECT_EQ(IDI_STATE_PENDING, menu.iconOf(stubborn.displayName()));

    // Stop is no longer allowed while it stops: a stale command is dropped, silently.
    _spy.clear();
    Command(window(), 0, Vantrel::StopAction);
    EXPECT_TRUE(_spy.balloonTexts().empty());
    // The other service is still served.
    Command(window(), 1, Vantrel::StartAction);
    EXPECT_EQ(std::vector<std::wstring>{L"\"" + other.displayName() + L"\" has been started."},
              _spy.balloonTexts());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), other.state());
    expectMenuUsable();
}

TEST_F(FaultsTest, ServiceThatDiesWhileStartingIsReported)
{
    // Wine keeps a service whose process died in the state it last reported, or fails the start when the
    // process never reached it; either way the user reads a failure, and nothing waits for ever.
    TestService early(L"--exit-at-once", L"", DyingServiceProgram());
    TestService late(L"--die-while-starting", L"", DyingServiceProgram());
    startWith(Managing({EntryOf(early), EntryOf(late)}));
    for (size_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        _spy.clear();
        const ULONGLONG began = GetTickCount64();
        Command(window(), index, Vantrel::StartAction);
        std::vector<std::wstring> texts = _spy.balloonTexts();
        ASSERT_EQ(1u, texts.size());
        const std::wstring label = index == 0 ? early.displayName() : late.displayName();
        EXPECT_EQ(0u, texts[0].find(L"Failed to start \"" + label + L"\": ")) << texts[0].c_str();
        std::printf("dying service %zu: \"%ls\" after %llu ms, left %lu\n", index, texts[0].c_str(),
                    GetTickCount64() - began, index == 0 ? early.state() : late.state());
        expectMenuUsable();
    }
}

TEST_F(FaultsTest, ServiceThatDiesWhileStartingOnWindowsIsReported)
{
    // What Windows' SCM reports for such a service, which Wine cannot: it is stopped, with an exit code.
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel dying;
    dying.startDelayMs = 200;
    dying.exitCodeOnStart = ERROR_PROCESS_ABORTED;
    scm.addService(L"", L"Dying", dying);
    startWith(Managing({ServiceSpecification(L"Dying", L"Dying Service")}));

    Command(window(), 0, Vantrel::StartAction);
    EXPECT_EQ(
        std::vector<std::wstring>{L"Failed to start \"Dying Service\": The service stopped immediately after "
                                  L"it was started."},
        _spy.balloonTexts());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), scm.state(L"", L"Dying"));
    MenuSeen menu = expectMenuUsable();
    EXPECT_EQ(-1, menu.iconOf(L"Dying Service")); // stopped: no state icon
}

TEST_F(FaultsTest, UnreachableComputerAmongReachableOnes)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Alpha", SERVICE_RUNNING);
    scm.addService(L"", L"Beta", SERVICE_STOPPED);
    scm.addService(L"near", L"Gamma", SERVICE_STOPPED);
    scm.setUnreachable(L"far", 500);
    startWith(Managing({ServiceSpecification(L"Alpha", L"Alpha"), ServiceSpecification(L"Beta", L"Beta"),
                        ServiceSpecification(L"Gamma", L"Gamma", L"near"),
                        ServiceSpecification(L"Delta", L"Delta", L"far")}));

    MenuSeen menu = expectMenuUsable();
    EXPECT_EQ(IDI_STATE_RUNNING, menu.iconOf(L"Alpha"));
    EXPECT_EQ(-1, menu.iconOf(L"Beta"));
    EXPECT_EQ(-1, menu.iconOf(L"Gamma @ near"));
    EXPECT_EQ(IDI_STATE_UNKNOWN, menu.iconOf(L"Delta @ far"));

    // One service of the unreachable computer: its own failure, with the system's words for it.
    _spy.clear();
    _controller.startService(window(), ServiceSpecification(L"Delta", L"Delta", L"far"));
    std::vector<std::wstring> texts = _spy.balloonTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].find(L"Failed to start \"Delta @ far\": ")) << texts[0].c_str();
    EXPECT_NE(std::wstring::npos, texts[0].find(Windows::GetErrorMessage(RPC_S_SERVER_UNAVAILABLE)))
        << texts[0].c_str();

    // All services: the reachable ones start, and the user is told that not all could.
    _spy.clear();
    PostMessageW(window().handle(), WM_COMMAND, ID_ALL_SERVICES_START, 0);
    TrayIconTest::PumpUntil([&] { return !_spy.balloonTexts().empty(); }, 30000);
    texts = _spy.balloonTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].find(L"Failed to start all services: ")) << texts[0].c_str();
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"", L"Beta"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), scm.state(L"near", L"Gamma"));
    menu = expectMenuUsable();
    EXPECT_EQ(IDI_STATE_RUNNING, menu.iconOf(L"Beta"));
    EXPECT_EQ(IDI_STATE_UNKNOWN, menu.iconOf(L"Delta @ far"));
}

TEST_F(FaultsTest, FailingTaskSchedulerKeepsTheStoredOptionAndIsReportedOnDone)
{
    FakeTaskScheduler scheduler;
    scheduler.failAt(L"CoCreateInstance", REGDB_E_CLASSNOTREG);
    TraceCapture trace;
    Configuration stored = Managing({ServiceSpecification(L"Spooler", L"Print Spooler")});
    stored.startOnLogon() = true;
    startWith(stored);

    EXPECT_TRUE(_controller.configuration().startOnLogon()) << "the stored option stays when the test fails";
    EXPECT_TRUE(trace.containsText(L"_configuration.startOnLogon() = isStartOnLogon() failed: ["));

    // Done with the option on: the settings are stored, and the user is told the task could not be made.
    DialogAnswer done(PressDone);
    _controller.configure(window());
    EXPECT_EQ(1, done.opened());
    std::vector<std::wstring> texts = _spy.balloonTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].find(L"Trouble configuring to run at startup: ")) << texts[0].c_str();
    Configuration reread;
    Vantrel::LoadSettings(reread);
    EXPECT_EQ(SettingsText(_controller.configuration()), SettingsText(reread));
    EXPECT_TRUE(reread.startOnLogon());
    expectMenuUsable();
}

TEST_F(FaultsTest, NotificationAreaRestartingDuringAnActionGetsTheIconBack)
{
    TestService slow(L"--start-delay=2500");
    startWith(Managing({EntryOf(slow)}));

    // Idle: the icon comes back at once.
    ASSERT_TRUE(TrayIconTest::ShellForgetsIcon(window().handle()));
    PostMessageW(window().handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(
        TrayIconTest::PumpUntil([&] { return TrayIconTest::ShellKnowsIcon(window().handle()); }, 5000));
    expectMenuUsable();

    // In the middle of a start: the icon is back while the action still runs, which then ends as usual.
    static HWND s_window = nullptr;
    static bool s_restarted = false;
    static bool s_busyThen = false;
    s_window = window().handle();
    s_restarted = false;
    s_busyThen = false;
    static Vantrel::Window* s_observed = nullptr;
    s_observed = &window();
    UINT_PTR timer = SetTimer(nullptr, 0, 800, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        s_busyThen = s_observed->isBusy();
        s_restarted = TrayIconTest::ShellForgetsIcon(s_window);
        PostMessageW(s_window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    });
    _spy.clear();
    Command(window(), 0, Vantrel::StartAction);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(s_restarted);
    EXPECT_TRUE(s_busyThen) << "the shell restarted before the action was under way";
    EXPECT_TRUE(TrayIconTest::ShellKnowsIcon(window().handle()));
    EXPECT_EQ(std::vector<std::wstring>{L"\"" + slow.displayName() + L"\" has been started."},
              _spy.balloonTexts());
    EXPECT_EQ(1u, _spy.callsWith(NIM_ADD, NIF_ICON).size());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), slow.state());
    expectMenuUsable();
}
