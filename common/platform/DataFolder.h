#pragma once

#include <filesystem>

// The folder where the Kestrova programs keep their files beside the
// settings (the build records, the stage timings, the last problems): on
// Linux the settings folder itself, $XDG_CONFIG_HOME/Kestrova
// (~/.config/Kestrova when that is unset); on Windows, whose settings are
// in the registry, Kestrova in the user's roaming application data folder
// (%APPDATA%\Kestrova). One file per system.
namespace platform {

std::filesystem::path DataFolder();

} // namespace platform
