#pragma once

#include <string>

namespace dialogs {

// The program's own version: major 1, minor 0, build 25.
struct ProgramVersionNumbers {
    int major = 0;
    int minor = 0;
    int build = 0;
};

ProgramVersionNumbers ProgramVersion();

// "Version: 1.0 build 25", the About box's version line.
std::string AboutVersionLine();

} // namespace dialogs
