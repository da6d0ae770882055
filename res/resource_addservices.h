// Identifiers of the Add Services dialog's resources beyond its template and controls, which the settings
// dialogs' header names.
#pragma once

#include "resource_dialogs.h"

// The busy animation (an AVI resource) shown while services are listed.
#define IDR_BUSY_ANIMATION 221
