// The tray menu prepared against real services in Wine's SCM (running, stopped, paused, starting, missing),
// and its commands sent to the real window: service actions checked against a fresh status, the fixed
// commands, the Tools with their notices, the About box and the Session 0 switch.
#include "app/AboutBox.h"
#include "app/TrayMenu.h"
#include "app/VantrelWindow.h"
#include "foundation/AppName.h"
#include "foundation/Sentries.h"
#include "resource_about.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "tests/app/TrayMenuTestSupport.h"
#include "tests/support/TestProcesses.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestWindows.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/TrayIconTestSupport.h"
#include "windows/services/SessionZero.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace TrayIconTest;
using Vantrel::Configuration;
using Vantrel::ServiceSpecification;
using Windows::IconMenu;

namespace {

// Window whose service and fixed-command signals each append a line such as "stop <name>" or
// "start all" to signals, so a test can see which commands got as far as raising a signal, and in
// what order.
class MenuWindow : public Vantrel::Window {
public:
    MenuWindow()
    {
        _startServiceSignal.connect(
            [this](Vantrel::Window&, const ServiceSpecification& s) { record(L"start", s); });
        _stopServiceSignal.connect(
            [this](Vantrel::Window&, const ServiceSpecification& s) { record(L"stop", s); });
        _pauseServiceSignal.connect(
            [this](Vantrel::Window&, const ServiceSpecification& s) { record(L"pause", s); });
        _resumeServiceSignal.connect(
            [this](Vantrel::Window&, const ServiceSpecification& s) { record(L"resume", s); });
        _restartServiceSignal.connect(
            [this](Vantrel::Window&, const ServiceSpecification& s) { record(L"restart", s); });
        _startAllSignal.connect([this](Vantrel::Window&) { signals.push_back(L"start all"); });
        _stopAllSignal.connect([this](Vantrel::Window&) { signals.push_back(L"stop all"); });
        _restartAllSignal.connect([this](Vantrel::Window&) { signals.push_back(L"restart all"); });
        _configureSignal.connect([this](Vantrel::Window&) { signals.push_back(L"configure"); });
    }

    void useServices(const Configuration& configuration, const std::vector<ServiceSpecification>& services)
    {
        setConfiguration(WithServices(configuration, services));
    }

    // Sends a menu command the way the menu does: posted, then dispatched.
    void command(UINT id)
    {
        // Pumping messages for a short while lets the posted WM_COMMAND reach the window
        // procedure, so the command's checks and signals have run when this returns.
        PostMessageW(handle(), WM_COMMAND, id, 0);
        PumpFor(50);
    }

    HMENU popup() const { return trayIconMenuPopup(); }

    // Filled in order of arrival; tests clear it between steps that are checked separately.
    std::vector<std::wstring> signals;

private:
    void record(const wchar_t* action, const ServiceSpecification& service)
    {
        signals.push_back(std::wstring(action) + L" " + service.name);
    }
};

// Looks at every item of one level before descending into its submenus, so a match at the top wins
// over one deeper down; found is only written when a match is made.
bool FindItem(HMENU menu, const std::wstring& text, IconMenu::Item& found)
{
    for (const IconMenu::Item& item : IconMenu::GetItems(menu)) {
        if (item.text == text) {
            found = item;
            return true;
        }
    }
    for (const IconMenu::Item& item : IconMenu::GetItems(menu))
        if (item.subMenu && FindItem(item.subMenu, text, found))
            return true;
    return false;
}

// "10010": whether Start, Stop, Pause, Resume and Restart of service i are enabled.
std::string EnabledActions(HMENU menu, size_t serviceIndex)
{
    std::string enabled;
    for (int action = 0; action < Vantrel::ServiceActionCount; ++action) {
        UINT state = GetMenuState(menu, Vantrel::ServiceCommandID(serviceIndex, action), MF_BYCOMMAND);
        enabled += state == static_cast<UINT>(-1) ? '?' : (state & MF_GRAYED) ? '0' : '1';
    }
    return enabled;
}

class TrayMenuStateTest : public ::testing::Test {
protected:
    // The window gets its own desktop and the application name, and the default configuration is
    // set before createWindow; the short pump lets the creation messages be handled before a test
    // starts.
    void SetUp() override
    {
        UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
        window.setConfiguration(Defaults());
        ASSERT_TRUE(window.createWindow());
        PumpFor(50);
    }

