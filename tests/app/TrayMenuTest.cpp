// The tray menu's structure as built from the settings, read back from the menu handles: the item sequences
// of a table of configurations, identifiers, icons and states of the items, "<< More Services >>", and the
// yield to the message queue during a long build.
#include "app/TrayMenu.h"

#include "app/VantrelWindow.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "tests/app/TrayMenuTestSupport.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestWindows.h"
#include "tests/support/TraceCapture.h"
#include "windows/services/SessionZero.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Vantrel::Configuration;
using Vantrel::ServiceSpecification;
using Windows::IconMenu;

namespace {

// The window's menu side, without creating the window: the menu is built from the settings alone.
class MenuWindow : public Vantrel::Window {
public:
    // Sets the configuration, loads its services and builds the menu in that order, so each build
    // starts from the given settings alone; no window is created, and the build's result is
    // checked here.
    void apply(const Configuration& configuration, const std::vector<ServiceSpecification>& services)
    {
        setConfiguration(WithServices(configuration, services));
        loadServices();
        EXPECT_TRUE(buildTrayIconMenu());
    }
    HMENU popup() const { return trayIconMenuPopup(); }
    // The top-level limit that the last build computed from the screen height and the icon size.
    uint16_t maxTopLevelServices() const { return _maxTopLevelServices; }
};

// "Configure...*|-|Alpha{Start|Stop}|Exit": items by text, '-' for a separator, '*' for the default item,
// submenus in braces.
std::wstring Describe(HMENU menu)
{
    // Walks the items in order and recurses into submenus; separators are checked first because
    // they carry no text, and only items without a submenu can be marked, since GetMenuDefaultItem
    // with FALSE returns a command identifier. Example: a default Configure, a separator and Exit
    // give "Configure...*|-|Exit".
    std::wstring text;
    UINT defaultID = GetMenuDefaultItem(menu, FALSE, 0);
    for (const IconMenu::Item& item : IconMenu::GetItems(menu)) {
        if (!text.empty())
            text += L"|";
        if (item.type & MFT_SEPARATOR) {
            text += L"-";
            continue;
        }
        text += item.text;
        if (item.subMenu)
            text += L"{" + Describe(item.subMenu) + L"}";
        else if (item.id == defaultID)
            text += L"*";
    }
    return text;
}

// Every switch off; the expected sequences below show that Exit still remains and that services
// still appear as popups.
Configuration NothingShown()
{
    Configuration configuration = Defaults();
    configuration.showStart() = configuration.showStop() = configuration.showPause() = false;
    configuration.showResume() = configuration.showRestart() = configuration.showConfigure() = false;
    configuration.showAllServices() = configuration.showTools() = configuration.showAbout() = false;
    return configuration;
}

// Service i is named svc<i> and shown as S<i>; Services(2) gives svc0/S0 and svc1/S1, and a count
// of 0 gives an empty list.
std::vector<ServiceSpecification> Services(int count)
{
    std::vector<ServiceSpecification> services;
    for (int i = 0; i < count; ++i)
        services.emplace_back(L"svc" + std::to_wstring(i), L"S" + std::to_wstring(i));
    return services;
}

// "S<from>{}|...|S<to - 1>{}"
std::wstring EmptyServicePopups(int from, int to)
{
    // With every action hidden each service popup is empty; EmptyServicePopups(19, 21) gives
    // "S19{}|S20{}", and equal bounds give nothing at all.
    std::wstring text;
    for (int i = from; i < to; ++i)
        text += (text.empty() ? L"" : L"|") + (L"S" + std::to_wstring(i)) + L"{}";
    return text;
}

// The Tools submenu without "Switch to Session 0...", which is only added when session 0 is
// reported as supported.
const std::wstring Tools = L"Tools{Services...|Event Viewer...|Task Manager...|Computer Management...}";
const std::wstring AllServices = L"All Services{Start|Stop|-|Restart}";

class TrayMenuTest : public ::testing::Test {
protected:
    // The session 0 answer is cached; resetting it makes each test ask again.
    void SetUp() override { Windows::ResetSessionZeroSupportCache(); }

