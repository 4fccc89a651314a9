#pragma once

#include "Shard.h"

#include <optional>
#include <string>
#include <vector>

// The arguments of a build without a window:
//   orvane --build MAP.map|FOLDER [...] [--profile NAME] [--play] [--jobs N] [--full]
//                  [--shard K/N] [--junit FILE] [--json]
namespace cli {

struct BuildArgs {
    std::vector<std::string> maps; // map files and folders, as given, in order
    std::string profile;           // empty: the stored choices
    bool play = false;             // start the game on the map once it is built
    int jobs = 1;                  // maps built at once
    bool full = false;             // every stage, whatever the maps' records say
    std::optional<Shard> shard;    // build only this share of the maps
    std::string junit;             // the JUnit report to write; empty for none
    bool json = false;             // JSON lines in place of the progress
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
