// The main window driven the way the shell and a second copy of the program drive it: tray callback
// messages, the hot key, private messages and "TaskbarCreated", with Wine's real notification area.
#include "tests/support/TrayIconTestSupport.h"

#include "app/VantrelWindow.h"
#include "foundation/AppName.h"
#include "foundation/GetErrorMessage.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

using namespace TrayIconTest;
using Vantrel::Configuration;
using Vantrel::HotKey;

namespace {

const UINT CallbackMessage = Windows::TrayIconCallbackMessage;

// The window as the program has it, with a counter of the tray menus it opened. Each menu is closed again
// shortly after it opens, as a user pressing Escape would.
class ObservedWindow : public Vantrel::Window {
public:
    static constexpr UINT_PTR CloseMenuTimerID = 0x7E57;

    int menusShown = 0;
    bool closeMenus = true;
    RECT lastMenuRect = {0, 0, 0, 0};
    int hotKeys = 0;
    bool busyWhileMenuShown = false;
    int configureSignals = 0;
    int anotherInstanceSignals = 0;
    int exitRequestSignals = 0;

    ObservedWindow()
    {
        _configureSignal.connect([this](Vantrel::Window&) { ++configureSignals; });
        _anotherInstanceSignal.connect([this](Vantrel::Window&) { ++anotherInstanceSignals; });
        _exitRequestSignal.connect([this](Vantrel::Window&) { ++exitRequestSignals; });
    }

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == trayIconMenuPopup()) {
            ++menusShown;
            busyWhileMenuShown = isBusy();
            ::SetTimer(handle(), CloseMenuTimerID, 100, nullptr);
        } else if (message == WM_TIMER && wParam == CloseMenuTimerID && !closeMenus) {
            ::KillTimer(handle(), CloseMenuTimerID);
            GetWindowRect(FindWindowW(L"#32768", nullptr), &lastMenuRect);
            return 0;
        } else if (message == WM_HOTKEY) {
            ++hotKeys;
        } else if (message == WM_TIMER && wParam == CloseMenuTimerID) {
            ::KillTimer(handle(), CloseMenuTimerID);
            GetWindowRect(FindWindowW(L"#32768", nullptr), &lastMenuRect);
            EndMenu();
            return 0;
        }
        return Vantrel::Window::windowProc(message, wParam, lParam);
    }

    // As the shell sends them: with the icon's version 4 the event is in the low word of lParam and the
    // anchor point in wParam.
    LRESULT tray(UINT event, POINT anchor = {0, 0})
    {
        return SendMessageW(handle(), CallbackMessage, MAKEWPARAM(anchor.x, anchor.y), MAKELPARAM(event, 0));
    }
    // A right click: press, release, then the context menu.
    void rightClick(POINT at = {600, 560})
    {
        tray(WM_RBUTTONDOWN, at);
        tray(WM_RBUTTONUP, at);
        tray(WM_CONTEXTMENU, at);
    }
};

HotKey MakeHotKey(UINT modifiers, UINT virtualKey)
{
    HotKey hotKey;
    hotKey.modifiers = static_cast<uint16_t>(modifiers);
    hotKey.virtualKey = static_cast<uint16_t>(virtualKey);
    return hotKey;
}

// Whether another window can take the combination: false while some window holds it.
bool HotKeyIsFree(const HotKey& hotKey)
{
    OwnerWindow other;
    if (!RegisterHotKey(other.get(), 99, hotKey.modifiers, hotKey.virtualKey))
        return false;
    UnregisterHotKey(other.get(), 99);
    return true;
}

class VantrelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
        configuration.reset();
        window.setConfiguration(configuration);
        ASSERT_TRUE(window.createWindow());
        PumpFor(50);
        spy.clear();
    }

    void apply(const HotKey& hotKey)
    {
        configuration.hotKey() = hotKey;
        window.setConfiguration(configuration);
    }

    std::vector<ShellNotifySpy::Call> balloons() const { return spy.callsWith(NIM_MODIFY, NIF_INFO); }

    ShellNotifySpy spy;
    Configuration configuration;
    ObservedWindow window;
};

