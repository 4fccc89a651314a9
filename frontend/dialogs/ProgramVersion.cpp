/*
 * Keeps the numbers in one place: the display line is built from the same struct that other
 * callers get.
 */
#include "ProgramVersion.h"

namespace dialogs {

ProgramVersionNumbers ProgramVersion()
{
    return {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_BUILD};
}

std::string AboutVersionLine()
{
    const ProgramVersionNumbers v = ProgramVersion();
    return "Version: " + std::to_string(v.major) + "." + std::to_string(v.minor) + " build "
        + std::to_string(v.build);
}

} // namespace dialogs
