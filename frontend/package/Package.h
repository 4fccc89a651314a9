#pragma once

#include "MapAssets.h"

#include <filesystem>
#include <string>
#include <vector>

// A map's release package: a .pk3 (zip) file with maps/NAME.bsp, the bots'
// maps/NAME.aas when it fits the .bsp, scripts/NAME.arena and
// levelshots/NAME (the mapper's own, or made from the map), the map's
// external lightmaps (maps/NAME/lm_*), and every file the map uses that
// the base game doesn't ship.
namespace package {

struct PackageRequest {
    std::filesystem::path map;        // <game folder>/<mod>/maps/NAME.map (or .bsp beside it)
    std::filesystem::path baseFolder; // <game folder>/<base game>
    std::filesystem::path output;     // the .pk3 to write; empty: only look
};

struct PackageEntry {
    std::string name;    // in the package
    std::string source;  // where it comes from ("made from the map" for those written here)
    std::string bytes;
};

struct PackagePlan {
    std::string error;                 // the package can't be made at all, and why
    std::vector<PackageEntry> entries; // sorted by name
    MapAssets assets;
    std::vector<std::string> warnings; // a stale .bsp, an .aas of another build, notes of the assets
};

// The name "NAME" of a map file, and its mod folder (the folder above
// "maps"); an empty mod folder when the file doesn't lie in a maps folder.
std::filesystem::path ModFolderOf(const std::filesystem::path& map);

// The arena script made from a map: its message as the long name, game
// types from its entities (team flags: ctf; spawn points: ffa tourney).
std::string ArenaText(const std::string& name, const mapview::MapFile& map);

// A 24-bit uncompressed TGA picture of the map's world brushes seen from
// above, brighter where higher, `size` pixels square.
std::string TopDownPicture(const mapview::MapFile& map, int size);

// Gathers everything the package holds (the output file, when it lies
// among the game's files, is not one of them). Missing assets don't stop
// it: the caller decides.
PackagePlan PlanPackage(const PackageRequest& request);

// Writes the plan's entries into `output`, whole into a new file renamed
// over the old; "" when it was written, else why not.
std::string WritePackage(const std::filesystem::path& output, const PackagePlan& plan);

} // namespace package
