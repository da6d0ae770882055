/*
 * Runs the hidden window behind the notification icon. It creates the icon, retrying while the
 * shell starts. `load` rebuilds the menu, hotkey and service watch from the settings. Clicks, the
 * hotkey and keyboard selection lead to `openTrayMenuFor` or `showTrayIconMenu`, which stay busy
 * while statuses are read, prepare the current `TrayMenu` and track it; the chosen command returns
 * through `OnCommand` to `onMenuCommand`, which emits the signals. `_busy`, `_menuOpen` and
 * `_closePending` together gate requests in `windowProc`, and a close that arrives meanwhile is
 * re-posted by `onBusyEnded` once the work and the menu are over. Watch reports badge the idle
 * icon and produce grouped notices, leaving out services this window acted on itself.
 */
#include "app/VantrelWindow.h"

#include "app/AboutBox.h"
#include "app/WatchIcon.h"
#include "foundation/AppName.h"
#include "foundation/FailureChecks.h"
#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "windows/runtime/MessagePump.h"
#include "windows/services/SessionZero.h"
#include "windows/system/ShellLaunch.h"

namespace Vantrel {

namespace {

// The shell broadcasts it after a restart, when every notification icon is gone.
const UINT s_taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");

// Up to three tries at creating the icon. After each failure the window sleeps 3000 ms while
// pumping messages every 50 ms, so a shell that is still starting has time to come up.
const int TrayIconAttempts = 3;
const DWORD TrayIconRetryDelayMs = 3000;
const DWORD TrayIconRetryStepMs = 50;
// A mouse move over the icon rebuilds the tip at most once every four seconds.
const std::time_t TipRefreshIntervalSeconds = 4;
const UINT BusyNoticeTimeoutMs = 1500;
const UINT WarningTimeoutMs = 5000;
const UINT ToolNoticeTimeoutMs = 5000;

struct Tool {
    UINT commandID;
    const wchar_t* file;
    const wchar_t* friendlyName;
};
const Tool s_tools[] = {
    {ID_TOOLS_SERVICES, L"services.msc", L"Services"},
    {ID_TOOLS_EVENT_VIEWER, L"eventvwr.msc", L"Event Viewer"},
    {ID_TOOLS_TASK_MANAGER, L"taskmgr.exe", L"Task Manager"},
    {ID_TOOLS_COMPUTER_MANAGEMENT, L"compmgmt.msc", L"Computer Management"},
};

void SwitchToSessionZeroCommand()
{
    bool isSupported = true;
    IGNORE_ERRORS(isSupported = Windows::IsSwitchToSessionZeroSupported());
    if (!isSupported) {
        REPORT_FAILURE(L"Shouldn't try isolated Session 0 when not supported!");
        MessageBeep(MB_ICONWARNING);
        return;
    }
    try {
        Windows::SwitchToSessionZero(true);
    } catch (const Tessel::Error& error) {
        TRACE(L"Window::onSwitchToSessionZero: Failed: [%s].\n", error.message().c_str());
        MessageBeep(MB_ICONWARNING);
    }
}

// Loaded from this executable's resources, at the shell's icon size.
HICON LoadTrayIcon(int resourceID)
{
    return Windows::TrayIcon::LoadShellIcon(GetModuleHandleW(nullptr), resourceID);
}

} // namespace

Window::Window() = default;

Window::~Window()
{
    // Here, not in the base, so that this class's OnDestroy still runs.
    destroyWindow();
}

// The result of ::SetTimer is the timer's identifier, so any nonzero value means success; with the
// window's handle it uses `timerID` as given.
BOOL Window::SetTimer(UINT_PTR timerID, UINT elapseMs)
{
    return ::SetTimer(handle(), timerID, elapseMs, nullptr) != 0;
}

BOOL Window::KillTimer(UINT_PTR timerID)
{
    return ::KillTimer(handle(), timerID);
}

bool Window::createWindow()
{
    // The icons are loaded before the window is created, because OnCreate, which createEx calls,
    // builds the tray icon from _normalIcon.
    _normalIcon.reset(LoadTrayIcon(IDI_VANTREL));
    _busyIcon.reset(LoadTrayIcon(IDI_VANTREL_BUSY));
    ASSERT(_normalIcon && _busyIcon);
    // Frame 0 doubles as the idle icon when nothing is badged; frame 1 is what setBusy shows when
    // it does not animate.
    _animationFrames[0] = _normalIcon.get();
    _animationFrames[1] = _busyIcon.get();
    RECT noRect = {0, 0, 0, 0};
    // A popup of zero size that is never shown; it owns the tray icon, the hotkey and the timers
    // and receives their messages.
    return createEx(0, RegisterWindowClass(0), Title, WS_POPUP, noRect, nullptr, nullptr);
}

int Window::OnCreate(CREATESTRUCTW* /*createStruct*/)
{
    // The icon comes first: load marks the window busy and sets the icon's tip, which needs the
    // icon.
    initializeTrayIcon();
    load();
    return 0;
}

bool Window::initializeTrayIcon()
{
    // Busy while the attempts pump messages, so that no menu or action starts meanwhile. The shell can
    // restart in the middle of an action: the action's busy state must survive, and the tip must show the
    // state the window is left in, not the attempts'.
    const bool wasBusy = _busy;
    _busy = true;
    bool created = false;
    for (int attempt = 1; attempt <= TrayIconAttempts && !created; ++attempt) {
        created = createTrayIcon();
        if (!created)
            Windows::PumpingSleep(TrayIconRetryDelayMs, TrayIconRetryStepMs);
    }
    _busy = wasBusy;
    // createTrayIcon set the tip while _busy was forced on, so it is set again for the restored
    // state.
    if (created)
        setTrayIconTipText();
    // A close that arrived during the attempts is carried out now.
    if (!_busy)
        onBusyEnded();
    return created;
}

bool Window::createTrayIcon()
{
    if (!_trayIcon.create(handle(), _normalIcon.get(), Windows::GetApplicationName().c_str())) {
        REPORT_FAILURE(L"Failed to create the tray icon!");
        return false;
    }
    setTrayIconTipText();
    return true;
}

void Window::setTrayIconTipText()
{
    try {
        std::wstring tip = Windows::GetApplicationName();
        // While busy the tip is the application name, ": " and the busy text, or "Working..." when
        // there is none; otherwise it carries the watch summary, if any.
        if (_busy) {
            tip += L": " + (_busyText.empty() ? std::wstring(L"Working...") : _busyText);
        } else if (_watcher) {
            const std::wstring summary = watchSummary();
            if (!summary.empty())
                tip += L": " + summary;
        }
        // The shell keeps 127 characters of a tip.
        if (tip.size() > 127)
            tip = tip.substr(0, 124) + L"...";
        // For a 130-character tip the shell gets its first 124 characters and "...", 127 in all.
        _trayIcon.setTip(tip);
    } catch (...) {
        REPORT_FAILURE(L"Unexpected exception from setTrayIconTipText!");
    }
}

void Window::loadServices()
{
    ServiceGroup group;
    // Without a selected group the list is empty, and the menu shows no services.
    if (_configuration.findSelectedGroup(group))
        _services = group.services;
    else
        _services.clear();
}

void Window::setConfiguration(const Configuration& configuration)
{
    _configuration = configuration;
    // Before the window exists the settings are only stored; the load in OnCreate applies them.
    if (exists())
        load();
}

void Window::load()
{
    // Inside a busy state of another owner (the settings applied at the end of an action) that state stays.
    const bool ownsBusyState = !_busy;
    // The animated busy icon covers the rebuild of the menu and the hotkey.
    if (ownsBusyState)
        setBusy(true, std::wstring(), true, true);
    loadServices();
    try {
        buildTrayIconMenu();
    } catch (...) {
        REPORT_FAILURE(L"Unhandled exception from buildTrayIconMenu!");
    }

    std::wstring warning;
    const HotKey& hotKey = _configuration.hotKey();
    // The hotkey is touched only when it changed. The old one is unregistered before the new one
    // takes the same HotKeyID.
    if (_registeredHotKey != hotKey) {
        if (!_registeredHotKey.isEmpty()) {
            TRACE(L"Window::setConfiguration: Unregistering the exitsing hotkey.\n");
            if (!UnregisterHotKey(handle(), HotKeyID))
                LAST_ERROR_FAILURE()
                    .report(L"Failed to un-register the hotkey!")
                    .trace(L"Window::setConfiguration: UnregisterHotKey failed: [%s].\n");
            _registeredHotKey = HotKey();
        }
        if (!hotKey.isEmpty()) {
            TRACE(L"Window::setConfiguration: Registering the hotkey.\n");
            if (RegisterHotKey(handle(), HotKeyID, hotKey.modifiers, hotKey.virtualKey)) {
                // Only a successful registration is remembered. After a failure _registeredHotKey
                // stays empty, so the next load tries again.
                _registeredHotKey = hotKey;
            } else {
                const Windows::SystemFailure failure = LAST_ERROR_FAILURE();
                failure.report(L"RegisterHotKey failed!")
                    .trace(L"Window::load: RegisterHotKey failed: [%s].\n");
                warning = L"Warning: " + failure.text();
            }
        }
    }

    // The watch follows the newly loaded list.
    applyWatch();
    if (ownsBusyState)
        setBusy(false, std::wstring(), true, true);
    // The warning balloon is shown only once the busy state has ended.
    if (!warning.empty())
        notify(warning, NoticeKind::Warning, WarningTimeoutMs);
}

void Window::applyWatch()
{
    // With both cleared, the next report of the watch only records states and gives no notice.
    _watchSeen.clear();
    _watchSettled.clear();
    if (!_configuration.watchServices() || !exists()) {
        _watcher.reset();
        if (!_busy)
            _trayIcon.setIcon(idleIcon());
        setTrayIconTipText();
        return;
    }
    // The badged icons are made once, the first time watching is on, and reused afterwards.
    if (!_stoppedIcon) {
        const int size = Windows::TrayIcon::ShellIconSize(); // the size the base icon was loaded at
        _stoppedIcon.reset(MakeBadgedIcon(_normalIcon.get(), size, RGB(214, 40, 40)));
        _unreachableIcon.reset(MakeBadgedIcon(_normalIcon.get(), size, RGB(230, 150, 0)));
    }
    // One watcher serves later loads too: each load hands it the new list, and its reports come
    // back as WatchReportMessage.
    if (!_watcher)
        _watcher = std::make_unique<ServiceWatcher>(handle(), WatchReportMessage);
    _watcher->watch(_services);
}

std::wstring Window::watchSummary() const
{
    return _watcher ? WatchSummary(_services, _watchSeen) : std::wstring();
}

HICON Window::idleIcon() const
{
    // An unreachable service outranks a stopped one, and is not itself counted as stopped. With no
    // report yet, or without the badge icon, frame 0 is used.
    if (_watcher && !_watchSeen.empty()) {
        bool stopped = false, unreachable = false;
        for (const ServiceWatcher::Seen& seen : _watchSeen) {
            unreachable = unreachable || seen.unreachable;
            stopped = stopped || (!seen.unreachable && seen.state == SERVICE_STOPPED);
        }
        if (unreachable && _unreachableIcon)
            return _unreachableIcon.get();
        if (stopped && _stoppedIcon)
            return _stoppedIcon.get();
    }
    return _animationFrames[0];
}

namespace {

std::wstring JoinNames(const std::vector<std::wstring>& names)
{
    std::wstring text;
    for (const std::wstring& name : names)
        text += (text.empty() ? L"" : L", ") + name;
    return text;
}

} // namespace

void Window::noteOwnAction(const ServiceSpecification& service)
{
    // Only the watching needs to know; each service once.
    if (!_watcher)
        return;
    // Each service is recorded at most once; isOwnAction compares entries with denotesSameService.
    if (!isOwnAction(service))
        _ownActions.push_back(service);
}

bool Window::isOwnAction(const ServiceSpecification& service) const
{
    return std::any_of(_ownActions.begin(), _ownActions.end(),
                       [&](const ServiceSpecification& own) { return own.denotesSameService(service); });
}

void Window::onWatchReport(WPARAM generation, LPARAM lParam)
{
    std::unique_ptr<ServiceWatcher::Report> report = ServiceWatcher::TakeReport(lParam);
    // A report is dropped when watching has ended, when it comes from an earlier watch (its
    // generation differs), or when it covers a different number of services than the list.
    if (!report || !_watcher || generation != _watcher->generation() || report->size() != _services.size())
        return;
    const bool first = _watchSettled.empty();
    _watchSettled.resize(_services.size(), 0);
    for (size_t i = 0; i < report->size(); ++i) {
        // Unreachable counts as state 0. Like the pending states, it neither updates the settled
        // state nor gives a notice.
        const DWORD state = (*report)[i].unreachable ? 0 : (*report)[i].state;
        if (state != SERVICE_RUNNING && state != SERVICE_STOPPED)
            continue;
        const DWORD before = _watchSettled[i];
        _watchSettled[i] = state;
        // A notice needs a change between two settled states: settled Running and now Stopped adds
        // the label to the stopped list. The first report after applyWatch, and a service with no
        // settled state yet, only record.
        if (first || before == 0 || before == state)
            continue;
        // Changes this window caused itself are not announced.
        if (isOwnAction(_services[i]))
            continue;
        (state == SERVICE_STOPPED ? _watchStopped : _watchStarted).push_back(ServiceLabel(_services[i]));
    }
    _watchSeen = std::move(*report);
    // The lists keep growing until the timer fires. While the timer is pending no new one is set,
    // so a burst of changes gives a single notice.
    if ((!_watchStopped.empty() || !_watchStarted.empty()) && !_watchNoticePending)
        _watchNoticePending = SetTimer(WatchNoticeTimerID, WatchNoticeDelayMs) != FALSE;
    if (!_busy)
        _trayIcon.setIcon(idleIcon());
    setTrayIconTipText();
}

void Window::showWatchNotice()
{
    // Example text: "Stopped: A, B" and, on a second line, "Started: C". The balloon is a warning
    // when anything stopped.
    _watchNoticePending = false;
    std::wstring text;
    if (!_watchStopped.empty())
        text = L"Stopped: " + JoinNames(_watchStopped);
    if (!_watchStarted.empty())
        text += (text.empty() ? L"" : L"\n") + std::wstring(L"Started: ") + JoinNames(_watchStarted);
    const bool anyStopped = !_watchStopped.empty();
    _watchStopped.clear();
    _watchStarted.clear();
    if (!text.empty())
        notify(text, anyStopped ? NoticeKind::Warning : NoticeKind::Information, WarningTimeoutMs);
}

void Window::setBusy(bool busy, const std::wstring& text, bool animate, bool useBusyIcon)
{
    // `animate` wins over `useBusyIcon`; with both false the icon stays as it is.
    _busy = busy;
    if (busy) {
        if (animate)
            _trayIcon.startAnimation(_animationFrames, 2);
        else if (useBusyIcon)
            _trayIcon.setIcon(_animationFrames[1]);
    } else {
        _trayIcon.stopAnimation();
        _trayIcon.setIcon(idleIcon());
        // Own actions are forgotten OwnActionGraceMs after the work ends, so watch reports that
        // arrive just after it are still recognised.
        if (!_ownActions.empty())
            SetTimer(OwnActionTimerID, OwnActionGraceMs);
    }
    // The text is stored before the tip is set, because the tip reads it.
    _busyText = text;
    setTrayIconTipText();
    // A close deferred during the work goes ahead now.
    if (!busy)
        onBusyEnded();
}

bool Window::isBusy() const
{
    return _busy;
}

void Window::notify(const std::wstring& text, NoticeKind kind, UINT timeoutMs)
{
    // With notifications off no balloon is shown, not even a warning.
    if (_configuration.disableNotifications())
        return;
    DWORD infoFlags = kind == NoticeKind::Error     ? NIIF_ERROR
                      : kind == NoticeKind::Warning ? NIIF_WARNING
                                                    : NIIF_INFO;
    _trayIcon.showBalloonTip(text.c_str(), Windows::GetApplicationName().c_str(), timeoutMs, infoFlags);
}

void Window::showBusyNotice()
{
    if (_configuration.disableNotifications())
        return;
    _trayIcon.showBalloonTip(Windows::ExpandAppName(L"%APP is busy").c_str(), L"Working...",
                             BusyNoticeTimeoutMs, NIIF_INFO);
}

LRESULT Window::onTrayIconMessage(WPARAM wParam, LPARAM lParam)
{
    try {
        const Windows::TrayIconEvent event = _trayIcon.decodeCallback(wParam, lParam);
        switch (event.message) {
        case WM_MOUSEMOVE: {
            std::time_t now = std::time(nullptr);
            // A _lastTipRefresh of 0 means the tip has never been refreshed on a mouse move.
            if (_lastTipRefresh == 0 || now - _lastTipRefresh >= TipRefreshIntervalSeconds) {
                setTrayIconTipText();
                _lastTipRefresh = now;
            }
            break;
        }
        case WM_LBUTTONDOWN:
            // A single click opens the menu only after ShowMenuDelayMs, so a double click can
            // cancel it and open the settings instead.
            _leftPressPending = true;
            _rightPressPending = false;
            // The stored identifier is 0 when the timer could not be set, which the double-click
            // case relies on.
            _showMenuOnLButtonDownTimerID = SetTimer(ShowMenuTimerID, ShowMenuDelayMs) ? ShowMenuTimerID : 0;
            if (!_showMenuOnLButtonDownTimerID)
                LAST_ERROR_FAILURE().report(L"SetTimer() failed!").trace(L"SetTimer: Failed: [%s].\n");
            break;
        case WM_LBUTTONDBLCLK:
            _leftPressPending = true;
            _rightPressPending = false;
            if (_showMenuOnLButtonDownTimerID) {
                VERIFY(KillTimer(_showMenuOnLButtonDownTimerID));
                _showMenuOnLButtonDownTimerID = 0;
            }
            // Configure is posted, not called, so it runs after this callback as an ordinary
            // WM_COMMAND.
            PostMessageW(handle(), WM_COMMAND, ConfigureCommandID, 0);
            break;
        case WM_RBUTTONDOWN:
            // The menu opens on the press. With the version 4 callbacks a WM_CONTEXTMENU follows,
            // and this flag stops that message from opening the menu a second time.
            _rightPressPending = _trayIcon.usesVersion4();
            // A default event has no anchor, so the menu opens at the cursor.
            openTrayMenuFor(Windows::TrayIconEvent());
            break;
        case WM_CONTEXTMENU:
            if (!_rightPressPending)
                openTrayMenuFor(event);
            _rightPressPending = false;
            break;
        case NIN_KEYSELECT:
            _rightPressPending = false;
            // Keyboard selection opens the menu at the event's anchor unless a request is already
            // under way.
            if (!_trayMenuRequested)
                openTrayMenuFor(event);
            break;
        case NIN_SELECT:
            // A left click already handled by the press and its timer is skipped here; an
            // NIN_SELECT without that press opens the menu.
            if (!_leftPressPending)
                openTrayMenuFor(event);
            _leftPressPending = false;
            _rightPressPending = false;
            break;
        }
    } catch (...) {
        REPORT_FAILURE(L"Trouble processing a tray icon message!");
    }
    return 0;
}

void Window::openTrayMenuFor(const Windows::TrayIconEvent& event)
{
    // While busy the user gets a balloon instead of a menu.
    if (_busy) {
        showBusyNotice();
        return;
    }
    if (refusesRequests())
        return;
    // The sentry clears the request flag and the anchor on every way out, exceptions included.
    struct RequestSentry {
        Window& window;
        ~RequestSentry()
        {
            window._trayMenuRequested = false;
            window._hasMenuAnchor = false;
        }
    } request{*this};
    _trayMenuRequested = true;
    _hasMenuAnchor = event.hasAnchor;
    _menuAnchor = event.anchor;
    showTrayIconMenu();
}

void Window::OnTimer(UINT_PTR timerID)
{
    if (timerID == WatchNoticeTimerID) {
        KillTimer(WatchNoticeTimerID);
        showWatchNotice();
        return;
    }
    if (timerID == OwnActionTimerID) {
        KillTimer(OwnActionTimerID);
        // While busy the list stays; setBusy(false) sets the timer again.
        if (!_busy)
            _ownActions.clear();
        return;
    }
    if (timerID != ShowMenuTimerID) {
        Windows::WindowBase::OnTimer(timerID);
        return;
    }
    // The left-click delay has passed without a double click.
    VERIFY(KillTimer(_showMenuOnLButtonDownTimerID));
    _showMenuOnLButtonDownTimerID = 0;
    if (_busy)
        showBusyNotice();
    else if (!refusesRequests())
        showTrayIconMenu();
}

void Window::OnHotKey(int wParam, UINT /*modifiers*/, UINT /*virtualKey*/)
{
    if (refusesRequests()) {
        MessageBeep(MB_ICONINFORMATION);
        return;
    }
    ASSERT(wParam == 1);
    showTrayIconMenu();
}

void Window::showTrayIconMenu()
{
    // Busy with the animated icon while statuses are read, so no other request starts. A close
    // requested meanwhile, or a destroyed window, stops the menu from showing.
    setBusy(true, L"Loading services...", true, true);
    const bool prepared = prepareTrayIconMenu();
    setBusy(false, std::wstring(), true, true);
    if (!prepared || _closePending || !exists())
        return;

    // Kept alive while it is open, whatever replaces the window's menu meanwhile.
    std::shared_ptr<TrayMenu> menu = _menu;
    // The anchor of a keyboard request, otherwise the cursor position.
    POINT cursor = _menuAnchor;
    if (!_hasMenuAnchor)
        GetCursorPos(&cursor);
    if (menu->top())
        menu->top()->prepareToShow(cursor);
    // Without the foreground the menu would stay open when the user clicks elsewhere.
    SetForegroundWindow(handle());
    // _menuOpen refuses requests while TrackPopupMenu runs its own message loop. The call returns
    // once the menu closes, and the chosen command arrives afterwards as WM_COMMAND.
    _menuOpen = true;
    TrackPopupMenu(menu->popup(), TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, handle(), nullptr);
    _menuOpen = false;
    // The window gets one more message to handle after the menu closes, which tray popup menus
    // need to dismiss properly the next time.
    PostMessageW(handle(), WM_NULL, 0, 0);
    // A close requested while the menu was open goes ahead now.
    onBusyEnded();
}

bool Window::OnCommand(UINT commandID, UINT /*notifyCode*/, HWND /*control*/)
{
    return onMenuCommand(commandID);
}

void Window::OnDestroy()
{
    // The watcher goes first so no report is posted to a window that is going away. The hotkey is
    // unregistered while the handle is still valid.
    _watcher.reset();
    destroyTrayIconMenu();
    if (!_registeredHotKey.isEmpty()) {
        if (!UnregisterHotKey(handle(), HotKeyID))
            LAST_ERROR_FAILURE()
                .report(L"Failed to un-register the hotkey!")
                .trace(L"Window::OnDestroy: UnregisterHotKey failed: [%s].\n");
        _registeredHotKey = HotKey();
    }
    Windows::WindowBase::OnDestroy();
}

bool Window::refusesRequests() const
{
    return _busy || _menuOpen || _closePending;
}

// Called only while requests are refused. True means the message was dealt with here and the
// window procedure goes no further.
bool Window::admitWhileBusy(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (message) {
    case WM_CLOSE:
        // With only a close pending this returns false, so the WM_CLOSE posted by onBusyEnded goes
        // through and closes the window.
        if (!_busy && !_menuOpen)
            return false; // nothing to wait for: close now
        requestClose();
        return true;
    case WM_COMMAND: {
        // With only the menu open or a close pending, commands pass.
        if (!_busy)
            return false; // the open menu's command arrives after the menu has closed
        const UINT commandID = LOWORD(wParam);
        if (commandID == ID_APP_EXIT) {
            requestClose();
            return true;
        }
        // Configure goes on: an open settings dialog is brought forward, or the Controller refuses.
        if (commandID == ID_CONFIGURE)
            return false;
        // Every other command is refused with a beep.
        MessageBeep(MB_ICONINFORMATION);
        return true;
    }
    }
    return false;
}

void Window::requestClose()
{
    if (!_closePending)
        TRACE(L"Window: A request to close arrived while busy; closing when the work ends.\n");
    _closePending = true;
    // Ending the menu lets TrackPopupMenu return; showTrayIconMenu then calls onBusyEnded.
    if (_menuOpen)
        EndMenu();
    _closePendingSignal.emit(*this);
}

void Window::onBusyEnded()
{
    // Posted rather than closed here, so the close runs from the message loop after the current
    // handler returns.
    if (_closePending && !_busy && !_menuOpen && exists())
        PostMessageW(handle(), WM_CLOSE, 0, 0);
}

LRESULT Window::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages pass through here first while busy, while a menu is open or while a close is
    // pending.
    if (refusesRequests() && admitWhileBusy(message, wParam, lParam))
        return 0;
    switch (message) {
    case Windows::TrayIconCallbackMessage:
        return onTrayIconMessage(wParam, lParam);
    case AnotherInstanceMessage:
        // Both parameters must carry the message's own value; any other use of that number is
        // ignored.
        if (wParam == AnotherInstanceMessage && lParam == AnotherInstanceMessage)
            _anotherInstanceSignal.emit(*this);
        return 0;
    case ExitRequestMessage:
        if (wParam == ExitRequestMessage && lParam == ExitRequestMessage)
            _exitRequestSignal.emit(*this);
        return 0;
    case WatchReportMessage:
        onWatchReport(wParam, lParam);
        return 0;
    case WM_ENDSESSION:
        // The session ends: the process may be ended as soon as this returns, so the icon goes now, or at
        // the end of the work under way.
        if (wParam) {
            if (_busy || _menuOpen)
                requestClose();
            else
                destroyWindow();
        }
        return 0;
    case WM_INITMENUPOPUP:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        // Messages for the owner-drawn icon items. Whatever IconMenu does not claim goes to the
        // base.
        LRESULT result = 0;
        if (Windows::IconMenu::HandleMessage(message, wParam, lParam, result))
            return result;
        break;
    }
    default:
        // RegisterWindowMessageW returns 0 on failure, so this test keeps message 0 from matching.
        if (message == s_taskbarCreatedMessage && s_taskbarCreatedMessage != 0) {
            // After a shell restart the icon is made again, with the same retries as at start-up.
            initializeTrayIcon();
            return 0;
        }
        break;
    }
    return Windows::WindowBase::windowProc(message, wParam, lParam);
}

