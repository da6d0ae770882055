// The tray menu: built from the settings and a copy of the managed services, prepared with their states
// each time it is about to open, and the decoder of its service commands. It knows nothing of the window
// that shows it, so a menu that is being prepared or shown stays whole while a new one replaces it.
#pragma once

#include "app/Configuration.h"
#include "app/ServiceStatusRefresh.h"
#include "windows/ui/IconMenu.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel {

// The one vocabulary of the service actions, from the menu's items to the Controller.
enum ServiceAction { StartAction = 0, StopAction = 1, PauseAction = 2, ResumeAction = 3, RestartAction = 4 };
const int ServiceActionCount = 5;

// The command identifier of an action of the service at an index, and back. The first 2,000 services use
// 40000 + 5 * index + action; further services take blocks of five from ranges that no fixed command uses,
// so any list up to MaxMenuServices gets identifiers that neither collide nor wrap.
UINT ServiceCommandID(size_t serviceIndex, int action);
bool IsServiceCommand(UINT commandID);
size_t ServiceIndexOf(UINT commandID);
int ServiceActionOf(UINT commandID);
extern const size_t MaxMenuServices;

// Whether the status allows the action (an all-zero status allows none).
bool IsServiceActionEnabled(int action, const SERVICE_STATUS& status);
// The icon resource shown beside a service in this state; -1 for none (stopped).
int StateIconFor(DWORD currentState);
// The display name, followed by " @ " and the computer for a service of another computer.
std::wstring ServiceLabel(const ServiceSpecification& service);

// How many services the top level lists for a screen of this height: height / 23 (small icons) or / 39,
// minus 6, as an unsigned 16-bit value (a negative result wraps: no "More Services" then). A height below 1
// is reported and gives 30.
uint16_t MaxTopLevelServices(int screenHeight, bool smallIcons);

// Where the screen height comes from (SM_CYFULLSCREEN by default); tests put in their own.
using ScreenHeightFunction = int (*)();
ScreenHeightFunction SetScreenHeightFunction(ScreenHeightFunction function);

class TrayMenu {
public:
    // Builds the menu for these settings and services; null when the menu resource cannot be loaded. The
    // build yields to the message queue every third service, so the caller must not rely on its own state
    // being unchanged afterwards.
    static std::shared_ptr<TrayMenu> Build(const Configuration& configuration,
                                           std::vector<ServiceSpecification> services);

    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    // State icons and enabled actions from a refresh of this menu's own services.
    void prepare(const ServiceStatusMap& statuses, const ServiceErrorMap& errors);

    // The popup that opens.
    HMENU popup() const { return _top ? _top->handle() : nullptr; }
    Windows::IconMenu* top() const { return _top; }
    // The services the menu was built for, in menu order.
    const std::vector<ServiceSpecification>& services() const { return _services; }
    uint16_t maxTopLevelServices() const { return _maxTopLevelServices; }

    // The service and action of a command of this menu; false for any other command.
    bool decode(UINT commandID, ServiceSpecification& service, ServiceAction& action) const;

private:
    TrayMenu() = default;

    // Where a service's popup sits: the menu that holds it and its position there.
    struct Slot {
        Windows::IconMenu* parent = nullptr;
        UINT position = 0;
        // What the items show now, so that an opening changes only what changed: the state icon and one
        // bit per action (set: enabled).
        int iconID = -1;
        unsigned enabled = 0;
    };

    Windows::IconMenu _menu;
    Windows::IconMenu* _top = nullptr;
    std::vector<ServiceSpecification> _services;
    std::vector<Slot> _slots;
    uint16_t _maxTopLevelServices = 30;
};

} // namespace Vantrel