    // Declared before window, so it is destroyed after the window; tests set the screen height
    // through it, and that height limits how many services stay in the top level.
    TestScreenHeight _screen;
    MenuWindow window;
};

ServiceSpecification EntryOf(const TestService& service)
{
    return ServiceSpecification(service.name(), service.displayName());
}

} // namespace

TEST_F(TrayMenuStateTest, StateIconsAndEnabledActionsFollowRealServices)
{
    // Four real test services: one left stopped, one accepting pause and continue, and one whose
    // start delay keeps it in SERVICE_START_PENDING while the menu is prepared.
    TestService running;
    TestService stopped;
    TestService pausable(L"--pausable");
    TestService starting(L"--start-delay=6000");
    running.startDirectly();
    pausable.startDirectly();
    starting.startDirectly();
    ASSERT_TRUE(running.waitForState(SERVICE_RUNNING, 10000));
    ASSERT_TRUE(pausable.waitForState(SERVICE_RUNNING, 10000));
    ASSERT_TRUE(starting.waitForState(SERVICE_START_PENDING, 10000));

    // Three at the top, the starting and the missing one under "<< More Services >>".
    _screen.set((3 + 6) * 39);
    const ServiceSpecification missing(L"VantrelTest_NoSuchService", L"Missing service");
    window.useServices(Defaults(),
                       {EntryOf(running), EntryOf(stopped), EntryOf(pausable), EntryOf(starting), missing});
    // Preparing reads each service's status and sets its state icon and which of its actions are
    // enabled.
    ASSERT_TRUE(window.prepareTrayIconMenu());

    struct Expected {
        std::wstring label;
        int icon;
        const char* enabled; // Start, Stop, Pause, Resume, Restart
    } expected[] = {
        {running.displayName(), IDI_STATE_RUNNING, "01001"}, // stop accepted, pause not
        {stopped.displayName(), -1, "10000"},
        {pausable.displayName(), IDI_STATE_RUNNING, "01101"},
        {starting.displayName(), IDI_STATE_PENDING, "00000"},
        {L"Missing service", IDI_STATE_UNKNOWN, "00000"},
    };
    // The label is found by its text anywhere in the menu, while EnabledActions addresses each
    // service by its index in the list given above.
    for (size_t i = 0; i < 5; ++i) {
        IconMenu::Item item;
        ASSERT_TRUE(FindItem(window.popup(), expected[i].label, item)) << i;
        EXPECT_EQ(item.iconID, expected[i].icon) << i;
        EXPECT_EQ(EnabledActions(window.popup(), i), expected[i].enabled) << i;
    }
    IconMenu::Item more;
    ASSERT_TRUE(FindItem(window.popup(), L"<< More Services >>", more));
    // With three services at the top, the fourth is the first entry under "<< More Services >>".
    EXPECT_EQ(IconMenu::GetItems(more.subMenu)[0].text, starting.displayName());

    // Paused, and the others moved on: the next preparation follows.
    ASSERT_TRUE(pausable.controlDirectly(SERVICE_CONTROL_PAUSE));
    ASSERT_TRUE(pausable.waitForState(SERVICE_PAUSED, 10000));
    // The formerly stopped service is now running as well, so the second preparation has to pick
    // up both changes.
    ASSERT_TRUE(stopped.runDirectly(10000));
    ASSERT_TRUE(window.prepareTrayIconMenu());
    IconMenu::Item item;
    ASSERT_TRUE(FindItem(window.popup(), pausable.displayName(), item));
    EXPECT_EQ(item.iconID, IDI_ACTION_PAUSE);
    // Paused: Stop, Resume and Restart are allowed, Start and Pause are not.
    EXPECT_EQ(EnabledActions(window.popup(), 2), "01011");
    ASSERT_TRUE(FindItem(window.popup(), stopped.displayName(), item));
    EXPECT_EQ(item.iconID, IDI_STATE_RUNNING);
    EXPECT_EQ(EnabledActions(window.popup(), 1), "01001");
}

