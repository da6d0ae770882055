// Building the tray menu from the settings, preparing it (state icons, enabled actions) each time it is
// about to open, and decoding its service commands.
#include "app/TrayMenu.h"

#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "resource_icons.h"
#include "resource_menu.h"
#include "windows/runtime/MessagePump.h"
#include "windows/services/SessionZero.h"

namespace Vantrel {

namespace {

// Title of the popup that takes every service past the top-level limit; Build nests all later
// services under it.
const wchar_t* const MoreServicesText = L"<< More Services >>";
// Item heights of the menu with small and large icons; the top level keeps room for six other items.
const int SmallItemHeight = 23;
const int LargeItemHeight = 39;
const int ReservedItems = 6;
// Used when the screen height cannot be read; it equals the initial _maxTopLevelServices of a
// TrayMenu.
const uint16_t DefaultMaxTopLevelServices = 30;

// The text and icon of one action's item. s_actionItems is indexed by ServiceAction, so its order
// must follow the enum: Start, Stop, Pause, Resume, Restart.
struct ActionItem {
    const wchar_t* text;
    int iconID;
};
const ActionItem s_actionItems[ServiceActionCount] = {
    {L"Start", IDI_ACTION_START},   {L"Stop", IDI_ACTION_STOP},       {L"Pause", IDI_ACTION_PAUSE},
    {L"Resume", IDI_ACTION_RESUME}, {L"Restart", IDI_ACTION_RESTART},
};

// Identifier ranges of the service commands, in the order services fill them: each holds blocks of five.
// None touches the fixed commands (32771-32779, 57664, 57665), the small identifiers of dialog buttons or
// the system commands above 0xF000, and every identifier fits the 16 bits of WM_COMMAND.
struct CommandRange {
    UINT first;
    UINT end; // one past the last usable identifier
};
// The order of the ranges fixes the identifiers. ServiceCommandID and DecodeServiceCommand both
// walk them front to back, adding each range's service count to a running base, so reordering or
// resizing a range renumbers every later service.
const CommandRange s_commandRanges[] = {
    {ID_SERVICE_FIRST, ID_SERVICE_LAST}, // 40000 + 5i + a for the first 2,000 services
    {1000, ID_CONFIGURE},
    {ID_TOOLS_SESSION_ZERO + 1, ID_SERVICE_FIRST},
    {ID_SERVICE_LAST, ID_APP_ABOUT},
};

size_t ServicesIn(const CommandRange& range)
{
    // Whole blocks only: integer division drops a remainder of fewer than five identifiers, so no
    // block crosses `end`. A range of 12 identifiers holds 2 services and leaves 2 unused.
    return (range.end - range.first) / ServiceActionCount;
}

int SystemScreenHeight()
{
    return GetSystemMetrics(SM_CYFULLSCREEN);
}

// SetScreenHeightFunction replaces it; Build reads it once per build.
ScreenHeightFunction s_screenHeight = SystemScreenHeight;

size_t CountMenuServices()
{
    // The sum of every range's service count. MaxMenuServices holds it, and Build cuts longer
    // lists to it.
    size_t count = 0;
    for (const CommandRange& range : s_commandRanges)
        count += ServicesIn(range);
    return count;
}

} // namespace

const size_t MaxMenuServices = CountMenuServices();

UINT ServiceCommandID(size_t serviceIndex, int action)
{
    // Walks the ranges until the index falls inside one. Index 3 with Pause (2) lands in the first
    // range at ID_SERVICE_FIRST + 5 * 3 + 2 = ID_SERVICE_FIRST + 17. Larger indexes continue in
    // the next range from its `first`, with the base subtracted; 0 is returned for MaxMenuServices
    // or more.
    size_t base = 0;
    for (const CommandRange& range : s_commandRanges) {
        const size_t count = ServicesIn(range);
        if (serviceIndex < base + count)
            return static_cast<UINT>(range.first + ServiceActionCount * (serviceIndex - base) + action);
        base += count;
    }
    return 0;
}

namespace {

// The service index and action of a service command; false for any other identifier.
bool DecodeServiceCommand(UINT commandID, size_t& serviceIndex, int& action)
{
    size_t base = 0;
    for (const CommandRange& range : s_commandRanges) {
        const size_t count = ServicesIn(range);
        // Only identifiers inside whole blocks match, so the leftovers ServicesIn drops decode as
        // nothing. ID_SERVICE_FIRST + 17 gives index base + 17 / 5 = 3 and action 17 % 5 = 2.
        if (commandID >= range.first && commandID < range.first + ServiceActionCount * count) {
            serviceIndex = base + (commandID - range.first) / ServiceActionCount;
            action = static_cast<int>((commandID - range.first) % ServiceActionCount);
            return true;
        }
        base += count;
    }
    return false;
}

} // namespace

bool IsServiceCommand(UINT commandID)
{
    size_t index = 0;
    int action = 0;
    return DecodeServiceCommand(commandID, index, action);
}

size_t ServiceIndexOf(UINT commandID)
{
    // Returns 0 for an identifier that is not a service command, the same as for the first
    // service, so callers test IsServiceCommand first.
    size_t index = 0;
    int action = 0;
    DecodeServiceCommand(commandID, index, action);
    return index;
}

int ServiceActionOf(UINT commandID)
{
    // Likewise 0 (StartAction) for any other identifier.
    size_t index = 0;
    int action = 0;
    DecodeServiceCommand(commandID, index, action);
    return action;
}

bool IsServiceActionEnabled(int action, const SERVICE_STATUS& status)
{
    const DWORD state = status.dwCurrentState;
    const DWORD accepted = status.dwControlsAccepted;
    // Restart follows Stop's rule: the service must accept stopping and be running or paused. A
    // pending state allows nothing, and an unknown action gives false.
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
    // State 0 is no service state: prepare passes it for a service whose status could not be read.
    case 0:
        return IDI_STATE_UNKNOWN;
    case SERVICE_RUNNING:
        return IDI_STATE_RUNNING;
    case SERVICE_STOPPED:
        return -1;
    case SERVICE_PAUSED:
        // A paused service shows the Pause action's icon.
        return IDI_ACTION_PAUSE;
    default:
        // Every other value, the pending states among them, shows the pending icon.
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
    // For a height of 1000, small icons give 1000 / 23 - 6 = 43 - 6 = 37 services and large icons
    // give 1000 / 39 - 6 = 25 - 6 = 19. At 200 with large icons, 5 - 6 = -1 wraps to 65535.
    return static_cast<uint16_t>(screenHeight / (smallIcons ? SmallItemHeight : LargeItemHeight) -
                                 ReservedItems);
}

ScreenHeightFunction SetScreenHeightFunction(ScreenHeightFunction function)
{
    ScreenHeightFunction previous = s_screenHeight;
    // A null function restores SystemScreenHeight. The previous function is returned so a test can
    // put it back.
    s_screenHeight = function ? function : SystemScreenHeight;
    return previous;
}

std::shared_ptr<TrayMenu> TrayMenu::Build(const Configuration& configuration,
                                          std::vector<ServiceSpecification> services)
{
    Tessel::ProfilingTimer timer(L"Building the menu: ", false, 0.0);
    // The icon size is global to IconMenu and is set before any item is appended.
    Windows::IconMenu::SetIconSize(configuration.showSmallIcons() ? 16 : 32);

    // Built with `new` because the constructor is private, which std::make_shared could not reach.
    std::shared_ptr<TrayMenu> menu(new TrayMenu);
    // Submenu 0 of the resource is the popup the tray shows; popup() returns its handle.
    menu->_top = menu->_menu.loadMenu(IDR_TRAY_MENU) ? menu->_menu.getSubMenu(0) : nullptr;
    if (!menu->_top) {
        REPORT_FAILURE(L"Failed to create tray icon menu!");
        return nullptr;
    }
    // Lists are cut before they are stored, so every kept index has a command identifier and
    // _services and _slots keep the same length.
    if (services.size() > MaxMenuServices) {
        TRACE(L"Window::buildTrayIconMenu: Only the first [%d] of [%d] services are listed.\n",
              static_cast<int>(MaxMenuServices), static_cast<int>(services.size()));
        services.resize(MaxMenuServices);
    }
    menu->_services = std::move(services);
    Windows::IconMenu& top = *menu->_top;
    // The resource popup's first item is removed; every item the menu shows is appended after
    // this.
    top.deleteMenu(0);

    bool somethingAbove = false;
    if (configuration.showConfigure()) {
        top.appendMenu(0, ID_CONFIGURE, L"Configure...", IDI_CONFIGURE);
        // Position 0 is the Configure item just appended, shown as the default item.
        SetMenuDefaultItem(top.handle(), 0, TRUE);
        somethingAbove = true;
    }

    // Read once per build, so a change of screen takes effect at the next Build.
    menu->_maxTopLevelServices = MaxTopLevelServices(s_screenHeight(), configuration.showSmallIcons());
    TRACE(L"Window::buildTrayIconMenu: Maximum number of services in the top level menu = [%d].\n",
          static_cast<int>(menu->_maxTopLevelServices));

    const std::vector<ServiceSpecification>& list = menu->_services;
    if (!list.empty()) {
        if (somethingAbove)
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        Windows::IconMenu* parent = &top;
        // Indexed by ServiceAction value, like s_actionItems.
        const bool shown[ServiceActionCount] = {configuration.showStart(), configuration.showStop(),
                                                configuration.showPause(), configuration.showResume(),
                                                configuration.showRestart()};
        menu->_slots.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            // At the limit a "More Services" popup is appended to the current parent, and this
            // service and every later one go into it. With a limit of 0 the top level lists no
            // service.
            if (i == menu->_maxTopLevelServices) {
                Windows::IconMenu* moreMenu = parent->appendPopup(MoreServicesText);
                if (ASSERT(moreMenu != NULL))
                    parent = moreMenu;
            }
            // Services 0, 3, 6 and so on each pump one pass of pending messages, so the window's
            // handlers can run during a long build.
            if (i % 3 == 0)
                Windows::DrainMessageQueue(1, false, false);
            Slot slot;
            slot.parent = parent;
            // The position is taken before the popup is appended, so it is the popup's index;
            // prepare later uses it with modifyIconAt and GetSubMenu.
            slot.position = static_cast<UINT>(GetMenuItemCount(parent->handle()));
            Windows::IconMenu* serviceMenu = parent->appendPopup(ServiceLabel(list[i]).c_str());
            // A slot is kept even when the popup fails, with a null parent, so slot i still
            // belongs to service i; prepare skips such slots.
            if (!ASSERT(serviceMenu != NULL))
                slot.parent = nullptr;
            menu->_slots.push_back(slot);
            if (!serviceMenu)
                continue;
            bool anyAbove = false;
            // Start, Stop, Pause and Resume come first, then a separator, then Restart. Every item
            // starts grayed, matching the zero `enabled` mask of a new Slot, so the first prepare
            // enables only what the status allows.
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
                                        s_actionItems[RestartAction].text,
                                        s_actionItems[RestartAction].iconID);
        }
        somethingAbove = true;
    }

    // The All Services popup appears only when there are services to act on.
    if (configuration.showAllServices() && !list.empty()) {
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

    if (configuration.showTools()) {
        if (somethingAbove)
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        if (Windows::IconMenu* tools = top.appendPopup(L"Tools", IDI_TOOLS)) {
            tools->appendMenu(0, ID_TOOLS_SERVICES, L"Services...", IDI_SERVICES);
            tools->appendMenu(0, ID_TOOLS_EVENT_VIEWER, L"Event Viewer...", IDI_EVENT_VIEWER);
            tools->appendMenu(0, ID_TOOLS_TASK_MANAGER, L"Task Manager...", IDI_TASK_MANAGER);
            tools->appendMenu(0, ID_TOOLS_COMPUTER_MANAGEMENT, L"Computer Management...",
                              IDI_COMPUTER_MANAGEMENT);
            // Offered when the question cannot be answered: the switch itself tells then.
            bool isSupported = true;
            IGNORE_ERRORS(isSupported = Windows::IsSwitchToSessionZeroSupported());
            if (isSupported)
                tools->appendMenu(0, ID_TOOLS_SESSION_ZERO, L"Switch to Session 0...", IDI_SESSION_ZERO);
        }
        somethingAbove = true;
    }

    if (configuration.showAbout()) {
        // With Tools shown, About follows its popup without a separator of its own.
        if (somethingAbove && !configuration.showTools())
            top.appendMenu(MF_SEPARATOR, 0, nullptr);
        top.appendMenu(0, ID_APP_ABOUT, L"About...", IDI_ABOUT);
        somethingAbove = true;
    }

    if (somethingAbove)
        top.appendMenu(MF_SEPARATOR, 0, nullptr);
    // Exit is always the last item, set apart by a separator when anything precedes it.
    top.appendMenu(0, ID_APP_EXIT, L"Exit", IDI_EXIT);
    return menu;
}