    TestScreenHeight _screen;
};

} // namespace

TEST_F(TrayMenuTest, ConfigurationsBuildTheirItemSequences)
{
    // A local service and a remote one; the remote one's label gains " @ SERVER7".
    const std::vector<ServiceSpecification> two = {
        ServiceSpecification(L"Alpha", L"Alpha"),
        ServiceSpecification(L"Spooler", L"Print Spooler", L"SERVER7")};
    struct Case {
        const char* name;
        Configuration configuration;
        std::vector<ServiceSpecification> services;
        std::wstring expected;
    };
    std::vector<Case> cases;
    cases.push_back({"no services: no All Services though it is shown",
                     Defaults(),
                     {},
                     L"Configure...*|-|" + Tools + L"|About...|-|Exit"});
    // Exit is the one item that no switch removes.
    cases.push_back({"all flags off", NothingShown(), {}, L"Exit"});
    // Services stay in the menu as empty popups, followed by a separator before Exit, even when
    // every switch is off.
    cases.push_back(
        {"all flags off, with services", NothingShown(), two, L"Alpha{}|Print Spooler @ SERVER7{}|-|Exit"});
    cases.push_back(
        {"everything", Defaults(), two,
         L"Configure...*|-|Alpha{Start|Stop|Pause|Resume|-|Restart}|Print Spooler @ SERVER7{Start|Stop|"
         L"Pause|Resume|-|Restart}|-|" +
             AllServices + L"|-|" + Tools + L"|About...|-|Exit"});
    Configuration onlyRestart = Defaults();
    onlyRestart.showStart() = onlyRestart.showStop() = onlyRestart.showPause() = onlyRestart.showResume() =
        false;
    cases.push_back({"only Restart: no separator in the service popups", onlyRestart, two,
                     L"Configure...*|-|Alpha{Restart}|Print Spooler @ SERVER7{Restart}|-|" + AllServices +
                         L"|-|" + Tools + L"|About...|-|Exit"});
    Configuration noRestart = Defaults();
    noRestart.showRestart() = false;
    noRestart.showStart() = false;
    cases.push_back({"Start and Restart hidden",
                     noRestart,
                     {two[0]},
                     L"Configure...*|-|Alpha{Stop|Pause|Resume|-}|-|" + AllServices + L"|-|" + Tools +
                         L"|About...|-|Exit"});
    Configuration aboutWithoutTools = Defaults();
    aboutWithoutTools.showTools() = false;
    cases.push_back({"About without Tools: a separator before About",
                     aboutWithoutTools,
                     {},
                     L"Configure...*|-|About...|-|Exit"});
    Configuration onlyAbout = NothingShown();
    onlyAbout.showAbout() = true;
    cases.push_back({"only About", onlyAbout, {}, L"About...|-|Exit"});
    Configuration onlyTools = NothingShown();
    onlyTools.showTools() = true;
    cases.push_back({"only Tools", onlyTools, {}, Tools + L"|-|Exit"});
    Configuration noConfigure = Defaults();
    noConfigure.showConfigure() = false;
    noConfigure.showAllServices() = false;
    cases.push_back({"no Configure, no All Services",
                     noConfigure,
                     {two[0]},
                     L"Alpha{Start|Stop|Pause|Resume|-|Restart}|-|" + Tools + L"|About...|-|Exit"});

    // A new window for each case, so no menu or configuration carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWindow window;
        window.apply(c.configuration, c.services);
        EXPECT_EQ(Describe(window.popup()), c.expected);
    }
}

