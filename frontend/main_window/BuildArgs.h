#pragma once

#include <string>
#include <vector>

// The arguments of a build without a window:
//   orvane --build MAP.map [MAP2.map ...] [--profile NAME] [--play] [--jobs N] [--full]
namespace cli {

struct BuildArgs {
    std::vector<std::string> maps; // as given, in order
    std::string profile;           // empty: the stored choices
    bool play = false;             // start the game on the map once it is built
    int jobs = 1;                  // maps built at once
    bool full = false;             // every stage, whatever the maps' records say
    bool help = false;             // --help among them
    std::string error;             // what is wrong with them; empty when nothing
};

// The most maps built at once.
inline constexpr int kMostJobs = 64;

// Reads the arguments of a build, "--build" itself left out. Options may
// stand before, between and after the maps, as "--jobs N" or "--jobs=N";
// after "--" every argument is a map.
BuildArgs ParseBuildArgs(const std::vector<std::string>& args);

} // namespace cli