TEST_F(TrayMenuStateTest, WithStartHiddenStopAndPauseOfARunningServiceFollowTheirRules)
{
    TestService pausable(L"--pausable");
    ASSERT_TRUE(pausable.runDirectly(10000));
    Configuration configuration = Defaults();
    // Hiding Start and Configure removes those items, so the Start identifier of service 0 is
    // absent while Stop and Pause still follow the service's accepted controls.
    configuration.showStart() = false;
    configuration.showConfigure() = false;
    window.useServices(configuration, {EntryOf(pausable)});
    ASSERT_TRUE(window.prepareTrayIconMenu());
    EXPECT_EQ(EnabledActions(window.popup(), 0), "?1101"); // Start is not in the menu at all
}

TEST_F(TrayMenuStateTest, AServiceCommandIsCheckedAgainstAFreshStatusAndDroppedWhenStale)
{
    TestService service;
    window.useServices(Defaults(), {EntryOf(service)});
    ASSERT_TRUE(window.prepareTrayIconMenu());
    ASSERT_EQ(EnabledActions(window.popup(), 0), "10000");

    // Another program starts it while the menu is open: the user's Start does nothing.
    ASSERT_TRUE(service.runDirectly(10000));
    // The command is checked against the service's current status, not against what the menu
    // showed, so Start of a service that is now running raises no signal.
    window.command(Vantrel::ServiceCommandID(0, Vantrel::StartAction));
    EXPECT_TRUE(window.signals.empty());

    // Stop was grayed in the menu, but the fresh status allows it.
    window.command(Vantrel::ServiceCommandID(0, Vantrel::StopAction));
    window.command(Vantrel::ServiceCommandID(0, Vantrel::RestartAction));
    window.command(Vantrel::ServiceCommandID(0, Vantrel::PauseAction)); // not pausable
    EXPECT_EQ(window.signals,
              (std::vector<std::wstring>{L"stop " + service.name(), L"restart " + service.name()}));

    // Busy: nothing goes through. A service that is not in the list neither.
    window.signals.clear();
    // While the window is busy the same Stop is dropped; index 7 lies past the one-service list
    // and is dropped as well.
    window.setBusy(true, L"Stopping", true, true);
    window.command(Vantrel::ServiceCommandID(0, Vantrel::StopAction));
    window.setBusy(false, L"", true, true);
    window.command(Vantrel::ServiceCommandID(7, Vantrel::StopAction));
    EXPECT_TRUE(window.signals.empty());
}

