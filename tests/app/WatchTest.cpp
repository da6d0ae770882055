// Watching the managed services while the menu is closed: real services in Wine's SCM changed from outside
// (as `sc stop` would), the program's own actions, an unreachable computer (fake SCM), the option off, and
// the tip's summary for a table of states.
#include "app/Controller.h"
#include "app/ServiceWatcher.h"
#include "foundation/AppName.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TrayIconTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Vantrel;
using TrayIconTest::PumpFor;
using TrayIconTest::PumpUntil;
using TrayIconTest::ShellNotifySpy;

namespace {

const DWORD ChangeSeenWithinMs = 10000; // an upper bound for a wait on a condition, not a goal

class WatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TrayIconTest::UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
        TestService::RemoveLeftovers();
    }

    // A new program state: a controller whose window shows these services.
    void start(const std::vector<ServiceSpecification>& services, bool watch, bool quiet = false)
    {
        _owner = std::make_unique<Controller>();
        ServiceGroup group;
        group.services = services;
        _owner->configuration().setGroup(group);
        _owner->configuration().watchServices() = watch;
        _owner->configuration().disableNotifications() = quiet;
        _owner->window().setConfiguration(_owner->configuration());
        ASSERT_TRUE(_owner->window().createWindow());
        _owner->connectWindowSignals();
        _spy.clear();
    }

    // The tip the shell was last given.
    std::wstring lastTip() const
    {
        std::wstring tip;
        for (const ShellNotifySpy::Call& call : _spy.calls())
            if (call.data.uFlags & NIF_TIP)
                tip = call.data.szTip;
        return tip;
    }

    bool summaryIs(const std::wstring& text) { return _owner->window().watchSummary() == text; }

    ShellNotifySpy _spy;
    std::unique_ptr<Controller> _owner;
};

ServiceSpecification Spec(const TestService& service)
{
    return ServiceSpecification(service.name(), service.displayName());
}

} // namespace

// Stopped and started again from outside: the icon gets its badge and loses it, the tip says which service
// stopped, and each change is told once; with notifications disabled only the balloons are silent.
TEST_F(WatchTest, AServiceStoppedAndStartedFromOutsideChangesIconTipAndNotice)
{
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "notifications disabled" : "notifications on");
        TestService watched, other;
        watched.startDirectly();
        other.startDirectly();
        ASSERT_TRUE(watched.waitForState(SERVICE_RUNNING, 10000));
        ASSERT_TRUE(other.waitForState(SERVICE_RUNNING, 10000));
        start({Spec(watched), Spec(other)}, true, quiet);
        Window& window = _owner->window();
        ASSERT_TRUE(window.isWatching());
        ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"all 2 services running"); }, ChangeSeenWithinMs));
        EXPECT_EQ(window.trayIcon().icon(), window.normalIcon());
        EXPECT_EQ(lastTip(), L"Vantrel: all 2 services running");

        ASSERT_TRUE(watched.controlDirectly(SERVICE_CONTROL_STOP));
        const ULONGLONG stopSent = GetTickCount64();
        const std::wstring stoppedSummary = L"1 of 2 services stopped: " + watched.displayName();
        ASSERT_TRUE(PumpUntil([&] { return summaryIs(stoppedSummary); }, ChangeSeenWithinMs));
        std::printf("stop seen after %llu ms\n", GetTickCount64() - stopSent);
        EXPECT_NE(window.trayIcon().icon(), window.normalIcon());
        EXPECT_EQ(lastTip(), L"Vantrel: " + stoppedSummary);
        if (!quiet) {
            ASSERT_TRUE(PumpUntil([&] { return !_spy.balloonTexts().empty(); }, ChangeSeenWithinMs));
            EXPECT_EQ(_spy.balloonTexts(), std::vector<std::wstring>{L"Stopped: " + watched.displayName()});
        }

        _spy.clear();
        ASSERT_TRUE(watched.controlDirectly(0));
        ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"all 2 services running"); }, ChangeSeenWithinMs));
        EXPECT_EQ(window.trayIcon().icon(), window.normalIcon());
        if (!quiet) {
            ASSERT_TRUE(PumpUntil([&] { return !_spy.balloonTexts().empty(); }, ChangeSeenWithinMs));
            EXPECT_EQ(_spy.balloonTexts(), std::vector<std::wstring>{L"Started: " + watched.displayName()});
        } else {
            PumpFor(Window::WatchNoticeDelayMs + 500);
            EXPECT_TRUE(_spy.balloonTexts().empty());
        }
        DestroyWindow(window.handle());
        PumpFor(20);
    }
}

// The program's own Stop tells its outcome, and the watching adds no notice of its own for it.
TEST_F(WatchTest, TheProgramsOwnStopShowsOnlyItsNotice)
{
    TestService watched;
    ASSERT_TRUE(watched.runDirectly(10000));
    start({Spec(watched)}, true);
    Window& window = _owner->window();
    ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"all 1 services running"); }, ChangeSeenWithinMs));

    SendMessageW(window.handle(), WM_COMMAND, ServiceCommandID(0, StopAction), 0);
    ASSERT_EQ(watched.state(), static_cast<DWORD>(SERVICE_STOPPED));
    ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"1 of 1 services stopped: " + watched.displayName()); },
                          ChangeSeenWithinMs));
    // Long enough for a notice of the watching to have come.
    PumpFor(Window::WatchNoticeDelayMs + 1000);
    EXPECT_EQ(_spy.balloonTexts(),
              std::vector<std::wstring>{L"\"" + watched.displayName() + L"\" has been stopped."});
    EXPECT_NE(window.trayIcon().icon(), window.normalIcon());
    DestroyWindow(window.handle());
}

