// The long run: the real Vantrel.exe opens and closes its menu 500 times and starts and stops real services
// 100 times; what it holds (handles, GDI and USER objects, private bytes) is measured from outside before
// and after and printed. Growth beyond 1% is a leak.
#include "app/TrayMenu.h"
#include "foundation/UnicodeUtils.h"
#include "resource_menu.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSettings.h"
#include "tests/support/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace ProgramDriver;
using namespace TestSettings;
using TrayIconTest::MenuSeen;

namespace {

const DWORD StartMs = 60000;
const DWORD ActionMs = 90000;
const int MenuCycles = 500;
const int ServiceCycles = 100;
const int AllServicesCycles = 10;
const double AllowedGrowthPercent = 1.0;

// Sends a menu command once the program is idle (a busy one drops commands) and waits until the service
// reaches the state; sends it again if the command was dropped all the same. False when it never does.
bool Act(const ProgramProcess& program, UINT command, const std::vector<const TestService*>& services,
         DWORD wanted, int& resent)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!TrayIconTest::PumpUntil(ProgramIdle, ActionMs))
            return false;
        resent += attempt > 0;
        PostMessageW(program.mainWindow(), WM_COMMAND, command, 0);
        auto reached = [&] {
            for (const TestService* service : services) {
                if (service->state() != wanted)
                    return false;
            }
            return true;
        };
        if (TrayIconTest::PumpUntil(reached, ActionMs))
            return true;
    }
    std::printf("command %u: no effect; idle %d; states", command, ProgramIdle());
    for (const TestService* service : services)
        std::printf(" %lu", service->state());
    std::printf("\n");
    for (const std::wstring& tip : TrayIconTest::ShellTipTexts())
        std::printf("  tip: %ls\n", tip.c_str());
    return false;
}

// The program's figures once it has settled: the lowest of three readings a third of a second apart, so
// that a worker thread still ending or a timer's handle is not taken for growth (a leak raises the floor).
ResourceFigures MeasureSettled(const ProgramProcess& program)
{
    ResourceFigures lowest;
    for (int reading = 0; reading < 3; ++reading) {
        TrayIconTest::PumpFor(330);
        const ResourceFigures now = MeasureProcess(program.handle(), program.id());
        if (reading == 0) {
            lowest = now;
            continue;
        }
        lowest.handleCount = std::min(lowest.handleCount, now.handleCount);
        lowest.gdiObjects = std::min(lowest.gdiObjects, now.gdiObjects);
        lowest.userObjects = std::min(lowest.userObjects, now.userObjects);
        lowest.privateBytes = std::min(lowest.privateBytes, now.privateBytes);
        lowest.commitCharge = std::min(lowest.commitCharge, now.commitCharge);
        lowest.handlesProbed = std::min(lowest.handlesProbed, now.handlesProbed);
        lowest.gdiTableEntries = std::min(lowest.gdiTableEntries, now.gdiTableEntries);
        lowest.windows = std::min(lowest.windows, now.windows);
        lowest.privateCommitted = std::min(lowest.privateCommitted, now.privateCommitted);
    }
    return lowest;
}

double SecondsSince(ULONGLONG began)
{
    return (GetTickCount64() - began) / 1000.0;
}

} // namespace

