// The name of the scheduled task that starts the program when the current user logs on.
#pragma once

#include <string>

namespace Vantrel {

// "<application> - Start when '<user>' logs on"; throws when the user name cannot be had.
std::wstring LogonTaskName();

} // namespace Vantrel