TEST_F(VantrelWindowTest, CreationAddsTheIconWithTheNormalPictureAndTheNameAsTip)
{
    ShellNotifySpy creation;
    ObservedWindow second;
    second.setConfiguration(configuration);
    ASSERT_TRUE(second.createWindow());
    EXPECT_FALSE(IsWindowVisible(second.handle()));
    wchar_t title[64] = L"";
    GetWindowTextW(second.handle(), title, 64);
    EXPECT_STREQ(title, L"Vantrel Main Window");
    EXPECT_TRUE(ShellKnowsIcon(second.handle()));
    EXPECT_FALSE(second.isBusy());

    std::vector<ShellNotifySpy::Call> adds = creation.callsWith(NIM_ADD, NIF_ICON | NIF_TIP);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].data.hIcon, second.normalIcon());
    EXPECT_STREQ(adds[0].data.szTip, L"Vantrel");
    ASSERT_FALSE(creation.calls().empty());
    EXPECT_EQ(creation.calls().back().data.hIcon, second.normalIcon()); // not left busy by load
    EXPECT_FALSE(second.trayIcon().isAnimating());
}

TEST_F(VantrelWindowTest, SingleClickOpensTheMenuHalfASecondAfterThePress)
{
    ULONGLONG pressed = GetTickCount64();
    EXPECT_EQ(window.tray(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(window.showMenuOnLButtonDownTimerID(), Vantrel::Window::ShowMenuTimerID);
    EXPECT_EQ(window.menusShown, 0);
    ASSERT_TRUE(PumpUntil([this] { return window.menusShown == 1; }, 3000));
    EXPECT_GE(GetTickCount64() - pressed, 450u);
    EXPECT_EQ(window.showMenuOnLButtonDownTimerID(), 0u);
    EXPECT_EQ(window.configureSignals, 0);
    EXPECT_FALSE(window.busyWhileMenuShown);
    EXPECT_FALSE(window.isBusy());
}

TEST_F(VantrelWindowTest, DoubleClickPostsConfigureInsteadOfTheMenu)
{
    for (bool showConfigure : {true, false}) {
        SCOPED_TRACE(showConfigure ? "Configure shown" : "Configure hidden");
        configuration.showConfigure() = showConfigure;
        window.setConfiguration(configuration);
        window.configureSignals = 0;
        window.menusShown = 0;
        window.tray(WM_LBUTTONDOWN);
        window.tray(WM_LBUTTONUP);
        window.tray(WM_LBUTTONDBLCLK);
        EXPECT_EQ(window.showMenuOnLButtonDownTimerID(), 0u);
        EXPECT_EQ(window.configureSignals, 0); // posted, not sent
        PumpFor(800);
        EXPECT_EQ(window.configureSignals, 1);
        EXPECT_EQ(window.menusShown, 0);
    }
}

TEST_F(VantrelWindowTest, RightClickOpensTheMenuAtOnceOrShowsTheBusyNotice)
{
    window.tray(WM_RBUTTONDOWN);
    EXPECT_EQ(window.menusShown, 1);
    // The shell of the newer protocol follows the release with WM_CONTEXTMENU: no second menu.
    ASSERT_TRUE(window.trayIcon().usesVersion4());
    window.tray(WM_RBUTTONUP);
    window.tray(WM_CONTEXTMENU);
    EXPECT_EQ(window.menusShown, 1);
    window.rightClick();
    EXPECT_EQ(window.menusShown, 2);
    EXPECT_TRUE(balloons().empty());

    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "notifications disabled" : "notifications enabled");
        configuration.disableNotifications() = disabled;
        window.setConfiguration(configuration);
        window.setBusy(true, L"Stopping", true, true);
        spy.clear();
        window.rightClick();
        window.tray(WM_LBUTTONDOWN); // a single click while busy: the notice after the delay
        ASSERT_TRUE(PumpUntil([this] { return window.showMenuOnLButtonDownTimerID() == 0; }, 3000));
        PumpFor(100);
        EXPECT_EQ(window.menusShown, 2);
        std::vector<ShellNotifySpy::Call> shown = balloons();
        ASSERT_EQ(shown.size(), disabled ? 0u : 2u);
        for (const ShellNotifySpy::Call& balloon : shown) {
            EXPECT_STREQ(balloon.data.szInfo, L"Vantrel is busy");
            EXPECT_STREQ(balloon.data.szInfoTitle, L"Working...");
            EXPECT_EQ(balloon.data.uTimeout, 1500u);
            EXPECT_EQ(balloon.data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
        }
        window.setBusy(false, L"", true, true);
    }
}

TEST_F(VantrelWindowTest, MenuOpensWithTheIconAnimatingWhileItIsPrepared)
{
    window.rightClick();
    ASSERT_EQ(window.menusShown, 1);
    // Entering the busy state for the preparation started the animation with the "Loading" tip; it
    // ended before the menu opened.
    std::vector<ShellNotifySpy::Call> tips = spy.callsWith(NIM_MODIFY, NIF_TIP);
    ASSERT_GE(tips.size(), 2u);
    EXPECT_STREQ(tips[0].data.szTip, L"Vantrel: Loading services...");
    EXPECT_STREQ(tips.back().data.szTip, L"Vantrel");
    EXPECT_FALSE(window.busyWhileMenuShown);
    EXPECT_EQ(spy.calls().back().data.hIcon, window.normalIcon());
}

TEST_F(VantrelWindowTest, BusyStateAnimatesAndNamesTheWorkInTheTip)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* tip;
    } cases[] = {{L"Starting \"Spooler\"", L"Vantrel: Starting \"Spooler\""}, {L"", L"Vantrel: Working..."}};
    for (const Case& c : cases) {
        spy.clear();
        window.setBusy(true, c.text, true, true);
        EXPECT_TRUE(window.isBusy());
        EXPECT_TRUE(window.trayIcon().isAnimating());
        EXPECT_STREQ(spy.calls().back().data.szTip, c.tip);
        window.setBusy(false, L"", true, true);
        EXPECT_FALSE(window.isBusy());
        EXPECT_FALSE(window.trayIcon().isAnimating());
        EXPECT_EQ(spy.calls().back().data.hIcon, window.normalIcon());
        EXPECT_STREQ(spy.calls().back().data.szTip, L"Vantrel");
    }
    // Without animation the busy picture is set instead.
    window.setBusy(true, L"", false, true);
    EXPECT_FALSE(window.trayIcon().isAnimating());
    EXPECT_EQ(window.trayIcon().icon(), window.busyIcon());
    window.setBusy(false, L"", true, true);
    EXPECT_EQ(window.trayIcon().icon(), window.normalIcon());
}