// A computer that cannot be reached (fake SCM) shows as such; with the option off nothing is watched.
TEST_F(WatchTest, AnUnreachableComputerShowsAndTheOptionOffWatchesNothing)
{
    {
        FakeServiceApi scm;
        scm.addService(L"", L"Local", SERVICE_RUNNING);
        scm.setUnreachable(L"FAR", 0);
        start({ServiceSpecification(L"Local", L"Local"), ServiceSpecification(L"Remote", L"Remote", L"FAR")},
              true);
        Window& window = _owner->window();
        ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"unreachable: FAR"); }, ChangeSeenWithinMs))
            << window.watchSummary();
        EXPECT_NE(window.trayIcon().icon(), window.normalIcon());
        EXPECT_EQ(lastTip(), L"Vantrel: unreachable: FAR");
        DestroyWindow(window.handle());
        PumpFor(20);
    }
    Controller off;
    TestService watched;
    ASSERT_TRUE(watched.runDirectly(10000));
    ServiceGroup group;
    group.services = {Spec(watched)};
    off.configuration().setGroup(group);
    off.window().setConfiguration(off.configuration());
    ASSERT_TRUE(off.window().createWindow());
    EXPECT_FALSE(off.window().isWatching());
    ASSERT_TRUE(watched.controlDirectly(SERVICE_CONTROL_STOP));
    ASSERT_TRUE(watched.waitForState(SERVICE_STOPPED, 10000));
    PumpFor(1000);
    EXPECT_EQ(off.window().watchSummary(), L"");
    EXPECT_EQ(off.window().trayIcon().icon(), off.window().normalIcon());
    DestroyWindow(off.window().handle());
}

TEST(WatchSummary, SaysWhichServicesStoppedAndWhichComputersCannotBeReached)
{
    const std::vector<ServiceSpecification> services = {
        ServiceSpecification(L"a", L"Print Spooler"), ServiceSpecification(L"b", L"Web Server"),
        ServiceSpecification(L"c", L"Database", L"FAR"), ServiceSpecification(L"d", L"Cache", L"FAR")};
    using Seen = ServiceWatcher::Seen;
    const Seen running{SERVICE_RUNNING, false}, stopped{SERVICE_STOPPED, false},
        pending{SERVICE_START_PENDING, false}, down{0, true};
    struct Case {
        ServiceWatcher::Report seen;
        const wchar_t* summary;
    } cases[] = {
        {{}, L""},
        {{running, running, running, running}, L"all 4 services running"},
        {{stopped, running, running, stopped}, L"2 of 4 services stopped: Print Spooler, Cache @ FAR"},
        {{running, pending, running, running}, L"3 of 4 services running"},
        {{running, stopped, down, down}, L"1 of 4 services stopped: Web Server; unreachable: FAR"},
        {{running, running, down, down}, L"unreachable: FAR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WatchSummary(services, c.seen), c.summary);
}

// A computer with many watched services is watched by one enumeration every couple of seconds instead of a
// notification per service (each of which holds a call open in the SCM, and a thread of the program's own
// under Wine); a computer with few keeps its notifications.
TEST_F(WatchTest, ManyServicesOfOneComputerAreWatchedByEnumeration)
{
    FakeServiceApi scm;
    std::vector<ServiceSpecification> services;
    for (int i = 0; i < 12; ++i) {
        const std::wstring name = L"Svc" + std::to_wstring(i);
        scm.addService(L"", name, SERVICE_RUNNING);
        services.emplace_back(name, L"Service " + std::to_wstring(i));
    }
    scm.addService(L"NEAR", L"Remote", SERVICE_RUNNING);
    services.emplace_back(L"Remote", L"Remote", L"NEAR");
    start(services, true);
    ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"all 13 services running"); }, ChangeSeenWithinMs))
        << _owner->window().watchSummary();
    // Only the remote computer's one service registered a notification.
    EXPECT_EQ(scm.calls("NotifyServiceStatusChangeW"), 1);

    scm.setState(L"", L"Svc7", SERVICE_STOPPED);
    ASSERT_TRUE(
        PumpUntil([&] { return summaryIs(L"1 of 13 services stopped: Service 7"); }, ChangeSeenWithinMs))
        << _owner->window().watchSummary();
    scm.setState(L"NEAR", L"Remote", SERVICE_STOPPED);
    ASSERT_TRUE(PumpUntil([&] { return summaryIs(L"2 of 13 services stopped: Service 7, Remote @ NEAR"); },
                          ChangeSeenWithinMs))
        << _owner->window().watchSummary();
    ASSERT_TRUE(PumpUntil([&] { return !_spy.balloonTexts().empty(); }, ChangeSeenWithinMs));
    DestroyWindow(_owner->window().handle());
    PumpFor(20);
}
