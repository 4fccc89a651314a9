#pragma once

#include "MapEntry.h"

#include <functional>
#include <string>

// What the map search asks of its caller while it walks the game folder.
struct MapSearchHooks {
    // Tested before every directory entry; true ends the search.
    std::function<bool()> stopRequested;
    // Called after fetching each entry, so a window can handle its events
    // (it may choose to do so less often).
    std::function<void()> yield;
    // The pattern a file name must match, asked for every file.
    std::function<const std::string&()> pattern;
    // A found entry: the path below the game folder, e.g. "baseq3/maps/q3dm1.map"
    // (on Windows "baseq3\maps\q3dm1.map").
    std::function<void(const std::string& entry)> addEntry;
};

// Walks `folder` (depth 0 is the game folder) and reports every file that
// lies in a folder named "maps" (any letter case) exactly two levels below
// the game folder and whose name matches the pattern. Folders are entered
// down to three levels below the game folder; entries appear in the order
// the listing returns them, sub-folders searched where they are met. A folder
// that can't be listed contributes nothing. The depth limit also bounds
// symbolic-link loops. Folders are joined with the system's separator
// (platform::kFolderSeparator); on Windows a '/' counts as one too. Names
// the programs' text can't hold (on Windows, characters missing from the
// code page) are passed over.
void SearchMapFolders(std::string folder, const std::string& root, int depth, const MapSearchHooks& hooks);

// Why a search of the game folder `gameDir` listed nothing, for the empty
// map list to say: the folder is missing, none of its folders has a maps
// folder (<game folder>/<mod>/maps, where the search looks; a game folder
// named after an installed game's executable may hold none), or no file
// there matches the search pattern.
std::string EmptyMapListHint(const std::string& gameDir);

// Appends the separator to a folder path unless it already ends in one.
std::string WithTrailingSeparator(std::string folder, char separator);

// The full path of a list entry: an entry that is a full path already (it
// starts with '/' when the separator is '/', or holds a ':' otherwise) is
// returned unchanged; any other is appended to the game folder.
inline std::string GetFullPath(const std::string& entry, const std::string& gameDir, char separator)
{
    return build::MapPath(entry, gameDir, separator);
}

// What selecting a list entry does to the three map buttons.
struct SelectionInput {
    std::string entry;
    std::string q3map2;  // setting Q3Map2
    std::string gameDir; // setting GameDir
    char separator = '/';
    std::function<bool(const std::string& path)> fileExists;
};

struct SelectionResult {
    bool build = false;
    bool open = false;
    bool play = false;
    // "&Build" or "&BSPC" when Build is enabled; empty leaves the caption.
    std::string buildCaption;
};

SelectionResult SelectEntry(const SelectionInput& input);