TEST_F(VantrelWindowTest, NotifyShowsABalloonOfTheGivenKind)
{
    struct Case {
        Vantrel::NoticeKind kind;
        DWORD flags;
    } cases[] = {{Vantrel::NoticeKind::Information, NIIF_INFO},
                 {Vantrel::NoticeKind::Warning, NIIF_WARNING},
                 {Vantrel::NoticeKind::Error, NIIF_ERROR},
                 {static_cast<Vantrel::NoticeKind>(7), NIIF_INFO}};
    for (const Case& c : cases) {
        spy.clear();
        window.notify(L"\"Spooler\" has been stopped.", c.kind, 4000);
        ASSERT_EQ(balloons().size(), 1u) << static_cast<int>(c.kind);
        EXPECT_EQ(balloons()[0].data.dwInfoFlags, c.flags) << static_cast<int>(c.kind);
        EXPECT_STREQ(balloons()[0].data.szInfoTitle, L"Vantrel");
        EXPECT_STREQ(balloons()[0].data.szInfo, L"\"Spooler\" has been stopped.");
        EXPECT_EQ(balloons()[0].data.uTimeout, 4000u);
    }
    EXPECT_EQ(WaitForShellBalloon(10000), L"\"Spooler\" has been stopped.");

    configuration.disableNotifications() = true;
    window.setConfiguration(configuration);
    spy.clear();
    window.notify(L"suppressed", Vantrel::NoticeKind::Error, 4000);
    EXPECT_TRUE(balloons().empty());
}

