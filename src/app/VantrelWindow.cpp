#include "app/VantrelWindow.h"

#include "foundation/AppName.h"
#include "foundation/Trace.h"
#include "resource_icons.h"
#include "windows/GetErrorMessage.h"
#include "windows/MessagePump.h"

namespace Vantrel {

namespace {

// The shell broadcasts it after a restart, when every notification icon is gone.
const UINT s_taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");

const int TrayIconAttempts = 3;
const DWORD TrayIconRetryDelayMs = 3000;
const DWORD TrayIconRetryStepMs = 50;
const std::time_t TipRefreshIntervalSeconds = 4;
const UINT BusyNoticeTimeoutMs = 1500;
const UINT WarningTimeoutMs = 5000;

HICON LoadTrayIcon(int resourceID)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceID), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                         LR_DEFAULTCOLOR));
}

} // namespace

Window::Window() = default;

Window::~Window()
{
    // Here, not in the base, so that this class's OnDestroy still runs.
    destroyWindow();
}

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
    _normalIcon.reset(LoadTrayIcon(IDI_VANTREL));
    _busyIcon.reset(LoadTrayIcon(IDI_VANTREL_BUSY));
    ASSERT(_normalIcon && _busyIcon);
    _animationFrames[0] = _normalIcon.get();
    _animationFrames[1] = _busyIcon.get();
    RECT noRect = {0, 0, 0, 0};
    return createEx(0, RegisterWindowClass(0), Title, WS_POPUP, noRect, nullptr, nullptr);
}

int Window::OnCreate(CREATESTRUCTW* /*createStruct*/)
{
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
    if (created)
        setTrayIconTipText();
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
        if (_busy)
            tip += L": " + (_busyText.empty() ? std::wstring(L"Working...") : _busyText);
        _trayIcon.setTip(tip);
    } catch (...) {
        REPORT_FAILURE(L"Unexpected exception from setTrayIconTipText!");
    }
}

void Window::loadServices()
{
    ServiceGroup group;
    if (_configuration.findSelectedGroup(group))
        _services = group.services;
    else
        _services.clear();
}

void Window::setConfiguration(const Configuration& configuration)
{
    _configuration = configuration;
    if (exists())
        load();
}

void Window::load()
{
    setBusy(true, std::wstring(), true, true);
    loadServices();
    try {
        buildTrayIconMenu();
    } catch (...) {
        REPORT_FAILURE(L"Unhandled exception from buildTrayIconMenu!");
    }

    std::wstring warning;
    const HotKey& hotKey = _configuration.hotKey();
    if (_registeredHotKey != hotKey) {
        if (!_registeredHotKey.isEmpty()) {
            TRACE(L"Window::setConfiguration: Unregistering the exitsing hotkey.\n");
            if (!UnregisterHotKey(handle(), HotKeyID)) {
                std::wstring error = Windows::GetLastErrorMessage();
                REPORT_FAILURE(L"Failed to un-register the hotkey!");
                TRACE(L"Window::setConfiguration: UnregisterHotKey failed: [%s].\n", error.c_str());
            }
            _registeredHotKey = HotKey();
        }
        if (!hotKey.isEmpty()) {
            TRACE(L"Window::setConfiguration: Registering the hotkey.\n");
            if (RegisterHotKey(handle(), HotKeyID, hotKey.modifiers, hotKey.virtualKey)) {
                _registeredHotKey = hotKey;
            } else {
                std::wstring error = Windows::GetLastErrorMessage();
                REPORT_FAILURE(L"RegisterHotKey failed!");
                TRACE(L"Window::load: RegisterHotKey failed: [%s].\n", error.c_str());
                warning = L"Warning: " + error;
            }
        }
    }

    setBusy(false, std::wstring(), true, true);
    if (!warning.empty())
        notify(warning, 1, WarningTimeoutMs);
}

void Window::setBusy(bool busy, const std::wstring& text, bool animate, bool useBusyIcon)
{
    _busy = busy;
    if (busy) {
        if (animate)
            _trayIcon.startAnimation(_animationFrames, 2);
        else if (useBusyIcon)
            _trayIcon.setIcon(_animationFrames[1]);
    } else {
        _trayIcon.stopAnimation();
        _trayIcon.setIcon(_animationFrames[0]);
    }
    _busyText = text;
    setTrayIconTipText();
}

bool Window::isBusy() const
{
    return _busy;
}

void Window::notify(const std::wstring& text, int kind, UINT timeoutMs)
{
    if (_configuration.disableNotifications())
        return;
    DWORD infoFlags = kind == 2 ? NIIF_ERROR : kind == 1 ? NIIF_WARNING : NIIF_INFO;
    _trayIcon.showBalloonTip(text.c_str(), Windows::GetApplicationName().c_str(), timeoutMs, infoFlags);
}

