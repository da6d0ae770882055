// The real Vantrel.exe under Wine: hostile stored settings at start-up, two copies launched at the same
// moment, and "-stop" with three copies running. Each run is launched into a virtual desktop of this test,
// where its tray icon, balloons, dialog and menu can be seen, and ended on every path.
#include "foundation/UnicodeUtils.h"
#include "tests/reliability/HostileCorpus.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestSettings.h"
#include "tests/support/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace ProgramDriver;
using namespace Reliability;
using namespace TestSettings;

namespace {

const DWORD StartMs = 60000;
const std::wstring FirstRunText =
    L"Vantrel is ready.\n\nPlease configure Vantrel by selecting the services to be managed.";

std::vector<Windows::ServiceSpecification> SelectedServices(const Vantrel::Configuration& configuration)
{
    Vantrel::ServiceGroup group;
    configuration.findSelectedGroup(group);
    return group.services;
}

Vantrel::Configuration OneService()
{
    Vantrel::Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"g";
    group.services = {Windows::ServiceSpecification(L"Spooler", L"Print Spooler")};
    configuration.groups().push_back(group);
    configuration.selectedGroup() = L"g";
    return configuration;
}

// The program's main windows in the test's desktop.
std::vector<HWND> MainWindows()
{
    std::vector<HWND> found;
    for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, L"Vantrel Main Window"); window;
         window = FindWindowExW(nullptr, window, nullptr, L"Vantrel Main Window"))
        found.push_back(window);
    return found;
}

// Ends every copy with "Vantrel.exe -stop" run in `desktop`; true when that copy ended with 0.
bool StopWithTheCommand(const std::wstring& desktop)
{
    ProgramProcess stop(L"-stop", desktop);
    return stop.launched() && stop.waitForExit(StartMs) && stop.exitCode() == 0;
}

class RealProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_desktop = new VirtualDesktop(L"VantrelReliability" + std::to_wstring(GetCurrentProcessId()), true);
    }
    static void TearDownTestSuite()
    {
        delete s_desktop;
        s_desktop = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(VantrelPath().empty()); }

    static VirtualDesktop* s_desktop;
    StoredSettings _saved;
};

VirtualDesktop* RealProgramTest::s_desktop = nullptr;

} // namespace

TEST_F(RealProgramTest, HostileStoredSettingsStartTheProgramWithTheirOutcome)
{
    const char* chosen[] = {
        "truncated", "billion-laughs",         "deep-nesting",     "over-size-4mib",        "binary-type",
        "non-bmp",   "five-thousand-services", "hotkey-minus-one", "selected-group-missing"};
    const std::vector<HostileCase> corpus = HostileCorpus();
    for (const char* name : chosen) {
        SCOPED_TRACE(name);
        auto found =
            std::find_if(corpus.begin(), corpus.end(), [&](const HostileCase& c) { return c.name == name; });
        ASSERT_NE(corpus.end(), found);
        const HostileCase& hostile = *found;
        const RegistryValue value = RegistryFormOf(hostile);
        StoredSettings::write(value.type, value.bytes);
        const RawValue stored = StoredSettings::read();
        const Vantrel::Configuration expected =
            hostile.registryOutcome == Outcome::Loads ? hostile.expected : Vantrel::Configuration();
        const bool firstRun = SelectedServices(expected).empty();

        ProgramProcess program(L"", s_desktop->qualifiedName());
        ASSERT_TRUE(program.launched());
        ASSERT_TRUE(program.waitForWindow(L"Vantrel Main Window", StartMs))
            << "exit code " << program.exitCode();
        if (firstRun) {
            HWND dialog = program.waitForWindow(L"Configure Vantrel", StartMs);
            ASSERT_TRUE(dialog) << "the settings dialog of a first run";
            EXPECT_EQ(FirstRunText, TrayIconTest::WaitForShellBalloon(5000));
            PressButton(dialog, IDCANCEL);
            EXPECT_TRUE(TrayIconTest::PumpUntil([&] { return !IsWindow(dialog); }, 10000));
        } else {
            EXPECT_EQ(L"Vantrel is ready.",
                      TrayIconTest::WaitForShellBalloon(StartMs)); // 5,000 services: ~5 s
        }
        // The menu opens (what it lists is checked in-process: another process's menu cannot be read here).
        EXPECT_TRUE(OpenAndCloseProgramMenu(program).shown);
        EXPECT_TRUE(program.running());

        EXPECT_TRUE(StopWithTheCommand(s_desktop->qualifiedName()));
        EXPECT_TRUE(program.waitForExit(10000));
        EXPECT_EQ(0u, program.exitCode());
        EXPECT_TRUE(StoredSettings::read() == stored) << "the stored settings changed";
    }
}