bool Window::buildTrayIconMenu()
{
    // The old menu is released before the build. A menu being shown survives through the reference
    // held by showTrayIconMenu.
    _menu.reset();
    Windows::IconMenu::ClearImageCache();
    // Built aside and put in place when complete: the build yields to other handlers of the window.
    std::shared_ptr<TrayMenu> menu = TrayMenu::Build(_configuration, _services);
    if (!menu)
        return false;
    // Copied so the window keeps the limit of the menu now in place.
    _maxTopLevelServices = menu->maxTopLevelServices();
    _menu = std::move(menu);
    return true;
}

bool Window::prepareTrayIconMenu()
{
    Tessel::ProfilingTimer timer(L"Preparing the menu: ", false, 0.0);
    std::shared_ptr<TrayMenu> menu = _menu;
    if (!menu || !menu->popup()) {
        REPORT_FAILURE(L"Failed to prepare tray icon menu!");
        return false;
    }
    ServiceStatusMap statuses;
    ServiceErrorMap errors;
    // A worker reads the statuses; if it cannot run, they are read on this thread instead.
    if (!getAllServiceStatusAsync(statuses, errors))
        getAllServiceStatus(statuses, errors);
    // The statuses are those of the list the menu was built for only while that menu is still the window's.
    if (menu != _menu) {
        TRACE(L"Window::prepareTrayIconMenu: The menu was replaced while the services were read.\n");
        return false;
    }
    menu->prepare(statuses, errors);
    return true;
}

