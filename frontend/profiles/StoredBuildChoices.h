#pragma once

#include "Profile.h"

namespace profiles {

// The choices as the settings store holds them: what the main window
// restores at start-up, read with the same defaults.
BuildChoices ReadStoredChoices();

} // namespace profiles
