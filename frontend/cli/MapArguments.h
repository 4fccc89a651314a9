#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The maps of `orvane --build`: files as given, and folders expanded into
// the maps below them.
namespace cli {

// A map to build.
struct GivenMap {
    std::string file;        // the file to build: as given, or the folder given joined with its path below it
    std::string key;         // what its share depends on: its path below the folder given
                             // ("baseq3/maps/box.map"), or the file as given, "." and ".." resolved
    std::uintmax_t size = 0; // in bytes; 0 when it can't be read
};

struct MapFolderListing {
    std::vector<GivenMap> maps; // sorted by key
    std::string error;          // the folder can't be listed; empty when it can
};

// The maps below a folder, at any depth, as the map list counts them: files
// whose name ends in ".map" (any letter case) in a folder named "maps" (any
// letter case). A folder reached through a symbolic link is searched like
// the folder itself, once (a folder met again by another path, as through
// a link back up, is left out), down to kMostFolderDepth levels; a
// sub-folder that can't be listed adds nothing.
MapFolderListing ListMapFolder(const std::string& folder);

// How deep ListMapFolder looks below the folder given.
inline constexpr int kMostFolderDepth = 16;

struct MapArguments {
    std::vector<GivenMap> maps; // in the order given, each folder's maps sorted by path
    std::string error;          // a folder that can't be listed or holds no map; empty when none
};

// The arguments' maps: a folder stands for its maps (see ListMapFolder), any
// other argument for itself (whether it exists or not: the build tells). A
// file given twice, also through a folder or by another path, is taken
// once, where it first comes, named as by the smallest of its keys (and
// files), so what names it doesn't depend on the arguments' order.
MapArguments ExpandMapArguments(const std::vector<std::string>& args);

} // namespace cli
