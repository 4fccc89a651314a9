#pragma once

// The real Q3Map2, BSPC and OpenArena server, as tools/test.sh's "real"
// stage lays them out in a scratch folder named by ORVANE_REAL_TOOLS:
// bin/q3map2, bin/mbspc, and game/ with baseoa (OpenArena's data) and
// oa_ded (the dedicated server, bound to loopback). Each test makes a game
// folder of its own from them, with the maps of ORVANE_REAL_DATA in the mod
// folder "testmod".

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace realtools {

inline constexpr const char* kToolsVariable = "ORVANE_REAL_TOOLS";
inline constexpr const char* kMod = "testmod";
// How long a server started from a test's game folder may run.
inline constexpr int kServerLife = 300;

struct Tools {
    std::filesystem::path q3map2;
    std::filesystem::path bspc;
    std::filesystem::path game; // the laid-out game folder: baseoa, oa_ded
};

// The tools, or in `why` the reason there are none.
inline std::optional<Tools> Find(std::string& why)
{
    namespace fs = std::filesystem;
    const char* folder = std::getenv(kToolsVariable);
    if (!folder || !*folder) {
        why = std::string(kToolsVariable) + " is not set: the real tools run in tools/test.sh's \"real\" stage";
        return std::nullopt;
    }
    Tools tools{fs::path(folder) / "bin/q3map2", fs::path(folder) / "bin/mbspc", fs::path(folder) / "game"};
    for (const fs::path& needed : {tools.q3map2, tools.bspc, tools.game / "oa_ded", tools.game / "baseoa"}) {
        if (!fs::exists(needed)) {
            why = std::string(kToolsVariable) + " names " + folder + ", which has no " + needed.string();
            return std::nullopt;
        }
    }
    return tools;
}

// Where a test's game folder has OpenArena's data.
enum class BaseData {
    // As "baseoa" and as "baseq3", the base game Q3Map2 looks in for the
    // game's shaders and textures when no -fs_basegame is given (Orvane's
    // stage lines give none while BaseGame is baseq3 or unset).
    AlsoAsBaseq3,
    // As "baseoa" alone, as OpenArena installs it: the compiler finds it
    // only when told (BaseGame=baseoa). The folder is the test's own, its
    // entries links to the data, so a test may add files to it.
    BaseoaOnly,
};

// Makes `game` a game folder of its own over the tools' one: the server
// (see kServerLife); OpenArena's data as "baseoa", for the server, and by
// `base` as "baseq3" too; and testmod/maps/ with copies of `maps` from
// ORVANE_REAL_DATA. Returns the maps folder.
inline std::filesystem::path LayOutGame(const Tools& tools, const std::filesystem::path& game,
                                        const std::vector<std::string>& maps,
                                        BaseData base = BaseData::AlsoAsBaseq3)
{
    namespace fs = std::filesystem;
    fs::create_directories(game);
    const fs::path data = fs::canonical(tools.game / "baseoa");
    for (const char* folder : {"baseoa", "baseq3"})
        fs::remove_all(game / folder);
    if (base == BaseData::AlsoAsBaseq3) {
        for (const char* folder : {"baseoa", "baseq3"})
            fs::create_directory_symlink(data, game / folder);
    } else {
        fs::create_directory(game / "baseoa");
        for (const fs::directory_entry& entry : fs::directory_iterator(data))
            fs::create_symlink(entry.path(), game / "baseoa" / entry.path().filename());
    }
    // The server, with a bounded life (a test that dies can't leave it
    // running) and its console in server.log beside the game folder.
    {
        const fs::path server = game / "oa_ded";
        std::ofstream(server, std::ios::trunc)
            << "#!/bin/sh\n# The real server for one test, ended after " << kServerLife << " seconds at the latest.\n"
            << "exec timeout -s KILL " << kServerLife << " '" << (tools.game / "oa_ded").string() << "' \"$@\" >>'"
            << (game.parent_path() / "server.log").string() << "' 2>&1\n";
        fs::permissions(server, fs::perms::owner_all, fs::perm_options::replace);
    }
    const fs::path folder = game / kMod / "maps";
    fs::create_directories(folder);
    for (const std::string& map : maps)
        fs::copy_file(fs::path(ORVANE_REAL_DATA) / map, folder / map, fs::copy_options::overwrite_existing);
    return folder;
}

} // namespace realtools
