// The program's main window. It is never shown: it owns the tray icon, receives the icon's mouse messages,
// the hot key and the menu commands, holds the tray menu, and turns every user request into a signal that
// the Controller has connected to. It never acts on a service itself.
//
// Every wait of this thread dispatches messages, so requests can arrive while the window is busy (an
// action, a status refresh, the settings dialog). What happens to each is decided in one place,
// `admitWhileBusy`: a second menu, the hot key, Configure and another action are refused, and a request to
// close is kept until the busy state ends.
#pragma once

#include "app/Configuration.h"
#include "app/ServiceWatcher.h"
#include "app/TrayMenu.h"
#include "foundation/Sentries.h"
#include "windows/ui/TrayIcon.h"
#include "windows/ui/WindowBase.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

namespace Windows {
class SCHandleMap;
}

namespace Vantrel {

// The kinds of balloon `notify` shows; the values are those its callers have always passed.
enum class NoticeKind : int { Information = 0, Warning = 1, Error = 2 };

class Window : public Windows::WindowBase, public sigc::trackable {
public:
    // A second copy of the program finds this window by its title and sends it one of the private
    // messages with both parameters equal to the message's own number.
    static constexpr const wchar_t* Title = L"Vantrel Main Window";
    static constexpr UINT AnotherInstanceMessage = WM_USER + 68; // 1092
    static constexpr UINT ExitRequestMessage = WM_USER + 69;     // 1093
    static constexpr int HotKeyID = 1;
    static constexpr UINT_PTR ShowMenuTimerID = 1;
    static constexpr UINT ShowMenuDelayMs = 500;
    static constexpr UINT ConfigureCommandID = 32771;
    // What the service watcher saw (see ServiceWatcher).
    static constexpr UINT WatchReportMessage = WM_APP + 1;
    // Changes seen within this time of the first one are told in one notice.
    static constexpr UINT_PTR WatchNoticeTimerID = 2;
    static constexpr UINT WatchNoticeDelayMs = 1500;
    // Changes of a service this program acted on are its own, also for a moment after the action.
    static constexpr UINT_PTR OwnActionTimerID = 3;
    static constexpr UINT OwnActionGraceMs = 3000;

    using WindowSignal = sigc::signal<void(Window&)>;
    // Per-service signals pass a copy of the entry the command was chosen for, never a reference into the
    // window's list: the list can be replaced while the action waits.
    using ServiceSignal = sigc::signal<void(Window&, const ServiceSpecification&)>;

    Window();
    ~Window() override;

    virtual bool initializeTrayIcon();
    virtual bool createTrayIcon();
    virtual void setTrayIconTipText();
    // The menu operations are defined with the tray menu.
    virtual bool buildTrayIconMenu();
    virtual bool prepareTrayIconMenu();
    // The status refresh: by service index, the status read or the message of the Error that reading gave.
    // Each refresh reads its own copy of the service list.
    using ServiceStatusMap = Vantrel::ServiceStatusMap;
    using ServiceErrorMap = Vantrel::ServiceErrorMap;
    virtual void getServiceStatus(size_t serviceIndex, SERVICE_STATUS& status,
                                  Windows::SCHandleMap* managers);
    virtual void getAllServiceStatus(ServiceStatusMap& statuses, ServiceErrorMap& errors);
    virtual bool getAllServiceStatusAsync(ServiceStatusMap& statuses, ServiceErrorMap& errors);
    virtual void launchProgram(const std::wstring& file, const std::wstring& friendlyName);
    virtual void getAboutInfo(std::wstring& productLine, std::wstring& legalNotice,
                              std::wstring& productWebSite, std::wstring& companyWebSite,
                              const wchar_t* productName);
    virtual void loadServices();
    virtual void showTrayIconMenu();
    virtual void load();
    virtual void setConfiguration(const Configuration& configuration);
    virtual bool createWindow();
    virtual void setBusy(bool busy, const std::wstring& text, bool animate, bool useBusyIcon);
    virtual bool isBusy() const;
    virtual void notify(const std::wstring& text, NoticeKind kind, UINT timeoutMs);
    // "%APP is busy", the answer to a request refused while busy.
    void showBusyNotice();
    // Whether a request to close arrived while busy; the window closes when the busy state ends.
    bool isClosePending() const { return _closePending; }
    // Whether the services are watched (the option is on and the window exists), and what the tip says of
    // them.
    bool isWatching() const { return _watcher != nullptr; }
    std::wstring watchSummary() const;