TEST_F(TrayMenuStateTest, FixedCommandsRaiseTheirSignalsAndExitClosesTheWindow)
{
    struct Case {
        UINT id;
        const wchar_t* signal;
    } cases[] = {{ID_CONFIGURE, L"configure"},
                 {ID_ALL_SERVICES_START, L"start all"},
                 {ID_ALL_SERVICES_STOP, L"stop all"},
                 {ID_ALL_SERVICES_RESTART, L"restart all"}};
    for (const Case& c : cases) {
        window.signals.clear();
        window.command(c.id);
        EXPECT_EQ(window.signals, std::vector<std::wstring>{c.signal}) << c.id;
    }
    // The handle is kept because after Exit the window is gone, and IsWindow on the saved value
    // must then fail.
    HWND handle = window.handle();
    window.command(ID_APP_EXIT);
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(TrayMenuStateTest, ToolsOpenWithANoticeOrTellThatTheyCouldNotBeOpened)
{
    // The spy records the tray icon notifications; only NIM_MODIFY calls with NIF_INFO count as
    // balloons.
    ShellNotifySpy spy;
    TraceCapture trace;
    std::set<DWORD> before = ProcessesNamed(L"taskmgr.exe");
    window.command(ID_TOOLS_TASK_MANAGER);
    // The launched Task Manager is ended here so that it does not outlive the test.
    EXPECT_EQ(1, EndNewProcesses(L"taskmgr.exe", before)) << "no new process to end";
    window.command(ID_TOOLS_SERVICES); // Wine has no such console

    std::vector<ShellNotifySpy::Call> balloons = spy.callsWith(NIM_MODIFY, NIF_INFO);
    ASSERT_EQ(balloons.size(), 2u);
    // The first balloon announces the opened tool and the second reports the failure; both carry
    // the program name as title, a five-second timeout and the information icon.
    EXPECT_STREQ(balloons[0].data.szInfo,
                 L"\"Task Manager\" has been opened... it may take a second or two to come up.");
    EXPECT_STREQ(balloons[1].data.szInfo, L"Unable to open Services.");
    for (const ShellNotifySpy::Call& balloon : balloons) {
        EXPECT_STREQ(balloon.data.szInfoTitle, L"Vantrel");
        EXPECT_EQ(balloon.data.uTimeout, 5000u);
        EXPECT_EQ(balloon.data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    }
    EXPECT_TRUE(trace.containsText(L"\"Unable to launch the program!\""));
    EXPECT_TRUE(
        trace.containsLine(L"LaunchWithShell: ShellExecute returns [2]: [Unable to access the file]."));
}

TEST_F(TrayMenuStateTest, SessionZeroCommandTellsOnlyTheTraceWhenItCannotSwitch)
{
    // A supported-marker left behind earlier would change the first case, so it is removed first;
    // each case then creates its own marker, runs the command and deletes the marker again.
    DeleteFileW(Windows::ForceSessionZeroSupportedFile);
    struct Case {
        const wchar_t* marker;
        const wchar_t* traced;
    } cases[] = {
        {Windows::ForceSessionZeroNotSupportedFile,
         L"\"Shouldn't try isolated Session 0 when not supported!\""},
        // Wine's winsta.dll has no switch export.
        {Windows::ForceSessionZeroSupportedFile,
         L"Window::onSwitchToSessionZero: Failed: [Windows API error]."},
    };
    for (const Case& c : cases) {
        HANDLE marker = CreateFileW(c.marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(marker, INVALID_HANDLE_VALUE);
        CloseHandle(marker);
        ShellNotifySpy spy;
        TraceCapture trace;
        // The command runs while the marker exists, so the marker decides whether the switch is
        // attempted at all.
        window.command(ID_TOOLS_SESSION_ZERO);
        DeleteFileW(c.marker);
        EXPECT_TRUE(trace.containsText(c.traced));
        EXPECT_TRUE(spy.callsWith(NIM_MODIFY, NIF_INFO).empty()); // no balloon either way
    }
}

namespace {

// Texts read from the About dialog by the timer callback; s_about points at the test's copy only
// while the dialog can be open, because a timer without a window carries no context of its own.
struct AboutShown {
    std::wstring caption;
    std::wstring product;
    std::wstring link;
};
AboutShown* s_about = nullptr;

// Runs on this thread's timer inside the About box's modal loop; until a visible dialog exists it
// returns and fires again, then it stops the timer, reads caption, product and link, and posts
// IDOK so the dialog closes and window.command can return.
void CALLBACK ReadAndCloseAboutBox(HWND, UINT, UINT_PTR timerID, DWORD)
{
    HWND dialog = VisibleDialogOfThisThread();
    if (!dialog)
        return;
    KillTimer(nullptr, timerID);
    s_about->caption = TextOf(dialog);
    s_about->product = TextOf(GetDlgItem(dialog, IDC_ABOUT_PRODUCT));
    s_about->link = TextOf(GetDlgItem(dialog, IDC_ABOUT_WEBSITE));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

} // namespace

TEST_F(TrayMenuStateTest, AboutShowsTheProgramsOwnVersionResource)
{
    AboutShown shown;
    s_about = &shown;
    UINT_PTR timer = SetTimer(nullptr, 0, 100, ReadAndCloseAboutBox);
    window.command(ID_APP_ABOUT);
    // Killing the timer again covers the case where the callback never found the dialog.
    KillTimer(nullptr, timer);
    s_about = nullptr;

    // The same reader with a null module gives the texts the dialog is expected to show.
    Vantrel::AboutInfo info = Vantrel::ReadAboutInfo(nullptr);
    EXPECT_EQ(shown.caption, L"About Vantrel");
    EXPECT_EQ(shown.product.rfind(L"Vantrel Version ", 0), 0u) << shown.product;
    // The product control holds the product line and the legal notice separated by a blank line.
    EXPECT_EQ(shown.product, info.productLine + L"\n\n" + info.legalNotice);
    EXPECT_EQ(shown.link, info.companyWebSite);
}
