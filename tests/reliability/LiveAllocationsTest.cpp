// The program's own objects across menu openings and service actions, counted in-process: every C++
// allocation of this test program passes through the counting operator new of the test allocator. After a
// warm-up the count of live allocations must come back to where it was, so a leak of one object per cycle
// fails.
#include "app/Controller.h"
#include "app/SettingsStore.h"
#include "app/TrayMenu.h"
#include "foundation/AppName.h"
#include "resource_menu.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Reliability::OpenAndCloseTrayMenu;

class LiveAllocationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TrayIconTest::UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
        TestService::RemoveLeftovers();
    }

    // What is live once everything the cycles start has ended.
    long long settledCount()
    {
        TrayIconTest::PumpUntil([&] { return !_controller.window().isBusy(); }, 30000);
        TrayIconTest::PumpFor(300);
        return LiveAllocations();
    }

    TestSettings::TestCompanyKey _key;
    Vantrel::Controller _controller;
};

} // namespace

TEST_F(LiveAllocationsTest, MenuOpeningsAndServiceActionsLeaveNoObjectBehind)
{
    TestService first, second;
    ASSERT_TRUE(Vantrel::SaveSettings(TestSettings::Managing(
        {{first.name(), first.displayName()}, {second.name(), second.displayName()}})));
    _controller._allServicesInitialDelayMs = 100;
    ASSERT_TRUE(_controller.start());
    const HWND window = _controller.window().handle();

    auto menuCycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const TrayIconTest::MenuSeen menu = OpenAndCloseTrayMenu(_controller.window());
            ASSERT_TRUE(menu.shown && menu.closed) << "menu cycle " << i;
        }
    };
    auto serviceCycle = [&] {
        // Sent: each returns when its action has ended.
        SendMessageW(window, WM_COMMAND, Vantrel::ServiceCommandID(0, Vantrel::StartAction), 0);
        SendMessageW(window, WM_COMMAND, Vantrel::ServiceCommandID(0, Vantrel::StopAction), 0);
        ASSERT_EQ(static_cast<DWORD>(SERVICE_STOPPED), first.state());
        PostMessageW(window, WM_COMMAND, ID_ALL_SERVICES_START, 0);
        ASSERT_TRUE(TrayIconTest::PumpUntil(
            [&] { return second.state() == SERVICE_RUNNING && !_controller.window().isBusy(); }, 30000));
        PostMessageW(window, WM_COMMAND, ID_ALL_SERVICES_STOP, 0);
        ASSERT_TRUE(TrayIconTest::PumpUntil(
            [&] { return second.state() == SERVICE_STOPPED && !_controller.window().isBusy(); }, 30000));
    };

    // Warm-up: what first uses allocate once.
    menuCycles(10);
    serviceCycle();
    const long long warm = settledCount();

    menuCycles(200);
    const long long afterMenus = settledCount();
    for (int i = 0; i < 4; ++i)
        serviceCycle();
    const long long afterActions = settledCount();

    std::printf("live C++ allocations: %lld after warm-up, %lld after 200 menu cycles, %lld after 4 service "
                "cycles\n",
                warm, afterMenus, afterActions);
    EXPECT_EQ(warm, afterMenus) << "left behind by menu openings";
    EXPECT_EQ(afterMenus, afterActions) << "left behind by service actions";
}