TEST_F(TrayMenuTest, ServicesBeyondTheLimitGoUnderMoreServices)
{
    Configuration configuration = NothingShown();
    configuration.showConfigure() = true;
    // For 25 services the limit follows screen height and icon size: at a height of 1000, 19
    // large-icon or 37 small-icon services fit, at 240 none does, and a height of 0 cannot be
    // read, which is traced and gives 30; services past the limit go, in order, under "<< More
    // Services >>".
    struct Case {
        int screenHeight;
        bool smallIcons;
        uint16_t limit;
        std::wstring expected;
    } cases[] = {
        {1000, false, 19,
         L"Configure...*|-|" + EmptyServicePopups(0, 19) + L"|<< More Services >>{" +
             EmptyServicePopups(19, 25) + L"}|-|Exit"},
        {1000, true, 37, L"Configure...*|-|" + EmptyServicePopups(0, 25) + L"|-|Exit"},
        {240, false, 0, L"Configure...*|-|<< More Services >>{" + EmptyServicePopups(0, 25) + L"}|-|Exit"},
        // Very small screens: the negative value wraps around and every service stays at the top.
        {100, false, static_cast<uint16_t>(-4), L"Configure...*|-|" + EmptyServicePopups(0, 25) + L"|-|Exit"},
        {0, false, 30, L"Configure...*|-|" + EmptyServicePopups(0, 25) + L"|-|Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "height " << c.screenHeight << (c.smallIcons ? " small" : " large"));
        // The height and the icon size are set before the window is built, since the limit is
        // computed during the build.
        _screen.set(c.screenHeight);
        configuration.showSmallIcons() = c.smallIcons;
        TraceCapture trace;
        MenuWindow window;
        window.apply(configuration, Services(25));
        EXPECT_EQ(window.maxTopLevelServices(), c.limit);
        EXPECT_EQ(Describe(window.popup()), c.expected);
        // The limit is a uint16_t, so the traced number is its unsigned value, for example 65532
        // for the wrapped case.
        EXPECT_TRUE(trace.containsLine(
            L"Window::buildTrayIconMenu: Maximum number of services in the top level menu = [" +
            std::to_wstring(c.limit) + L"]."));
        // Only an unreadable height, below 1, is reported in the trace.
        EXPECT_EQ(trace.containsText(L"\"Unable to get the height of the screen!\""), c.screenHeight < 1);
        EXPECT_TRUE(trace.containsText(L"Building the menu: Completed. Elapsed time: "));
        EXPECT_EQ(IconMenu::IconSize(), c.smallIcons ? 16 : 32);
    }
}

TEST_F(TrayMenuTest, ItemsCarryTheirIdentifiersIconsAndStates)
{
    // Two services with every switch on, built but not yet prepared.
    MenuWindow window;
    window.apply(Defaults(), Services(2));
    HMENU top = window.popup();
    std::vector<IconMenu::Item> items = IconMenu::GetItems(top);
    // Configure, separator, S0, S1, separator, All Services, separator, Tools, About, separator,
    // Exit: eleven items, which fixes the indexes used below.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(GetMenuDefaultItem(top, FALSE, 0), static_cast<UINT>(ID_CONFIGURE));
    EXPECT_EQ(items[0].iconID, IDI_CONFIGURE);
    EXPECT_EQ(items[2].iconID, -1); // no state icon before the menu is prepared
    EXPECT_EQ(items[5].text, L"All Services");
    EXPECT_EQ(items[5].iconID, IDI_ALL_SERVICES);
    EXPECT_EQ(items[7].iconID, IDI_TOOLS);
    EXPECT_EQ(items[8].id, static_cast<UINT>(ID_APP_ABOUT));
    EXPECT_EQ(items[8].iconID, IDI_ABOUT);
    EXPECT_EQ(items[10].id, static_cast<UINT>(ID_APP_EXIT));
    EXPECT_EQ(items[10].iconID, IDI_EXIT);
    for (const IconMenu::Item& item : items) {
        if (!(item.type & MFT_SEPARATOR)) {
            EXPECT_TRUE(item.type & MFT_OWNERDRAW);
        }
    }

    // Service 1: 40005 to 40009, all grayed until the menu is prepared.
    struct Expected {
        UINT id;
        int iconID;
    } actions[] = {{40005, IDI_ACTION_START},
                   {40006, IDI_ACTION_STOP},
                   {40007, IDI_ACTION_PAUSE},
                   {40008, IDI_ACTION_RESUME},
                   {0, -1},
                   {40009, IDI_ACTION_RESTART}};
    // items[3] is the second service, index 1; its popup holds the five actions with a separator
    // before Restart.
    std::vector<IconMenu::Item> service = IconMenu::GetItems(items[3].subMenu);
    ASSERT_EQ(service.size(), 6u);
    for (size_t i = 0; i < service.size(); ++i) {
        if (actions[i].id == 0) {
            EXPECT_TRUE(service[i].type & MFT_SEPARATOR);
            continue;
        }
        EXPECT_EQ(service[i].id, actions[i].id);
        EXPECT_EQ(service[i].iconID, actions[i].iconID);
        EXPECT_TRUE(service[i].state & MFS_GRAYED) << service[i].id;
    }

    // Unlike the service actions, the All Services commands are enabled straight after the build;
    // index 2 is the separator.
    std::vector<IconMenu::Item> all = IconMenu::GetItems(items[5].subMenu);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].id, static_cast<UINT>(ID_ALL_SERVICES_START));
    EXPECT_EQ(all[1].id, static_cast<UINT>(ID_ALL_SERVICES_STOP));
    EXPECT_EQ(all[3].id, static_cast<UINT>(ID_ALL_SERVICES_RESTART));
    EXPECT_EQ(all[3].iconID, IDI_ACTION_RESTART);
    for (size_t i : {0u, 1u, 3u})
        EXPECT_FALSE(all[i].state & MFS_GRAYED) << i;

    std::vector<IconMenu::Item> tools = IconMenu::GetItems(items[7].subMenu);
    ASSERT_EQ(tools.size(), 4u);
    const UINT toolIDs[] = {ID_TOOLS_SERVICES, ID_TOOLS_EVENT_VIEWER, ID_TOOLS_TASK_MANAGER,
                            ID_TOOLS_COMPUTER_MANAGEMENT};
    const int toolIcons[] = {IDI_SERVICES, IDI_EVENT_VIEWER, IDI_TASK_MANAGER, IDI_COMPUTER_MANAGEMENT};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tools[i].id, toolIDs[i]);
        EXPECT_EQ(tools[i].iconID, toolIcons[i]);
    }

    // A new build replaces the whole menu.
    window.apply(NothingShown(), {});
    EXPECT_EQ(Describe(window.popup()), L"Exit");
}

