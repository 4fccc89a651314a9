#pragma once

#include "Problem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace package {

struct PackageCommand {
    std::string map;               // <game folder>/<mod>/maps/NAME.map (or .bsp)
    std::string output;            // the .pk3; empty: NAME.pk3 in the current folder
    bool allowMissing = false;
    std::string baseGame = "baseq3"; // the base game's folder in the game folder
};

// `orvane --package`: prints the warnings, each missing asset as a line
// ("maps/box.map:12: error: missing texture textures/x/y (6 faces)", a
// warning with --allow-missing), and what was packed; writes the package
// unless something is missing. Returns the exit status: 0 when written,
// 1 when not.
int RunPackageCommand(const PackageCommand& command, std::FILE* out, std::FILE* err);

// The checks' warnings about the map's assets for `orvane --check`: each
// missing one, or why they can't be told (a map outside a mod's maps
// folder gives none).
std::vector<mapview::Problem> AssetFindings(const std::string& map, const std::string& baseGame);

} // namespace package
