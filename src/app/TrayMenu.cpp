// Building the tray menu from the settings, and preparing it (state icons, enabled actions) each time it
// is about to open.
#include "app/TrayMenu.h"

#include "app/SessionZero.h"
#include "app/VantrelWindow.h"
#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "windows/MessagePump.h"

namespace Vantrel {

namespace {

const wchar_t* const MoreServicesText = L"<< More Services >>";
// Item heights of the menu with small and large icons; the top level keeps room for six other items.
const int SmallItemHeight = 23;
const int LargeItemHeight = 39;
const int ReservedItems = 6;
const uint16_t DefaultMaxTopLevelServices = 30;

struct ActionItem {
    const wchar_t* text;
    int iconID;
};
const ActionItem s_actionItems[ServiceActionCount] = {
    {L"Start", IDI_ACTION_START},   {L"Stop", IDI_ACTION_STOP},       {L"Pause", IDI_ACTION_PAUSE},
    {L"Resume", IDI_ACTION_RESUME}, {L"Restart", IDI_ACTION_RESTART},
};

int SystemScreenHeight()
{
    return GetSystemMetrics(SM_CYFULLSCREEN);
}

ScreenHeightFunction s_screenHeight = SystemScreenHeight;

} // namespace

UINT ServiceCommandID(size_t serviceIndex, int action)
{
    return static_cast<UINT>(ID_SERVICE_FIRST + ServiceActionCount * serviceIndex + action);
}

bool IsServiceCommand(UINT commandID)
{
    return commandID >= ID_SERVICE_FIRST && commandID <= ID_SERVICE_LAST;
}

size_t ServiceIndexOf(UINT commandID)
{
    return (commandID - ID_SERVICE_FIRST) / ServiceActionCount;
}

int ServiceActionOf(UINT commandID)
{
    return static_cast<int>((commandID - ID_SERVICE_FIRST) % ServiceActionCount);
}

bool IsServiceActionEnabled(int action, const SERVICE_STATUS& status)
{
    const DWORD state = status.dwCurrentState;
    const DWORD accepted = status.dwControlsAccepted;
    switch (action) {
    case StartAction:
        return state == SERVICE_STOPPED;
    case StopAction:
    case RestartAction:
        return (accepted & SERVICE_ACCEPT_STOP) && (state == SERVICE_RUNNING || state == SERVICE_PAUSED);
    case PauseAction:
        return (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) && state == SERVICE_RUNNING;
    case ResumeAction:
        return (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) && state == SERVICE_PAUSED;
    }
    return false;
}

int StateIconFor(DWORD currentState)
{
    switch (currentState) {
    case 0:
        return IDI_STATE_UNKNOWN;
    case SERVICE_RUNNING:
        return IDI_STATE_RUNNING;
    case SERVICE_STOPPED:
        return -1;
    case SERVICE_PAUSED:
        return IDI_ACTION_PAUSE;
    default:
        return IDI_STATE_PENDING;
    }
}

std::wstring ServiceLabel(const ServiceSpecification& service)
{
    return service.machine.empty() ? service.displayName : service.displayName + L" @ " + service.machine;
}

uint16_t MaxTopLevelServices(int screenHeight, bool smallIcons)
{
    if (screenHeight < 1) {
        REPORT_FAILURE(L"Unable to get the height of the screen!");
        return DefaultMaxTopLevelServices;
    }
    return static_cast<uint16_t>(screenHeight / (smallIcons ? SmallItemHeight : LargeItemHeight) - ReservedItems);
}

ScreenHeightFunction SetScreenHeightFunction(ScreenHeightFunction function)
{
    ScreenHeightFunction previous = s_screenHeight;
    s_screenHeight = function ? function : SystemScreenHeight;
    return previous;
}

void TrayMenuDeleter::operator()(TrayMenu* menu) const
{
    delete menu;
}

bool Window::buildTrayIconMenu()
{
    Tessel::ProfilingTimer timer(L"Building the menu: ", false, 0.0);
    _menu.reset();
    Windows::IconMenu::ClearImageCache();
    Windows::IconMenu::SetIconSize(_configuration.showSmallIcons() ? 16 : 32);

    // Built aside and put in place when complete: the yields below may run other handlers of the window.
    std::unique_ptr<TrayMenu, TrayMenuDeleter> menu(new TrayMenu);
    menu->top = menu->menu.loadMenu(IDR_TRAY_MENU) ? menu->menu.getSubMenu(0) : nullptr;
    if (!menu->top) {
        REPORT_FAILURE(L"Failed to create tray icon menu!");
        return false;
    }
    Windows::IconMenu& top = *menu->top;
    top.deleteMenu(0);

    bool somethingAbove = false;
    if (_configuration.showConfigure()) {
        top.appendMenu(0, ID_CONFIGURE, L"Configure...", IDI_CONFIGURE);
        SetMenuDefaultItem(top.handle(), 0, TRUE);
        somethingAbove = true;
    }

    _maxTopLevelServices = MaxTopLevelServices(s_screenHeight(), _configuration.showSmallIcons());
    TRACE(L"Window::buildTrayIconMenu: Maximum number of services in the top level menu = [%d].\n",
          static_cast<int>(_maxTopLevelServices));

    if (!_services.empty()) {
        if (somethingAbove)
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        Windows::IconMenu* parent = &top;
        const bool shown[ServiceActionCount] = {_configuration.showStart(), _configuration.showStop(),
                                                _configuration.showPause(), _configuration.showResume(),
                                                _configuration.showRestart()};
        for (size_t i = 0; i < _services.size(); ++i) {
            if (i == _maxTopLevelServices) {
                Windows::IconMenu* moreMenu = parent->appendPopup(MoreServicesText);
                if (ASSERT(moreMenu != NULL))
                    parent = moreMenu;
            }
            if (i % 3 == 0)
                Windows::DrainMessageQueue(1, false, false);
            Windows::IconMenu* serviceMenu = parent->appendPopup(ServiceLabel(_services[i]).c_str());
            if (!ASSERT(serviceMenu != NULL))
                continue;
            bool anyAbove = false;
            for (int action = StartAction; action <= ResumeAction; ++action) {
                if (!shown[action])
                    continue;
                serviceMenu->appendMenu(MF_GRAYED, ServiceCommandID(i, action), s_actionItems[action].text,
                                        s_actionItems[action].iconID);
                anyAbove = true;
            }
            if (anyAbove)
                serviceMenu->appendMenu(MF_SEPARATOR, 0, nullptr);
            if (shown[RestartAction])
                serviceMenu->appendMenu(MF_GRAYED, ServiceCommandID(i, RestartAction),
                                        s_actionItems[RestartAction].text, s_actionItems[RestartAction].iconID);
        }
        somethingAbove = true;
    }

    if (_configuration.showAllServices() && !_services.empty()) {
        if (somethingAbove)
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        if (Windows::IconMenu* all = top.appendPopup(L"All Services", IDI_ALL_SERVICES)) {
            all->appendMenu(0, ID_ALL_SERVICES_START, L"Start", IDI_ACTION_START);
            all->appendMenu(0, ID_ALL_SERVICES_STOP, L"Stop", IDI_ACTION_STOP);
            all->appendMenu(MF_SEPARATOR, 0, nullptr);
            all->appendMenu(0, ID_ALL_SERVICES_RESTART, L"Restart", IDI_ACTION_RESTART);
        }
        somethingAbove = true;
    }

    if (_configuration.showTools()) {
        if (somethingAbove)
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        if (Windows::IconMenu* tools = top.appendPopup(L"Tools", IDI_TOOLS)) {
            tools->appendMenu(0, ID_TOOLS_SERVICES, L"Services...", IDI_SERVICES);
            tools->appendMenu(0, ID_TOOLS_EVENT_VIEWER, L"Event Viewer...", IDI_EVENT_VIEWER);
            tools->appendMenu(0, ID_TOOLS_TASK_MANAGER, L"Task Manager...", IDI_TASK_MANAGER);
            tools->appendMenu(0, ID_TOOLS_COMPUTER_MANAGEMENT, L"Computer Management...", IDI_COMPUTER_MANAGEMENT);
            // Offered when the question cannot be answered: the switch itself tells then.
            bool isSupported = true;
            IGNORE_ERRORS(isSupported = Windows::IsSwitchToSessionZeroSupported());
            if (isSupported)
                tools->appendMenu(0, ID_TOOLS_SESSION_ZERO, L"Switch to Session 0...", IDI_SESSION_ZERO);
        }
        somethingAbove = true;
    }

    if (_configuration.showAbout()) {
        if (somethingAbove && !_configuration.showTools())
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        top.appendMenu(0, ID_APP_ABOUT, L"About...", IDI_ABOUT);
        somethingAbove = true;
    }

    if (somethingAbove)
        top.appendMenu(MF_SEPARATOR, 0, nullptr);
    top.appendMenu(0, ID_APP_EXIT, L"Exit", IDI_EXIT);
    _menu = std::move(menu);
    return true;
}

bool Window::prepareTrayIconMenu()
{
    Tessel::ProfilingTimer timer(L"Preparing the menu: ", false, 0.0);
    Windows::IconMenu* top = _menu ? _menu->top : nullptr;
    if (!top || !top->handle()) {
        REPORT_FAILURE(L"Failed to prepare tray icon menu!");
        return false;
    }

    ServiceStatusMap statuses;
    ServiceErrorMap errors;
    if (!getAllServiceStatusAsync(statuses, errors))
        getAllServiceStatus(statuses, errors);

    HMENU parent = top->handle();
    int position = _configuration.showConfigure() ? 2 : 0;
    for (size_t i = 0; i < _services.size(); ++i) {
        if (i == _maxTopLevelServices) {
            parent = GetSubMenu(parent, position);
            position = 0;
        }
        SERVICE_STATUS status = {};
        auto found = statuses.find(i);
        if (found != statuses.end()) {
            status = found->second;
        } else {
            auto error = errors.find(i);
            std::wstring errorMessage = error != errors.end() ? error->second : std::wstring();
            ASSERT(!errorMessage.empty());
        }
        top->modifyIcon(ServiceLabel(_services[i]), StateIconFor(status.dwCurrentState));
        HMENU appMenu = parent ? GetSubMenu(parent, position) : nullptr;
        if (ASSERT(appMenu != NULL)) {
            for (int action = 0; action < ServiceActionCount; ++action)
                EnableMenuItem(appMenu, ServiceCommandID(i, action),
                               MF_BYCOMMAND | (IsServiceActionEnabled(action, status) ? MF_ENABLED : MF_GRAYED));
        }
        ++position;
    }
    return true;
}

HMENU Window::trayIconMenuPopup() const
{
    return _menu && _menu->top ? _menu->top->handle() : nullptr;
}

void Window::destroyTrayIconMenu()
{
    _menu.reset();
    Windows::IconMenu::ClearImageCache();
}

bool Window::onMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return Windows::IconMenu::HandleMessage(message, wParam, lParam, result);
}

} // namespace Vantrel
