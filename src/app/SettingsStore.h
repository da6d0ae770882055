// Where the settings live between runs: the "Configuration" value (REG_SZ) of section "Data" in the
// application's registry key, holding the settings document as UTF-16 text.
#pragma once

#include "app/Configuration.h"

namespace Vantrel {

// Resets the configuration and applies the stored document, if any. An absent or empty value leaves the
// reset state; a stored document that cannot be read throws (Invalid XML, Invalid/unrecognized XML).
void LoadSettings(Configuration& configuration);

// Stores the configuration's document. Returns whether the registry took it; callers may ignore it.
bool SaveSettings(const Configuration& configuration);

} // namespace Vantrel