    const Configuration& configuration() const { return _configuration; }
    const std::vector<ServiceSpecification>& services() const { return _services; }
    const HotKey& registeredHotKey() const { return _registeredHotKey; }
    const Windows::TrayIcon& trayIcon() const { return _trayIcon; }
    HICON normalIcon() const { return _animationFrames[0]; }
    HICON busyIcon() const { return _animationFrames[1]; }
    const std::wstring& busyText() const { return _busyText; }
    UINT_PTR showMenuOnLButtonDownTimerID() const { return _showMenuOnLButtonDownTimerID; }
    // The popup of the current menu; null before the first build.
    HMENU trayIconMenuPopup() const;

    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(CREATESTRUCTW* createStruct) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR timerID) override;
    void OnHotKey(int wParam, UINT modifiers, UINT virtualKey) override;
    bool OnCommand(UINT commandID, UINT notifyCode, HWND control) override;

    LRESULT onTrayIconMessage(WPARAM wParam, LPARAM lParam);
    // A right click, the context-menu key or a keyboard selection of the icon: the menu at the event's
    // anchor (at the pointer when it has none), or the busy notice.
    void openTrayMenuFor(const Windows::TrayIconEvent& event);
    // The rule for messages that arrive while busy or while the menu is open: true when the message was
    // dealt with here (refused, or a close kept for later).
    bool admitWhileBusy(UINT message, WPARAM wParam, LPARAM lParam);
    // Whether a user's request (menu, hot key, action) must be refused now.
    bool refusesRequests() const;
    void requestClose();
    // Runs what was kept for the end of the busy state.
    void onBusyEnded();
    // Starts, changes or ends the watching as the settings say.
    void applyWatch();
    void onWatchReport(WPARAM generation, LPARAM report);
    void showWatchNotice();
    // A service this program is about to act on: its changes are not told as changes from outside.
    void noteOwnAction(const ServiceSpecification& service);
    bool isOwnAction(const ServiceSpecification& service) const;
    // The icon shown while not busy: the normal one, or one with the watched services' badge.
    HICON idleIcon() const;

    void destroyTrayIconMenu();
    bool onMenuCommand(UINT commandID);
    void onServiceCommand(const ServiceSpecification& service, ServiceAction action);

    BOOL SetTimer(UINT_PTR timerID, UINT elapseMs);
    BOOL KillTimer(UINT_PTR timerID);

    Windows::TrayIcon _trayIcon;

public:
    // Raised for the user's requests; every signal passes the window, the per-service ones the service too.
    ServiceSignal _startServiceSignal;
    ServiceSignal _restartServiceSignal;
    ServiceSignal _stopServiceSignal;
    ServiceSignal _pauseServiceSignal;
    ServiceSignal _resumeServiceSignal;
    WindowSignal _startAllSignal;
    WindowSignal _stopAllSignal;
    WindowSignal _restartAllSignal;
    WindowSignal _configureSignal;
    WindowSignal _anotherInstanceSignal;
    WindowSignal _exitRequestSignal;
    // Raised when a request to close arrives while busy, so that an open settings dialog can be cancelled.
    WindowSignal _closePendingSignal;

protected:
    std::vector<ServiceSpecification> _services;
    bool _busy = false;
    Windows::IconSentry _normalIcon;
    Windows::IconSentry _busyIcon;
    // Frame 0 is the normal icon, frame 1 the busy one; both are owned by the sentries above.
    HICON _animationFrames[2] = {nullptr, nullptr};
    Configuration _configuration;
    // Shared so that a menu being prepared or shown outlives a rebuild in the middle of it.
    std::shared_ptr<TrayMenu> _menu;
    UINT_PTR _showMenuOnLButtonDownTimerID = 0;
    std::wstring _busyText;
    HotKey _registeredHotKey;
    uint16_t _maxTopLevelServices = 30;
    std::time_t _lastTipRefresh = 0;
    bool _menuOpen = false;
    bool _closePending = false;

    std::unique_ptr<ServiceWatcher> _watcher;
    ServiceWatcher::Report _watchSeen;
    // Per service, the last state it settled in (running or stopped), for telling what changed.
    std::vector<DWORD> _watchSettled;
    std::vector<std::wstring> _watchStopped;
    std::vector<std::wstring> _watchStarted;
    bool _watchNoticePending = false;
    std::vector<ServiceSpecification> _ownActions;
    Windows::IconSentry _stoppedIcon;
    Windows::IconSentry _unreachableIcon;
    // The shell reports a click as a press and then, after the release, as a selection (NIN_SELECT) or as
    // WM_CONTEXTMENU: the press has had its answer.
    bool _leftPressPending = false;
    bool _rightPressPending = false;
    // A menu asked for from the icon is being prepared or shown: Enter comes as two keyboard selections.
    bool _trayMenuRequested = false;
    // Where the next menu opens instead of at the cursor: the icon, for the keyboard.
    bool _hasMenuAnchor = false;
    POINT _menuAnchor = {0, 0};
};

} // namespace Vantrel