TEST_F(VantrelWindowTest, HotKeyIsRegisteredChangedKeptAndCleared)
{
    const HotKey ctrlAltS = MakeHotKey(MOD_CONTROL | MOD_ALT, 'S');
    const HotKey ctrlAltT = MakeHotKey(MOD_CONTROL | MOD_ALT, 'T');
    const std::wstring unregistering = L"Window::setConfiguration: Unregistering the exitsing hotkey.";
    const std::wstring registering = L"Window::setConfiguration: Registering the hotkey.";
    struct Step {
        HotKey configured;
        std::vector<std::wstring> lines;
        HotKey registered;
    } steps[] = {
        {ctrlAltS, {registering}, ctrlAltS},
        {ctrlAltT, {unregistering, registering}, ctrlAltT},
        {ctrlAltT, {}, ctrlAltT},
        {HotKey(), {unregistering}, HotKey()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "configured key " << step.configured.virtualKey);
        TraceCapture trace;
        apply(step.configured);
        // The hot key's lines; the menu build traces its own.
        std::vector<std::wstring> lines;
        for (const std::wstring& line : trace.textLines())
            if (line.rfind(L"Window::setConfiguration: ", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, step.lines);
        EXPECT_TRUE(window.registeredHotKey() == step.registered);
        // The system agrees: the registered combination is taken, the others are free.
        EXPECT_EQ(HotKeyIsFree(ctrlAltS), !(step.registered == ctrlAltS));
        EXPECT_EQ(HotKeyIsFree(ctrlAltT), !(step.registered == ctrlAltT));
    }
}

TEST_F(VantrelWindowTest, HotKeyHeldByAnotherWindowGivesAWarningAtEveryLoad)
{
    const HotKey held = MakeHotKey(MOD_CONTROL | MOD_ALT, 'W');
    OwnerWindow other;
    ASSERT_TRUE(RegisterHotKey(other.get(), 5, held.modifiers, held.virtualKey));
    const std::wstring error = Windows::GetErrorMessage(ERROR_HOTKEY_ALREADY_REGISTERED);

    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        TraceCapture trace;
        spy.clear();
        apply(held);
        EXPECT_TRUE(window.registeredHotKey().isEmpty());
        EXPECT_TRUE(trace.containsText(L"\"RegisterHotKey failed!\""));
        EXPECT_TRUE(trace.containsLine(L"Window::load: RegisterHotKey failed: [" + error + L"]."));
        ASSERT_EQ(balloons().size(), 1u);
        EXPECT_EQ(std::wstring(balloons()[0].data.szInfo), L"Warning: " + error);
        EXPECT_EQ(balloons()[0].data.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
        EXPECT_EQ(balloons()[0].data.uTimeout, 5000u);
        EXPECT_STREQ(balloons()[0].data.szInfoTitle, L"Vantrel");
    }
    configuration.disableNotifications() = true;
    spy.clear();
    apply(held);
    EXPECT_TRUE(balloons().empty());
    UnregisterHotKey(other.get(), 5);
}

TEST_F(VantrelWindowTest, HotKeyFromTheKeyboardOpensTheMenuUnlessBusy)
{
    apply(MakeHotKey(MOD_CONTROL | MOD_ALT, VK_F9));
    ASSERT_FALSE(window.registeredHotKey().isEmpty());
    auto press = [] {
        const WORD keys[] = {VK_CONTROL, VK_MENU, VK_F9};
        INPUT inputs[6] = {};
        for (int i = 0; i < 3; ++i) {
            inputs[i].type = inputs[5 - i].type = INPUT_KEYBOARD;
            inputs[i].ki.wVk = inputs[5 - i].ki.wVk = keys[i];
            inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
        }
        return SendInput(6, inputs, sizeof(INPUT));
    };
    ASSERT_EQ(press(), 6u);
    EXPECT_TRUE(PumpUntil([this] { return window.menusShown == 1; }, 5000));

    window.setBusy(true, L"", true, true);
    spy.clear();
    ASSERT_EQ(press(), 6u);
    EXPECT_TRUE(PumpUntil([this] { return window.hotKeys == 2; }, 5000));
    EXPECT_EQ(window.menusShown, 1); // only a beep
    EXPECT_TRUE(balloons().empty());
    window.setBusy(false, L"", true, true);

    // Another identifier is reported but still opens the menu.
    TraceCapture trace;
    SendMessageW(window.handle(), WM_HOTKEY, 2, 0);
    EXPECT_EQ(window.menusShown, 2);
    EXPECT_TRUE(trace.containsText(L"[ Expression = wParam == 1 ]"));
}

TEST_F(VantrelWindowTest, PrivateMessagesNeedTheirOwnNumberInBothParameters)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int another, exit;
    } cases[] = {
        {1092, 1092, 1092, 1, 0}, {1092, 1092, 0, 0, 0},    {1092, 0, 1092, 0, 0},
        {1092, 1093, 1093, 0, 0}, {1093, 1093, 1093, 0, 1}, {1093, 1093, 1092, 0, 0},
        {1093, 1092, 1092, 0, 0}, {1093, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam << " " << c.lParam);
        window.anotherInstanceSignals = window.exitRequestSignals = 0;
        EXPECT_EQ(SendMessageW(FindWindowW(nullptr, L"Vantrel Main Window"), c.message, c.wParam, c.lParam),
                  0);
        EXPECT_EQ(window.anotherInstanceSignals, c.another);
        EXPECT_EQ(window.exitRequestSignals, c.exit);
    }
}

