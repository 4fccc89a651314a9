#pragma once

#include "BuildArgs.h"

#include <optional>
#include <string>
#include <vector>

// Orvane's command line:
//   orvane                   start (or raise the running window)
//   orvane MAP               start and select MAP in the map list
//   orvane --write-batch MAP write MAP's batch file with the stored choices,
//                            print its path and end, showing no window
//   orvane --build MAP...    build the maps without a window (see BuildArgs.h)
//   orvane --help | --version
namespace cli {

struct OrvaneArgs {
    enum class Action { Run, Help, Version, WriteBatch, Build, Error };
    Action action = Action::Run;
    std::string map;    // as given; empty when none
    std::string error;  // for Action::Error
    BuildArgs build;    // for Action::Build; its error is the build's to report
};

// Reads the arguments after the program name. Options of the window toolkit
// are taken out before this is called.
OrvaneArgs ParseOrvaneArgs(const std::vector<std::string>& args);

std::string OrvaneUsage();
// "Orvane 1.0 build 25".
std::string OrvaneVersionText();

// The list entry of a map file: its path below the game folder, when the
// file lies in a folder named "maps" (any letter case) of a mod folder of
// the game folder, as the map search lists it ("baseq3/maps/box.map").
// Both paths are full paths; "." and ".." parts are resolved first.
std::optional<std::string> MapEntryForFile(const std::string& gameDir, const std::string& file);

} // namespace cli