void Window::showBusyNotice()
{
    if (_configuration.disableNotifications())
        return;
    _trayIcon.showBalloonTip(Windows::ExpandAppName(L"%APP is busy").c_str(), L"Working...",
                             BusyNoticeTimeoutMs, NIIF_INFO);
}

LRESULT Window::onTrayIconMessage(WPARAM /*wParam*/, LPARAM lParam)
{
    try {
        switch (static_cast<UINT>(lParam)) {
        case WM_MOUSEMOVE: {
            std::time_t now = std::time(nullptr);
            if (_lastTipRefresh == 0 || now - _lastTipRefresh >= TipRefreshIntervalSeconds) {
                setTrayIconTipText();
                _lastTipRefresh = now;
            }
            break;
        }
        case WM_LBUTTONDOWN:
            _showMenuOnLButtonDownTimerID = SetTimer(ShowMenuTimerID, ShowMenuDelayMs) ? ShowMenuTimerID : 0;
            if (!_showMenuOnLButtonDownTimerID) {
                std::wstring error = Windows::GetLastErrorMessage();
                REPORT_FAILURE(L"SetTimer() failed!");
                TRACE(L"SetTimer: Failed: [%s].\n", error.c_str());
            }
            break;
        case WM_LBUTTONDBLCLK:
            if (_showMenuOnLButtonDownTimerID) {
                VERIFY(KillTimer(_showMenuOnLButtonDownTimerID));
                _showMenuOnLButtonDownTimerID = 0;
            }
            PostMessageW(handle(), WM_COMMAND, ConfigureCommandID, 0);
            break;
        case WM_RBUTTONDOWN:
            if (_busy)
                showBusyNotice();
            else
                showTrayIconMenu();
            break;
        }
    } catch (...) {
        REPORT_FAILURE(L"Trouble processing a tray icon message!");
    }
    return 0;
}

void Window::OnTimer(UINT_PTR timerID)
{
    if (timerID != ShowMenuTimerID) {
        Windows::Window::OnTimer(timerID);
        return;
    }
    VERIFY(KillTimer(_showMenuOnLButtonDownTimerID));
    _showMenuOnLButtonDownTimerID = 0;
    if (_busy)
        showBusyNotice();
    else
        showTrayIconMenu();
}

void Window::OnHotKey(int wParam, UINT /*modifiers*/, UINT /*virtualKey*/)
{
    if (_busy) {
        MessageBeep(MB_ICONINFORMATION);
        return;
    }
    ASSERT(wParam == 1);
    showTrayIconMenu();
}

void Window::showTrayIconMenu()
{
    setBusy(true, L"Loading services...", true, true);
    if (!prepareTrayIconMenu()) {
        setBusy(false, std::wstring(), true, true);
        return;
    }
    setBusy(false, std::wstring(), true, true);

    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    // Without the foreground the menu would stay open when the user clicks elsewhere.
    SetForegroundWindow(handle());
    TrackPopupMenu(trayIconMenuPopup(), TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, handle(), nullptr);
    PostMessageW(handle(), WM_NULL, 0, 0);
}

bool Window::OnCommand(UINT commandID, UINT /*notifyCode*/, HWND /*control*/)
{
    return onMenuCommand(commandID);
}

void Window::OnDestroy()
{
    destroyTrayIconMenu();
    if (!_registeredHotKey.isEmpty()) {
        if (!UnregisterHotKey(handle(), HotKeyID)) {
            std::wstring error = Windows::GetLastErrorMessage();
            REPORT_FAILURE(L"Failed to un-register the hotkey!");
            TRACE(L"Window::OnDestroy: UnregisterHotKey failed: [%s].\n", error.c_str());
        }
        _registeredHotKey = HotKey();
    }
    Windows::Window::OnDestroy();
}

LRESULT Window::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case Windows::TrayIconCallbackMessage:
        return onTrayIconMessage(wParam, lParam);
    case AnotherInstanceMessage:
        if (wParam == AnotherInstanceMessage && lParam == AnotherInstanceMessage)
            _anotherInstanceSignal.emit(*this);
        return 0;
    case ExitRequestMessage:
        if (wParam == ExitRequestMessage && lParam == ExitRequestMessage)
            _exitRequestSignal.emit(*this);
        return 0;
    case WM_INITMENUPOPUP:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT result = 0;
        if (onMenuMessage(message, wParam, lParam, result))
            return result;
        break;
    }
    default:
        if (message == s_taskbarCreatedMessage && s_taskbarCreatedMessage != 0) {
            initializeTrayIcon();
            return 0;
        }
        break;
    }
    return Windows::Window::windowProc(message, wParam, lParam);
}

} // namespace Vantrel