TEST_F(VantrelWindowTest, TaskbarCreatedAddsTheLostIconAgain)
{
    struct Case {
        bool busy;
        const wchar_t* tip;
    } cases[] = {{false, L"Vantrel"}, {true, L"Vantrel: Stopping \"Spooler\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy ? "during an action" : "idle");
        if (c.busy)
            window.setBusy(true, L"Stopping \"Spooler\"", true, true);
        ASSERT_TRUE(ShellForgetsIcon(window.handle()));
        ASSERT_FALSE(ShellKnowsIcon(window.handle()));
        spy.clear();
        PostMessageW(window.handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        PumpFor(100);
        EXPECT_TRUE(ShellKnowsIcon(window.handle()));
        std::vector<ShellNotifySpy::Call> adds = spy.callsWith(NIM_ADD, NIF_ICON);
        ASSERT_EQ(adds.size(), 1u);
        if (c.busy) // the animation's current frame
            EXPECT_TRUE(adds[0].data.hIcon == window.normalIcon() || adds[0].data.hIcon == window.busyIcon());
        else
            EXPECT_EQ(adds[0].data.hIcon, window.normalIcon());
        // The tip and the busy state are those of the window, not of the attempts.
        EXPECT_STREQ(spy.callsWith(NIM_MODIFY, NIF_TIP).back().data.szTip, c.tip);
        EXPECT_EQ(window.isBusy(), c.busy);
        window.setBusy(false, L"", true, true);
    }
}

TEST_F(VantrelWindowTest, TrayIconIsTriedThreeTimesThreeSecondsApartWhileBusy)
{
    // The shell still has the icon, so adding it again fails for real.
    TraceCapture trace;
    window.tray(WM_LBUTTONDOWN); // its timer fires during the attempts
    ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(window.initializeTrayIcon());
    EXPECT_GE(GetTickCount64() - started, 8900u);
    EXPECT_EQ(spy.callsWith(NIM_ADD, NIF_ICON).size(), 3u);
    size_t reports = 0;
    for (const std::wstring& line : trace.textLines())
        reports += line.find(L"\"Failed to create the tray icon!\"") != std::wstring::npos;
    EXPECT_EQ(reports, 3u);
    EXPECT_EQ(window.menusShown, 0); // busy meanwhile: the click gave the notice instead
    ASSERT_EQ(balloons().size(), 1u);
    EXPECT_STREQ(balloons()[0].data.szInfo, L"Vantrel is busy");
    EXPECT_FALSE(window.isBusy());
}

TEST_F(VantrelWindowTest, HoveringRefreshesTheTipAtMostEveryFourSeconds)
{
    auto tipRefreshes = [this] { return spy.callsWith(NIM_MODIFY, NIF_TIP).size(); };
    window.tray(WM_MOUSEMOVE); // the first move always refreshes
    EXPECT_EQ(tipRefreshes(), 1u);
    window.tray(WM_MOUSEMOVE);
    EXPECT_EQ(tipRefreshes(), 1u);
    PumpFor(4100);
    window.tray(WM_MOUSEMOVE);
    EXPECT_EQ(tipRefreshes(), 2u);
}

TEST_F(VantrelWindowTest, DestructionReleasesTheHotKeyAndTheIcon)
{
    const HotKey hotKey = MakeHotKey(MOD_CONTROL | MOD_ALT, 'D');
    HWND handle = nullptr;
    {
        ObservedWindow other;
        other.setConfiguration(configuration);
        ASSERT_TRUE(other.createWindow());
        handle = other.handle();
        configuration.hotKey() = hotKey;
        other.setConfiguration(configuration);
        ASSERT_FALSE(HotKeyIsFree(hotKey));
        ASSERT_TRUE(ShellKnowsIcon(handle));
    }
    EXPECT_TRUE(HotKeyIsFree(hotKey));
    EXPECT_FALSE(IsWindow(handle));
    // The shell no longer has an icon for the dead window.
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof(probe);
    probe.hWnd = handle;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &probe));
}

} // namespace

