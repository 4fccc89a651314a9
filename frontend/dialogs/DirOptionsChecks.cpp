#include "DirOptionsChecks.h"

#include <filesystem>
#include <system_error>

namespace dialogs {

namespace fs = std::filesystem;

namespace {

struct Check {
    DirOptionsBox box;
    std::string message;
    std::string title;
};

DirOptionsResult Fail(const Check& check)
{
    DirOptionsResult result;
    result.ok = false;
    result.box = check.box;
    result.message = check.message;
    result.title = check.title;
    return result;
}

// status follows symbolic links, so a link to a folder counts as a folder. A path that can't be
// examined, or a link whose target is gone, gives false.
bool IsNonFolder(const fs::path& path)
{
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

// A path ending in a separator ("/", and on Windows "\\" too) names a folder.
bool EndsInSeparator(const std::string& path)
{
    return path.back() == '/' || (fs::path::preferred_separator == L'\\' && path.back() == '\\');
}

bool LocalFileExists(const std::string& path)
{
    if (path.empty())
        return false;
    if (!EndsInSeparator(path))
        return IsNonFolder(path);
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (IsNonFolder(it->path()))
            return true;
    }
    return false;
}

bool LocalIsFolder(const std::string& path)
{
    std::error_code ec;
    // The error code overload returns false on failure instead of throwing.
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

std::string FolderOfPath(const std::string& path, char separator)
{
    std::string::size_type last = path.rfind(separator);
    if (last == std::string::npos)
        return std::string();
    // A file in the root keeps the root itself rather than an empty folder.
    if (last == 0)
        return std::string(1, separator);
    return path.substr(0, last);
}

DirOptionsResult CheckDirOptions(const DirOptionsInput& input, const PathProbe& probe)
{
    using B = DirOptionsBox;

    if (input.gameExe.empty())
        return Fail({B::txtQ3Dir, "The Game executable must be set", "Required\""});
    if (!probe.fileExists(input.gameExe))
        return Fail({B::txtQ3Dir, "The Game executable specified doesn't exist", "Non-existant path"});
    if (probe.isFolder(input.gameExe))
        return Fail({B::txtQ3Dir, "The Game executable specified isn't valid", "Invalid filename"});
    // The game folder, where the maps are searched and the compiler and the
    // game find their data: the executable's own folder unless another is
    // given (an installed game keeps its data apart from its executable).
    std::string gameDir = input.gameDir;
    while (gameDir.size() > 1 && gameDir.back() == input.separator)
        gameDir.pop_back();
    if (gameDir.empty()) {
        // Without a folder part there is no game folder to search for maps.
        gameDir = FolderOfPath(input.gameExe, input.separator);
        if (gameDir.empty())
            return Fail({B::txtQ3Dir, "The Game executable path must include its folder", "Invalid path"});
    }
    if (!probe.isFolder(gameDir)) {
        if (probe.fileExists(gameDir))
            return Fail({B::txtGameDir, "The Game folder specified isn't a folder", "Invalid path"});
        return Fail({B::txtGameDir, "The Game folder specified doesn't exist", "Non-existant path"});
    }

    // The base game is a folder of the game folder, named as the compiler
    // and the game name it; the default needs no folder, as before.
    std::string baseGame = input.baseGame;
    while (!baseGame.empty() && (baseGame.back() == ' ' || baseGame.back() == '\t'))
        baseGame.pop_back();
    baseGame.erase(0, baseGame.find_first_not_of(" \t"));
    if (baseGame.empty())
        baseGame = "baseq3";
    if (baseGame != "baseq3") {
        if (baseGame.find_first_of(std::string("/") + input.separator) != std::string::npos || baseGame == "." ||
            baseGame == "..")
            return Fail({B::cmbBaseGame, "The Base game must be the name of a folder in the Game folder",
                         "Invalid base game"});
        if (!probe.isFolder(gameDir + input.separator + baseGame))
            return Fail({B::cmbBaseGame, "The Base game folder specified doesn't exist in the Game folder",
                         "Non-existant path"});
    }

    if (input.q3map2.empty())
        return Fail({B::txtQ3Map2, "The Q3Map2 file must be set", "Required"});
    if (!probe.fileExists(input.q3map2))
        return Fail({B::txtQ3Map2, "The Q3Map2 file specified doesn't exist", "Non-existant file"});
    if (probe.isFolder(input.q3map2))
        return Fail({B::txtQ3Map2, "The Q3Map2 file specified isn't valid", "Invalid filename"});

    if (!input.bspcExe.empty()) {
        if (!probe.fileExists(input.bspcExe))
            return Fail({B::txtBSPC, "The BSPC file specified doesn't exist", "Non-existant file"});
        if (probe.isFolder(input.bspcExe))
            return Fail({B::txtBSPC, "The BSPC file specified isn't valid", "Invalid filename"});
    }

    DirOptionsResult result;
    result.ok = true;
    result.values = {
        {"GameExe", input.gameExe},
        {"GameDir", gameDir},
        {"Q3Map2", input.q3map2},
        {"BSPCExe", input.bspcExe},
        {"CompGame", input.compGame},
        {"BaseGame", baseGame},
    };
    return result;
}

PathProbe LocalPathProbe()
{
    return PathProbe{LocalFileExists, LocalIsFolder};
}

} // namespace dialogs
