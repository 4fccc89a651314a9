/*
 * An XDG_CONFIG_HOME that is set but empty counts as unset; without HOME the path starts at the
 * current folder.
 */
#include "DataFolder.h"

#include <cstdlib>

namespace platform {

std::filesystem::path DataFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::filesystem::path(xdg) / "Kestrova";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "Kestrova";
}

} // namespace platform