namespace {

bool SendKeys(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT press = {};
        press.type = INPUT_KEYBOARD;
        press.ki.wVk = key;
        INPUT release = press;
        release.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(press);
        inputs.push_back(release);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

} // namespace

// Keyboard users reach the icon with Win+B and the arrows; Enter or Space then gives NIN_KEYSELECT, Shift+F10
// or the Menu key WM_CONTEXTMENU. Either opens the same menu at the icon (not at the mouse pointer), and
// the keys work in it: Down selects "Configure...", Enter runs it.
TEST_F(VantrelWindowTest, KeyboardSelectionOpensTheMenuAtTheIconAndItsKeysRunAnAction)
{
    SetCursorPos(20, 20);
    const POINT icon = {700, 560};
    for (UINT event : {static_cast<UINT>(NIN_KEYSELECT), static_cast<UINT>(WM_CONTEXTMENU)}) {
        SCOPED_TRACE(event == NIN_KEYSELECT ? "NIN_KEYSELECT" : "WM_CONTEXTMENU");
        window.configureSignals = 0;
        window.menusShown = 0;
        window.closeMenus = false;
        window.lastMenuRect = {0, 0, 0, 0};
        // Once the menu is up (the close timer only records where it is now), the user presses keys.
        ::SetTimer(window.handle(), 0x7E58, 300, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(hwnd, id);
            SendKeys({VK_DOWN, VK_RETURN});
        });
        ::SetTimer(window.handle(), 0x7E59, 5000, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(hwnd, id);
            EndMenu(); // should the keys never arrive
        });
        window.tray(event, icon);
        ::KillTimer(window.handle(), 0x7E59);
        EXPECT_EQ(window.menusShown, 1);
        // The menu opens from the icon (above it, near the screen's corner), not at the pointer.
        const RECT& menu = window.lastMenuRect;
        EXPECT_TRUE(menu.left <= icon.x && icon.x <= menu.right) << menu.left << "-" << menu.right;
        EXPECT_TRUE(menu.top <= icon.y && icon.y <= menu.bottom) << menu.top << "-" << menu.bottom;
        ASSERT_TRUE(PumpUntil([this] { return window.configureSignals == 1; }, 3000));
    }
}

