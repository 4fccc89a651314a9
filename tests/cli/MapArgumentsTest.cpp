// The maps of `orvane --build` given as folders and files: which files are
// maps, their order and keys, a map named twice, and folders that hold none.
#include "MapArguments.h"
#include "Shard.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using TempFolder = testsupport::ScratchFolder;
using testsupport::WriteFile;

namespace {

std::vector<std::string> Keys(const std::vector<cli::GivenMap>& maps)
{
    std::vector<std::string> keys;
    for (const cli::GivenMap& map : maps)
        keys.push_back(map.key);
    return keys;
}

// A game folder as a mod team has it: two mods, maps in upper and lower
// case, a prefab and an old copy outside any maps folder, a link back up.
class MapFolders : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(Game() / "baseq3/maps/dm1.map", std::string(300, 'x'));
        WriteFile(Game() / "baseq3/maps/CTF1.MAP", "{}");
        WriteFile(Game() / "baseq3/maps/dm1.bsp", "bsp");
        WriteFile(Game() / "baseq3/maps/dm1.map.bak", "old");
        WriteFile(Game() / "baseq3/maps/notes.txt", "");
        WriteFile(Game() / "baseq3/maps/old/dm0.map", "");
        WriteFile(Game() / "baseq3/prefabs/door.map", "");
        WriteFile(Game() / "othermod/Maps/arena.map", "");
        fs::create_directories(Game() / "baseq3/maps/empty.map");
#ifndef _WIN32
        // Wine makes no folder links.
        fs::create_directory_symlink(Game(), Game() / "baseq3/loop");
#endif
    }
    fs::path Game() const { return m_folder / "game"; }

    TempFolder m_folder;
};

} // namespace

TEST_F(MapFolders, AFolderStandsForTheMapsInMapsFoldersAtAnyDepthSortedByPath)
{
    struct Case {
        const char* name;
        fs::path folder;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"the game folder", Game(), {"baseq3/maps/CTF1.MAP", "baseq3/maps/dm1.map", "othermod/Maps/arena.map"}},
#ifdef _WIN32
        {"a mod folder", Game() / "baseq3", {"maps/CTF1.MAP", "maps/dm1.map"}},
#else
        // The link leads out to the other mod, once; baseq3 itself is not listed again.
        {"a mod folder", Game() / "baseq3", {"loop/othermod/Maps/arena.map", "maps/CTF1.MAP", "maps/dm1.map"}},
#endif
        {"a maps folder", Game() / "othermod/Maps", {"arena.map"}},
        {"a maps folder, with a slash", Game() / "baseq3/maps/", {"CTF1.MAP", "dm1.map"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cli::MapFolderListing listing = cli::ListMapFolder(c.folder.string());
        EXPECT_EQ(listing.error, "");
        // The link back up to the game folder lists no folder twice.
        EXPECT_EQ(Keys(listing.maps), c.keys);
        for (const cli::GivenMap& map : listing.maps) {
            EXPECT_TRUE(fs::is_regular_file(map.file)) << map.file;
            EXPECT_EQ(fs::path(map.file).lexically_normal(), (c.folder / map.key).lexically_normal());
        }
    }
    const cli::MapFolderListing game = cli::ListMapFolder(Game().string());
    ASSERT_EQ(game.maps.size(), 3u);
    EXPECT_EQ(game.maps[1].size, 300u);
}

TEST_F(MapFolders, AFolderGivenByARelativePathKeepsKeysBelowIt)
{
    struct Case {
        const char* name;
        fs::path from;
        std::vector<std::string> args;
        std::string file; // of dm1.map
        std::string windowsFile; // the same on Windows, joined with its separator
    };
    const Case cases[] = {
        {"the maps folder from its mod", Game() / "baseq3", {"maps/", "maps"}, "maps/dm1.map", "maps/dm1.map"},
        {"the maps folder from within", Game() / "baseq3/maps", {"."}, "./dm1.map", ".\\dm1.map"},
        {"the maps folder from within, by its parent", Game() / "baseq3/maps", {"../maps/."}, "../maps/./dm1.map",
         "../maps/.\\dm1.map"},
    };
    const fs::path before = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::current_path(c.from);
        const cli::MapArguments given = cli::ExpandMapArguments(c.args);
        fs::current_path(before);
        EXPECT_EQ(given.error, "");
        EXPECT_EQ(Keys(given.maps), (std::vector<std::string>{"CTF1.MAP", "dm1.map"}));
        ASSERT_EQ(given.maps.size(), 2u);
        // Keys are written with '/' everywhere; a file is the folder as
        // given joined with the system's separator.
#ifdef _WIN32
        EXPECT_EQ(given.maps[1].file, c.windowsFile);
#else
        EXPECT_EQ(given.maps[1].file, c.file);
#endif
    }
}