void TrayMenu::prepare(const ServiceStatusMap& statuses, const ServiceErrorMap& errors)
{
    for (size_t i = 0; i < _services.size(); ++i) {
        // Statuses and errors are keyed by service index. A service with neither keeps the
        // all-zero status: the unknown icon and no enabled action.
        SERVICE_STATUS status = {};
        auto found = statuses.find(i);
        if (found != statuses.end()) {
            status = found->second;
        } else {
            auto error = errors.find(i);
            std::wstring errorMessage = error != errors.end() ? error->second : std::wstring();
            ASSERT(!errorMessage.empty());
        }
        // By position, not by label: two entries may carry the same label.
        Slot& slot = _slots[i];
        if (!ASSERT(slot.parent != NULL))
            continue;
        const int iconID = StateIconFor(status.dwCurrentState);
        // slot.iconID changes only when modifyIconAt succeeds, so a failed change is tried again
        // at the next opening.
        if (iconID != slot.iconID && slot.parent->modifyIconAt(slot.position, iconID))
            slot.iconID = iconID;
        unsigned enabled = 0;
        // One bit per action. A running service that accepts stopping but not pausing sets Stop
        // (bit 1) and Restart (bit 4): 2 + 16 = 18.
        for (int action = 0; action < ServiceActionCount; ++action)
            enabled |= IsServiceActionEnabled(action, status) ? 1u << action : 0u;
        // An unchanged mask means the items already show this state.
        if (enabled == slot.enabled)
            continue;
        // The service's popup is found by its position in the parent; its action items are then
        // switched by command identifier.
        HMENU appMenu = GetSubMenu(slot.parent->handle(), static_cast<int>(slot.position));
        if (!ASSERT(appMenu != NULL))
            continue;
        for (int action = 0; action < ServiceActionCount; ++action) {
            const unsigned bit = 1u << action;
            // Only actions whose bit changed are touched. Hidden actions have no item, so
            // EnableMenuItem finds nothing to change.
            if ((enabled & bit) != (slot.enabled & bit))
                EnableMenuItem(appMenu, ServiceCommandID(i, action),
                               MF_BYCOMMAND | ((enabled & bit) ? MF_ENABLED : MF_GRAYED));
        }
        slot.enabled = enabled;
    }
}

bool TrayMenu::decode(UINT commandID, ServiceSpecification& service, ServiceAction& action) const
{
    size_t index = 0;
    int decodedAction = 0;
    // A valid identifier whose index lies beyond this menu's list, such as one from a longer
    // earlier menu, is refused.
    if (!DecodeServiceCommand(commandID, index, decodedAction) || index >= _services.size())
        return false;
    // The entry is copied out, so the caller keeps it even if the menu is replaced.
    service = _services[index];
    action = static_cast<ServiceAction>(decodedAction);
    return true;
}

} // namespace Vantrel