TEST(LongRun, MenuAndServiceCyclesLeaveTheProgramsResourcesWhereTheyWere)
{
    VirtualDesktop desktop(L"VantrelLongRun" + std::to_wstring(GetCurrentProcessId()), true);
    StoredSettings saved;
    TestService::RemoveLeftovers();
    TestService first, second;
    StoredSettings::write(REG_SZ, StoredForm(Managing({{first.name(), first.displayName()},
                                                       {second.name(), second.displayName()}})));

    ProgramProcess program(L"", desktop.qualifiedName());
    ASSERT_TRUE(program.waitForWindow(L"Vantrel Main Window", StartMs));
    ASSERT_TRUE(TrayIconTest::PumpUntil(ProgramIdle, StartMs));
    const ResourceFigures launched = MeasureSettled(program);

    // Warm-up: what the first uses allocate once (menu images, thread pools, the shell's connections).
    int resent = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(OpenAndCloseProgramMenu(program).shown);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Act(program, Vantrel::ServiceCommandID(0, Vantrel::StartAction), {&first},
                        SERVICE_RUNNING, resent));
        ASSERT_TRUE(Act(program, Vantrel::ServiceCommandID(0, Vantrel::StopAction), {&first}, SERVICE_STOPPED,
                        resent));
    }
    ASSERT_TRUE(Act(program, ID_ALL_SERVICES_START, {&first, &second}, SERVICE_RUNNING, resent));
    ASSERT_TRUE(Act(program, ID_ALL_SERVICES_STOP, {&first, &second}, SERVICE_STOPPED, resent));
    ASSERT_TRUE(TrayIconTest::PumpUntil(ProgramIdle, ActionMs));
    const ResourceFigures start = MeasureSettled(program);

    ULONGLONG began = GetTickCount64();
    int clicks = 0;
    for (int i = 0; i < MenuCycles; ++i) {
        MenuSeen menu = OpenAndCloseProgramMenu(program);
        ASSERT_TRUE(menu.shown && menu.closed)
            << "menu cycle " << i << (menu.shown ? ": it stayed open" : "");
        clicks += menu.clicks;
    }
    const double menuSeconds = SecondsSince(began);

    began = GetTickCount64();
    for (int i = 0; i < ServiceCycles; ++i) {
        const size_t index = static_cast<size_t>(i % 2);
        const TestService* service = index == 0 ? &first : &second;
        ASSERT_TRUE(Act(program, Vantrel::ServiceCommandID(index, Vantrel::StartAction), {service},
                        SERVICE_RUNNING, resent))
            << "start, cycle " << i;
        ASSERT_TRUE(Act(program, Vantrel::ServiceCommandID(index, Vantrel::StopAction), {service},
                        SERVICE_STOPPED, resent))
            << "stop, cycle " << i;
    }
    const double serviceSeconds = SecondsSince(began);

    began = GetTickCount64();
    for (int i = 0; i < AllServicesCycles; ++i) {
        ASSERT_TRUE(Act(program, ID_ALL_SERVICES_START, {&first, &second}, SERVICE_RUNNING, resent))
            << "start all, cycle " << i;
        ASSERT_TRUE(Act(program, ID_ALL_SERVICES_STOP, {&first, &second}, SERVICE_STOPPED, resent))
            << "stop all, cycle " << i;
    }
    const double allSeconds = SecondsSince(began);
    ASSERT_TRUE(TrayIconTest::PumpUntil(ProgramIdle, ActionMs));
    const ResourceFigures end = MeasureSettled(program);

    std::printf("Vantrel.exe long run\n");
    std::printf("  %d menu cycles in %.1f s (%.0f ms each, %d clicks)\n", MenuCycles, menuSeconds,
                menuSeconds * 1000 / MenuCycles, clicks);
    std::printf("  %d service start/stop cycles in %.1f s (%.2f s each)\n", ServiceCycles, serviceSeconds,
                serviceSeconds / ServiceCycles);
    std::printf("  %d All Services start/stop cycles of 2 services in %.1f s; commands sent again: %d\n",
                AllServicesCycles, allSeconds, resent);
    std::printf("after launch -> after warm-up:\n%s", DescribeGrowth(launched, start).c_str());
    std::printf("start (after warm-up) -> end:\n%s", DescribeGrowth(start, end).c_str());
    std::fflush(stdout);
    EXPECT_EQ(std::vector<std::string>(), FiguresGrownBeyond(start, end, AllowedGrowthPercent));
    // Every figure that Wine gives must have been read, or its growth would go unjudged.
    for (const ResourceFigures* figures : {&start, &end}) {
        EXPECT_GT(figures->commitCharge, 0u);
        EXPECT_GT(figures->handlesProbed, 0u);
        EXPECT_GT(figures->gdiTableEntries, 0u);
        EXPECT_GT(figures->windows, 0u);
        EXPECT_GT(figures->privateCommitted, 0u);
    }

    EXPECT_TRUE(program.end(10000));
    EXPECT_EQ(0u, program.exitCode());
}