TEST_F(MapFolders, AMapNamedTwiceIsTakenOnceNamedTheSameWhateverTheOrder)
{
    const std::string folder = (Game() / "baseq3/maps").string();
    const std::string file = (Game() / "baseq3/maps/../maps/dm1.map").string();
    const std::string other = (Game() / "othermod/Maps/arena.map").string();
    const std::vector<std::vector<std::string>> orders = {
        {folder, file, other}, {file, other, folder}, {other, folder, file}};
    // The keys, and each share's maps, whatever the order.
    std::optional<std::vector<std::string>> first;
    std::map<int, std::set<std::string>> firstShares;
    for (const std::vector<std::string>& args : orders) {
        const cli::MapArguments given = cli::ExpandMapArguments(args);
        EXPECT_EQ(given.error, "");
        std::vector<std::string> keys = Keys(given.maps);
        ASSERT_EQ(keys.size(), 3u) << testing::PrintToString(keys);
        std::sort(keys.begin(), keys.end());
        if (!first)
            first = keys;
        EXPECT_EQ(keys, *first) << testing::PrintToString(args);
        for (int k = 1; k <= 2; ++k) {
            std::set<std::string> share;
            for (const cli::GivenMap& map : cli::MapsOfShard(given.maps, cli::Shard{k, 2}))
                share.insert(fs::weakly_canonical(map.file).string());
            if (!firstShares.count(k))
                firstShares[k] = share;
            EXPECT_EQ(share, firstShares[k]) << "share " << k << " of " << testing::PrintToString(args);
        }
    }
    // Files keep their place among the arguments; a missing one is the build's to tell.
    const cli::MapArguments given = cli::ExpandMapArguments({other, "gone.map", folder});
    EXPECT_EQ(Keys(given.maps),
              (std::vector<std::string>{fs::path(other).lexically_normal().generic_string(), "gone.map", "CTF1.MAP",
                                        "dm1.map"}));
}

TEST_F(MapFolders, AFolderWithoutMapsOrThatCantBeListedIsAnError)
{
    fs::create_directories(Game() / "emptymod/maps");
    const cli::MapArguments empty = cli::ExpandMapArguments({(Game() / "emptymod").string()});
    EXPECT_NE(empty.error.find("there is no map in the folder " + (Game() / "emptymod").string()), std::string::npos)
        << empty.error;
    const cli::MapArguments prefabs = cli::ExpandMapArguments({(Game() / "baseq3/prefabs").string()});
    EXPECT_NE(prefabs.error, "") << "a .map outside a maps folder is no map";
#ifndef _WIN32
    if (::geteuid() != 0) {
        fs::create_directories(Game() / "locked");
        fs::permissions(Game() / "locked", fs::perms::none);
        const cli::MapFolderListing locked = cli::ListMapFolder((Game() / "locked").string());
        fs::permissions(Game() / "locked", fs::perms::owner_all);
        EXPECT_NE(locked.error.find("can't be listed"), std::string::npos) << locked.error;
    }
#endif
}