HMENU Window::trayIconMenuPopup() const
{
    return _menu ? _menu->popup() : nullptr;
}

void Window::destroyTrayIconMenu()
{
    _menu.reset();
    Windows::IconMenu::ClearImageCache();
}

void Window::getServiceStatus(size_t serviceIndex, SERVICE_STATUS& status, Windows::SCHandleMap* managers)
{
    // `at` throws for an index beyond the list, and its callers catch it.
    ServiceStatusRefresh::ReadStatus(_services.at(serviceIndex), status, managers);
}

void Window::getAllServiceStatus(ServiceStatusMap& statuses, ServiceErrorMap& errors)
{
    // Runs on this thread, then moves out the maps of statuses and errors.
    ServiceStatusRefresh refresh(_services);
    refresh.run();
    statuses = std::move(refresh.statuses());
    errors = std::move(refresh.errors());
}

bool Window::getAllServiceStatusAsync(ServiceStatusMap& statuses, ServiceErrorMap& errors)
{
    ServiceStatusRefresh refresh(_services);
    // False when the worker could not be used; the maps are then left untouched.
    if (!refresh.runOnWorker())
        return false;
    statuses = std::move(refresh.statuses());
    errors = std::move(refresh.errors());
    return true;
}

bool Window::onMenuCommand(UINT commandID)
{
    ServiceSpecification service;
    ServiceAction action = StartAction;
    // Service commands are decoded through the menu currently in place.
    if (_menu && _menu->decode(commandID, service, action)) {
        onServiceCommand(service, action);
        return true;
    }
    // A service identifier that the current menu does not own is swallowed, not passed on.
    if (IsServiceCommand(commandID))
        return true; // of no service of the current menu

    for (const Tool& tool : s_tools) {
        if (tool.commandID == commandID) {
            launchProgram(tool.file, tool.friendlyName);
            return true;
        }
    }

    if (commandID == ID_ALL_SERVICES_START || commandID == ID_ALL_SERVICES_STOP ||
        commandID == ID_ALL_SERVICES_RESTART) {
        // Every listed service is marked as acted on before the signal, so the watch does not
        // announce the All Services action.
        for (const ServiceSpecification& service : _services)
            noteOwnAction(service);
    }
    switch (commandID) {
    case ID_CONFIGURE:
        _configureSignal.emit(*this);
        return true;
    case ID_ALL_SERVICES_START:
        _startAllSignal.emit(*this);
        return true;
    case ID_ALL_SERVICES_STOP:
        _stopAllSignal.emit(*this);
        return true;
    case ID_ALL_SERVICES_RESTART:
        _restartAllSignal.emit(*this);
        return true;
    case ID_TOOLS_SESSION_ZERO:
        SwitchToSessionZeroCommand();
        return true;
    case ID_APP_ABOUT: {
        AboutInfo info;
        getAboutInfo(info.productLine, info.legalNotice, info.productWebSite, info.companyWebSite, nullptr);
        ShowAboutBox(handle(), info);
        return true;
    }
    case ID_APP_EXIT:
        PostMessageW(handle(), WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

// A service command goes through only when the service's state, read afresh, still allows it: a menu that
// went stale must not act. `service` is the command's own copy of the entry.
void Window::onServiceCommand(const ServiceSpecification& service, ServiceAction action)
{
    if (_busy)
        return;
    SERVICE_STATUS status = {};
    try {
        ServiceStatusRefresh::ReadStatus(service, status, nullptr);
    } catch (...) {
        return;
    }
    if (!IsServiceActionEnabled(action, status))
        return;
    // Marked before the signal, so a watch report arriving during the action is recognised as this
    // window's own.
    noteOwnAction(service);
    // Indexed by ServiceAction value, in enum order.
    ServiceSignal* const signals[ServiceActionCount] = {&_startServiceSignal, &_stopServiceSignal,
                                                        &_pauseServiceSignal, &_resumeServiceSignal,
                                                        &_restartServiceSignal};
    signals[action]->emit(*this, service);
}

void Window::launchProgram(const std::wstring& file, const std::wstring& friendlyName)
{
    try {
        Windows::LaunchWithShell(file.c_str(), L"open", nullptr);
        notify(L"\"" + friendlyName + L"\" has been opened... it may take a second or two to come up.",
               NoticeKind::Information, ToolNoticeTimeoutMs);
    } catch (const Tessel::Error&) {
        REPORT_FAILURE(L"Unable to launch the program!");
        MessageBeep(MB_ICONWARNING);
        notify(L"Unable to open " + friendlyName + L".", NoticeKind::Information, ToolNoticeTimeoutMs);
    }
}

void Window::getAboutInfo(std::wstring& productLine, std::wstring& legalNotice, std::wstring& productWebSite,
                          std::wstring& companyWebSite, const wchar_t* productName)
{
    // Each of the four fields is copied from the AboutInfo that ReadAboutInfo returns for
    // `productName`.
    AboutInfo info = ReadAboutInfo(productName);
    productLine = info.productLine;
    legalNotice = info.legalNotice;
    productWebSite = info.productWebSite;
    companyWebSite = info.companyWebSite;
}

} // namespace Vantrel