// The shell also reports a click as a selection after the release: the click's own rules stand (menu half
// a second after the press, Configure on a double click); a selection without a press, Enter on a pointed
// icon, opens the menu. Enter arrives as two keyboard selections: one menu, no busy notice.
TEST_F(VantrelWindowTest, SelectionsThatRepeatAClickOrAKeyOpenNoSecondMenu)
{
    window.tray(WM_LBUTTONDOWN);
    window.tray(WM_LBUTTONUP);
    window.tray(NIN_SELECT);
    EXPECT_EQ(window.menusShown, 0);
    ASSERT_TRUE(PumpUntil([this] { return window.menusShown == 1; }, 3000));

    window.tray(WM_LBUTTONDOWN);
    window.tray(WM_LBUTTONUP);
    window.tray(NIN_SELECT);
    window.tray(WM_LBUTTONDBLCLK);
    window.tray(WM_LBUTTONUP);
    window.tray(NIN_SELECT);
    PumpFor(800);
    EXPECT_EQ(window.menusShown, 1);
    EXPECT_EQ(window.configureSignals, 1);

    window.tray(NIN_SELECT, {700, 560});
    EXPECT_EQ(window.menusShown, 2);

    spy.clear();
    PostMessageW(window.handle(), CallbackMessage, MAKEWPARAM(700, 560), MAKELPARAM(NIN_KEYSELECT, 0));
    PostMessageW(window.handle(), CallbackMessage, MAKEWPARAM(700, 560), MAKELPARAM(NIN_KEYSELECT, 0));
    PumpFor(1000);
    EXPECT_EQ(window.menusShown, 3);
    EXPECT_TRUE(balloons().empty());

    window.setBusy(true, L"", true, true);
    window.tray(NIN_KEYSELECT, {700, 560});
    EXPECT_EQ(window.menusShown, 3);
    ASSERT_EQ(balloons().size(), 1u);
    EXPECT_STREQ(balloons()[0].data.szInfo, L"Vantrel is busy");
    window.setBusy(false, L"", true, true);
}

// The icon is the .ico's own image at the shell's small-icon size for the display: 16 pixels at 96 DPI, 32
// at 192 (run with the prefix's LogPixels set, VANTREL_EXPECTED_DPI).
TEST_F(VantrelWindowTest, IconIsTheImageOfTheShellsSizeForTheDisplay)
{
    const char* expectedText = std::getenv("VANTREL_EXPECTED_DPI");
    const int dpi = expectedText ? std::atoi(expectedText) : 96;
    const int expected = MulDiv(16, dpi, 96);
    EXPECT_EQ(Windows::TrayIcon::ShellIconSize(), expected);
    for (HICON icon : {window.normalIcon(), window.busyIcon()}) {
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        Windows::GdiObjectSentry color(info.hbmColor);
        Windows::GdiObjectSentry mask(info.hbmMask);
        BITMAP bitmap = {};
        ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap));
        EXPECT_EQ(bitmap.bmWidth, expected);
        EXPECT_EQ(bitmap.bmHeight, expected);
    }
}
