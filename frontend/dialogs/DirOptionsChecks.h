#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Validation of the Directory Options dialog, free of any window code.
namespace dialogs {

// The dialog's input boxes, named after their controls.
enum class DirOptionsBox {
    txtQ3Dir,
    txtGameDir,
    cmbBaseGame,
    txtQ3Map2,
    txtBSPC,
    txtGame, // the compiler's game, cmbGame
};

// The texts of the boxes, exactly as typed.
struct DirOptionsInput {
    std::string gameExe; // txtQ3Dir
    std::string q3map2;  // txtQ3Map2
    std::string bspcExe; // txtBSPC
    std::string compGame; // txtGame (the text of cmbGame)
    char separator = '/'; // path separator of the platform
    std::string gameDir{};  // txtGameDir; empty: the executable's folder
    std::string baseGame{}; // cmbBaseGame; empty: baseq3
};

// What the checks ask of the file system.
struct PathProbe {
    // The existence test: a file is found at the path as typed.
    std::function<bool(const std::string&)> fileExists;
    // The path names a folder.
    std::function<bool(const std::string&)> isFolder;
};

// Outcome of the checks: the first one that failed (box, message, title),
// or success with the setting values to store, in storing order.
struct DirOptionsResult {
    bool ok = false;
    DirOptionsBox box = DirOptionsBox::txtQ3Dir;
    std::string message;
    std::string title;
    std::vector<std::pair<std::string, std::string>> values;
};

// Runs the checks in their fixed order and, when all pass, lists the values
// GameExe, GameDir, Q3Map2, BSPCExe, CompGame and BaseGame. The game folder
// is the one typed (without a separator at its end), or the executable's
// folder when none is; it must be a folder. A base game other than baseq3
// must be the name of a folder in it; an empty one is stored as baseq3.
DirOptionsResult CheckDirOptions(const DirOptionsInput& input, const PathProbe& probe);

// The folder of an executable path: the text before its last separator, or
// the separator itself for a file directly in the root. Empty when the path
// holds no separator at all.
std::string FolderOfPath(const std::string& path, char separator);

// The probe of the local file system. A file exists at a path when something
// other than a folder is found there, or when the path ends in '/' and names
// a folder that holds at least one such entry (the folder's own files match a
// path ending in the separator).
PathProbe LocalPathProbe();

} // namespace dialogs
