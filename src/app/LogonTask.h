// The scheduled task that starts the program when the current user logs on.
#pragma once

#include <string>

namespace Vantrel {

// "<application> - Start when '<user>' logs on"; throws when the user name cannot be had.
std::wstring LogonTaskName();

bool LogonTaskExists();

// Creates the task for this program when `startOnLogon` is set and none exists, removes it when it is
// clear and one exists. Throws Tessel::Error.
void EnsureLogonTask(bool startOnLogon);

} // namespace Vantrel
