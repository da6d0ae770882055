// The tray menu: its structure (built from the settings whenever they are applied) and the rules that the
// menu's preparation and its commands share: which action a service's state allows, its state icon, its
// label, and how many services the top level lists.
#pragma once

#include "app/Configuration.h"
#include "windows/IconMenu.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace Vantrel {

class TrayMenu {
public:
    // Menu resource 147 as loaded; `top` is its first popup, the menu that opens.
    Windows::IconMenu menu;
    Windows::IconMenu* top = nullptr;
};

enum ServiceAction { StartAction = 0, StopAction = 1, PauseAction = 2, ResumeAction = 3, RestartAction = 4 };
const int ServiceActionCount = 5;

// Command identifier of an action of a service, and the service index and action of such an identifier.
UINT ServiceCommandID(size_t serviceIndex, int action);
bool IsServiceCommand(UINT commandID);
size_t ServiceIndexOf(UINT commandID);
int ServiceActionOf(UINT commandID);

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

} // namespace Vantrel
