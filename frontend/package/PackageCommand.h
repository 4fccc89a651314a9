#pragma once

#include "MapData.h"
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

// What a map uses of the game's files and can't be found, for the checks
// before a build.
struct AssetCheck {
    std::vector<mapview::Problem> problems; // one for each missing asset (see MissingAssetProblems)
    std::string note;                       // why nothing was looked for; empty when it was
};

// The map `file`, read from `mapPath`, against the mod folder it lies in
// and the base game `baseGame` beside it. Nothing is looked for without a
// base game to look in: its folder missing, or holding no .pk3 file (a
// game's own data comes in them; without them every texture would seem
// missing). Then `note` says so. A map outside a mod's maps folder, or one
// that can't be read, gives nothing.
AssetCheck CheckMapAssets(const mapview::MapFile& file, const std::string& mapPath, const std::string& baseGame);

// The checks' warnings about the map's assets for `orvane --check`: each
// missing one, or why they can't be told (CheckMapAssets' note, as a
// warning at line 1).
std::vector<mapview::Problem> AssetFindings(const std::string& map, const std::string& baseGame);

} // namespace package