// The answer comes from the SCM (fake here, so that the question can fail): offered when the detection
// service is installed, and also when the question cannot be answered, since the switch itself tells then.
TEST_F(TrayMenuTest, SwitchToSessionZeroIsOfferedWhenSupportedOrWhenTheQuestionFails)
{
    // The four SCM situations the fake can present; only the one where the detection service is
    // absent hides the switch.
    enum class Scm { WithoutService, WithService, Unreachable, ServiceDeniesAccess };
    struct Case {
        Scm scm;
        const char* name;
        bool offered;
    } cases[] = {
        {Scm::WithoutService, "not installed", false},
        {Scm::WithService, "installed", true},
        {Scm::Unreachable, "the SCM cannot be opened", true},
        {Scm::ServiceDeniesAccess, "the service cannot be opened", true},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case; leaving it without any setup gives the "not installed" case.
        FakeServiceApi scm;
        if (c.scm == Scm::WithService)
            scm.addService(L"", Windows::InteractiveServicesDetectionService, SERVICE_STOPPED);
        if (c.scm == Scm::Unreachable)
            scm.setUnreachable(L"", 0);
        if (c.scm == Scm::ServiceDeniesAccess) {
            FakeServiceApi::ServiceModel denied;
            denied.openError = ERROR_ACCESS_DENIED;
            scm.addService(L"", Windows::InteractiveServicesDetectionService, denied);
        }
        // Reset before each build so that the answer cached in the previous case is not reused.
        Windows::ResetSessionZeroSupportCache();
        MenuWindow window;
        window.apply(Defaults(), {});
        // With the default settings and no services the top level is Configure, separator, Tools,
        // so index 2 is the Tools popup.
        std::vector<IconMenu::Item> tools = IconMenu::GetItems(IconMenu::GetItems(window.popup())[2].subMenu);
        ASSERT_EQ(tools.size(), c.offered ? 5u : 4u) << c.name;
        if (c.offered) {
            EXPECT_EQ(tools[4].text, L"Switch to Session 0...") << c.name;
            EXPECT_EQ(tools[4].id, static_cast<UINT>(ID_TOOLS_SESSION_ZERO)) << c.name;
            EXPECT_EQ(tools[4].iconID, IDI_SESSION_ZERO) << c.name;
        }
    }
    // Reset again so that later tests do not see an answer cached from the fake SCM.
    Windows::ResetSessionZeroSupportCache();

    // The marker file overrides the system's answer (Wine has no detection service).
    {
        HANDLE marker = CreateFileW(Windows::ForceSessionZeroSupportedFile, GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(marker, INVALID_HANDLE_VALUE);
        CloseHandle(marker);
    }
    MenuWindow window;
    window.apply(Defaults(), {});
    std::vector<IconMenu::Item> tools = IconMenu::GetItems(IconMenu::GetItems(window.popup())[2].subMenu);
    // The marker is deleted before the assertions, so a failed ASSERT, which leaves the test at
    // once, cannot leave it behind for other tests.
    DeleteFileW(Windows::ForceSessionZeroSupportedFile);
    ASSERT_EQ(tools.size(), 5u);
    EXPECT_EQ(tools[4].text, L"Switch to Session 0...");
}

namespace {

// Counts the WM_APP messages that reach the counter window; every other message goes to the
// default procedure.
int s_dispatched = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        ++s_dispatched;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(TrayMenuTest, ALongBuildDispatchesOneWaitingMessageEveryThirdService)
{
    // A window on this thread receives the posted messages, so only the build's own yields, made
    // on this thread, can dispatch them here.
    HWND counter = CreateTestWindow(L"TrayMenuTestCounter", CountingProc, WS_POPUP);
    ASSERT_NE(counter, nullptr);
    struct Case {
        int services;
        int dispatched;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {9, 3}, {10, 4}};
    for (const Case& c : cases) {
        MSG stale;
        // The queue is drained so that earlier messages are neither counted nor dispatched in
        // place of a WM_APP; twenty are then posted, more than any case can use, so each yield
        // finds one waiting.
        while (PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
        }
        for (int i = 0; i < 20; ++i)
            PostMessageW(counter, WM_APP, 0, 0);
        s_dispatched = 0;
        MenuWindow window;
        window.apply(NothingShown(), Services(c.services));
        EXPECT_EQ(s_dispatched, c.dispatched) << c.services << " services";
    }
    DestroyWindow(counter);
}

TEST(TrayMenuRules, ActionsFollowTheStateAndTheAcceptedControls)
{
    const DWORD stopOnly = SERVICE_ACCEPT_STOP;
    const DWORD all = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    // In this table Start needs a stopped service, Pause a running one and Resume a paused one,
    // each with the matching accepted control; Stop and Restart need SERVICE_ACCEPT_STOP, and
    // every pending or unknown state enables nothing.
    struct Case {
        DWORD state;
        DWORD accepted;
        const char* enabled; // Start, Stop, Pause, Resume, Restart
        int icon;
    } cases[] = {
        {SERVICE_RUNNING, stopOnly, "01001", IDI_STATE_RUNNING},
        {SERVICE_RUNNING, all, "01101", IDI_STATE_RUNNING},
        {SERVICE_RUNNING, 0, "00000", IDI_STATE_RUNNING},
        {SERVICE_PAUSED, all, "01011", IDI_ACTION_PAUSE},
        {SERVICE_PAUSED, SERVICE_ACCEPT_PAUSE_CONTINUE, "00010", IDI_ACTION_PAUSE},
        {SERVICE_STOPPED, 0, "10000", -1},
        {SERVICE_START_PENDING, all, "00000", IDI_STATE_PENDING},
        {SERVICE_STOP_PENDING, all, "00000", IDI_STATE_PENDING},
        {SERVICE_CONTINUE_PENDING, all, "00000", IDI_STATE_PENDING},
        {SERVICE_PAUSE_PENDING, all, "00000", IDI_STATE_PENDING},
        {0, 0, "00000", IDI_STATE_UNKNOWN}, // the status could not be read
    };
    for (const Case& c : cases) {
        SERVICE_STATUS status = {};
        status.dwCurrentState = c.state;
        status.dwControlsAccepted = c.accepted;
        // Character number action of the expected string stands for the action of the same number,
        // Start first.
        for (int action = 0; action < Vantrel::ServiceActionCount; ++action)
            EXPECT_EQ(Vantrel::IsServiceActionEnabled(action, status), c.enabled[action] == '1')
                << "state " << c.state << " accepted " << c.accepted << " action " << action;
        // A stopped service gets no state icon (-1), and a paused one the pause action's icon.
        EXPECT_EQ(Vantrel::StateIconFor(c.state), c.icon) << c.state;
    }
}

// Every service of the largest menu gets five identifiers of its own: in 16 bits (WM_COMMAND carries no
// more), clear of the fixed commands and of each other, and each decodes to its service and action.
TEST(TrayMenuRules, CommandIdentifiersStayDistinctForThousandsOfServices)
{
    // Taking Resume as action 3 and Restart as 4, as in the enabled strings, both values fit 40000
    // + 5 × index + action: 40000 + 35 + 3 = 40038 and 40000 + 9995 + 4 = 49999.
    EXPECT_EQ(Vantrel::ServiceCommandID(7, Vantrel::ResumeAction), 40038u);
    EXPECT_EQ(Vantrel::ServiceCommandID(1999, Vantrel::RestartAction), 49999u);
    // At least 10000 services, so at least 50000 identifiers, have to fit below 0x10000.
    ASSERT_GE(Vantrel::MaxMenuServices, 10000u);
    const std::set<UINT> fixed = {ID_CONFIGURE,
                                  ID_TOOLS_EVENT_VIEWER,
                                  ID_TOOLS_SERVICES,
                                  ID_TOOLS_TASK_MANAGER,
                                  ID_ALL_SERVICES_START,
                                  ID_ALL_SERVICES_STOP,
                                  ID_ALL_SERVICES_RESTART,
                                  ID_TOOLS_COMPUTER_MANAGEMENT,
                                  ID_TOOLS_SESSION_ZERO,
                                  ID_APP_ABOUT,
                                  ID_APP_EXIT};
    std::set<UINT> seen;
    // ASSERT stops at the first bad identifier instead of reporting thousands; each identifier is
    // also decoded back to its index and its action.
    for (size_t index = 0; index < Vantrel::MaxMenuServices; ++index) {
        for (int action = 0; action < Vantrel::ServiceActionCount; ++action) {
            const UINT id = Vantrel::ServiceCommandID(index, action);
            ASSERT_GT(id, 0u) << index;
            ASSERT_LE(id, 0xFFFFu) << index;
            ASSERT_EQ(fixed.count(id), 0u) << index << " " << action;
            ASSERT_TRUE(seen.insert(id).second) << index << " " << action;
            ASSERT_TRUE(Vantrel::IsServiceCommand(id));
            ASSERT_EQ(Vantrel::ServiceIndexOf(id), index);
            ASSERT_EQ(Vantrel::ServiceActionOf(id), action);
        }
    }
    for (UINT id : fixed)
        EXPECT_FALSE(Vantrel::IsServiceCommand(id)) << id;
    EXPECT_FALSE(Vantrel::IsServiceCommand(0));
    // An index at the limit gets no identifier and yields 0, which is never a service command.
    EXPECT_EQ(Vantrel::ServiceCommandID(Vantrel::MaxMenuServices, Vantrel::StartAction), 0u);
}
