/*
 * Implements the in-process helpers shared by the reliability tests. startWith stores the
 * settings, sets the controller's waits and starts it while a DialogAnswer cancels any settings
 * dialog. DialogAnswer and the tray-menu helper both poll with thread timers whose callbacks find
 * their state through statics (s_active, s_menuWatch), so only one of each can be active at a
 * time.
 */
#include "tests/reliability/ReliabilitySupport.h"

#include "app/ConfigureDialog.h"
#include "app/LogonTask.h"
#include "app/SettingsStore.h"
#include "foundation/AppName.h"
#include "tests/support/TestServices.h"
#include "windows/system/WindowsTask.h"
#include "windows/ui/IconMenu.h"

namespace Reliability {

void StartedProgramTest::SetUpTestSuite()
{
    TrayIconTest::UseOwnVirtualDesktop();
    Windows::SetApplicationName(L"Vantrel");
    TestService::RemoveLeftovers();
    // Wine's service client loses connections opened by threads at once unless one stays open.
    static SC_HANDLE keepAlive = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    (void)keepAlive;
}

void StartedProgramTest::startWith(const Vantrel::Configuration& configuration, DWORD serviceWaitMs,
                                   DWORD allServicesWaitMs)
{
    ASSERT_TRUE(Vantrel::SaveSettings(configuration));
    _controller._serviceWaitMs = serviceWaitMs;
    _controller._allServicesWaitMs = allServicesWaitMs;
    _controller._allServicesInitialDelayMs = 200;
    DialogAnswer cancel(PressCancel);
    ASSERT_TRUE(_controller.start());
    // The cancelling answer keeps a dialog from blocking the start forever; a count above zero
    // still fails the test, because no dialog may open.
    ASSERT_EQ(0, cancel.opened());
    TrayIconTest::PumpFor(50);
    _spy.clear();
}

// Holds the single active answerer: constructing another replaces it, and destroying either one
// clears it.
DialogAnswer* DialogAnswer::s_active = nullptr;

DialogAnswer::DialogAnswer(Answer answer) : _answer(std::move(answer))
{
    s_active = this;
    // A timer with no window only fires while this thread pumps messages, which includes the modal
    // loop of the dialog under test.
    _timer = SetTimer(nullptr, 0, 50, Tick);
}

DialogAnswer::~DialogAnswer()
{
    KillTimer(nullptr, _timer);
    s_active = nullptr;
}

void CALLBACK DialogAnswer::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    DialogAnswer* self = s_active;
    Vantrel::ConfigureDialog* dialog = Vantrel::ConfigureDialog::editing();
    // Does nothing when no dialog is visible or when this same window was already answered; a
    // newly created dialog window is answered again.
    if (!self || !dialog || !dialog->hwnd() || !IsWindowVisible(dialog->hwnd()) ||
        dialog->hwnd() == self->_answered)
        return;
    // The answer pumps messages (button clicks, balloons): this tick must not answer again meanwhile.
    self->_answered = dialog->hwnd();
    ++self->_opened;
    self->_answer(*dialog);
}

void PressButton(HWND dialog, int id)
{
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void PressCancel(Vantrel::ConfigureDialog& dialog)
{
    PressButton(dialog.hwnd(), IDCANCEL);
}

void PressDone(Vantrel::ConfigureDialog& dialog)
{
    PressButton(dialog.hwnd(), IDOK);
    // A page that refuses the settings keeps the dialog open with its balloon: leave it as a user would.
    if (!dialog.hasEnded())
        PressButton(dialog.hwnd(), IDCANCEL);
}

namespace {

struct MenuWatch {
    TrayIconTest::MenuSeen* seen = nullptr;
    DWORD owner = 0;
};
// Is empty outside OpenAndCloseTrayMenu, so a tick that arrives late finds no `seen` and does
// nothing.
MenuWatch s_menuWatch;

HWND VisibleMenuWindow()
{
    // Scans popup menu windows ("#32768") and keeps only a visible one owned by this process.
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); window;
         window = FindWindowExW(nullptr, window, L"#32768", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == s_menuWatch.owner && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

void CALLBACK MenuTick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND menuWindow = VisibleMenuWindow();
    // Records the menu only on its first sighting.
    if (!menuWindow || !s_menuWatch.seen || s_menuWatch.seen->shown)
        return;
    s_menuWatch.seen->shown = true;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (const Windows::IconMenu::Item& item : Windows::IconMenu::GetItems(menu)) {
        if (!(item.type & MFT_SEPARATOR)) {
            s_menuWatch.seen->labels.push_back(item.text);
            s_menuWatch.seen->icons.push_back(item.iconID);
        }
    }
    // Closing the menu ends the tracking, which lets the sent tray message in OpenAndCloseTrayMenu
    // return.
    EndMenu();
}

} // namespace

TrayIconTest::MenuSeen OpenAndCloseTrayMenu(Vantrel::Window& window)
{
    TrayIconTest::MenuSeen seen;
    s_menuWatch = MenuWatch{&seen, GetCurrentProcessId()};
    UINT_PTR timer = SetTimer(nullptr, 0, 30, MenuTick);
    // Sent: the handler returns when the menu has closed.
    SendMessageW(window.handle(), Windows::TrayIconCallbackMessage, 0, WM_RBUTTONDOWN);
    KillTimer(nullptr, timer);
    TrayIconTest::PumpFor(20);
    // Counts the menu as closed only if it was seen and no visible menu window remains after the
    // short pump.
    seen.closed = seen.shown && !VisibleMenuWindow();
    s_menuWatch = MenuWatch{};
    return seen;
}

bool HotKeyIsRegistrable(const Vantrel::HotKey& hotKey)
{
    TrayIconTest::OwnerWindow probe;
    // Registration fails if another window already holds the hot key; on success it is released at
    // once.
    if (!RegisterHotKey(probe.get(), 77, hotKey.modifiers, hotKey.virtualKey))
        return false;
    UnregisterHotKey(probe.get(), 77);
    return true;
}

bool LogonTaskExists()
{
    try {
        return Windows::Task::TaskExists(Vantrel::LogonTaskName());
    } catch (...) {
        return false;
    }
}

} // namespace Reliability