TEST_F(RealProgramTest, TwoCopiesLaunchedAtTheSameMomentLeaveOneRunning)
{
    const std::vector<BYTE> stored = StoredForm(OneService());
    StoredSettings::write(REG_SZ, stored);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ProgramProcess first(L"", s_desktop->qualifiedName(), true);
        ProgramProcess second(L"", s_desktop->qualifiedName(), true);
        ASSERT_TRUE(first.launched() && second.launched());
        first.resume();
        second.resume();

        // One of them ends at once with 0; the other runs with its window and icon.
        ASSERT_TRUE(TrayIconTest::PumpUntil([&] { return !first.running() || !second.running(); }, StartMs));
        ProgramProcess& survivor = first.running() ? first : second;
        ProgramProcess& refused = first.running() ? second : first;
        EXPECT_EQ(0u, refused.exitCode());
        ASSERT_TRUE(survivor.waitForWindow(L"Vantrel Main Window", StartMs));
        TrayIconTest::PumpFor(1000);
        EXPECT_TRUE(survivor.running());
        EXPECT_EQ(1u, MainWindows().size());
        EXPECT_TRUE(OpenAndCloseProgramMenu(survivor).shown);

        EXPECT_TRUE(StopWithTheCommand(s_desktop->qualifiedName()));
        EXPECT_TRUE(survivor.waitForExit(10000));
        EXPECT_EQ(0u, survivor.exitCode());
    }
    EXPECT_TRUE(StoredSettings::read().bytes == stored);
}

TEST_F(RealProgramTest, StopRequestEndsThreeRunningCopies)
{
    StoredSettings::write(REG_SZ, StoredForm(OneService()));
    // A copy finds another by its window in its own desktop only: one per desktop all start.
    VirtualDesktop second(L"VantrelReliabilityB" + std::to_wstring(GetCurrentProcessId()), false);
    VirtualDesktop third(L"VantrelReliabilityC" + std::to_wstring(GetCurrentProcessId()), false);
    std::vector<std::unique_ptr<ProgramProcess>> copies;
    for (const VirtualDesktop* desktop : {s_desktop, &second, &third})
        copies.push_back(std::make_unique<ProgramProcess>(L"", desktop->qualifiedName()));
    ASSERT_TRUE(copies[0]->waitForWindow(L"Vantrel Main Window", StartMs));
    TrayIconTest::PumpFor(3000);
    for (const auto& copy : copies)
        ASSERT_TRUE(copy->running());

    const ULONGLONG began = GetTickCount64();
    EXPECT_TRUE(StopWithTheCommand(s_desktop->qualifiedName()));
    for (const auto& copy : copies) {
        EXPECT_TRUE(copy->waitForExit(10000));
        EXPECT_EQ(0u, copy->exitCode());
    }
    std::printf("-stop ended three copies in %llu ms\n", GetTickCount64() - began);

    // The program starts again afterwards, as the only copy.
    ProgramProcess again(L"", s_desktop->qualifiedName());
    EXPECT_TRUE(again.waitForWindow(L"Vantrel Main Window", StartMs));
    EXPECT_TRUE(OpenAndCloseProgramMenu(again).shown);
    EXPECT_TRUE(StopWithTheCommand(s_desktop->qualifiedName()));
    EXPECT_TRUE(again.waitForExit(10000));
}

// A close while the settings dialog is open (here the first run's) cancels the dialog and ends the program,
// instead of leaving a process with neither window nor icon that "-stop" can no longer find.
TEST_F(RealProgramTest, ACloseWhileTheSettingsDialogIsOpenEndsTheProgram)
{
    for (bool withTheCommand : {true, false}) {
        SCOPED_TRACE(withTheCommand ? "-stop" : "WM_CLOSE to the main window");
        StoredSettings::write(REG_SZ, StoredForm(Vantrel::Configuration()));
        ProgramProcess program(L"", s_desktop->qualifiedName());
        ASSERT_TRUE(program.waitForWindow(L"Vantrel Main Window", StartMs));
        HWND dialog = program.waitForWindow(L"Configure Vantrel", StartMs);
        ASSERT_TRUE(dialog) << "the settings dialog of a first run";

        if (withTheCommand)
            EXPECT_TRUE(StopWithTheCommand(s_desktop->qualifiedName()));
        else
            PostMessageW(program.mainWindow(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(program.waitForExit(10000))
            << "still running with " << program.windows().size() << " windows";
        EXPECT_EQ(0u, program.exitCode());
        EXPECT_TRUE(MainWindows().empty());
    }
}
