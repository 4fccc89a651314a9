// What Directory Options offers for the game's folders and the compiler's
// game: the games named in Q3Map2's help (text recorded from the real
// Q3Map2 2.5.17n), the warning for a name it doesn't know, and the folders
// of a game folder that hold packages.
#include "GameFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Recorded(const char* name)
{
    std::ifstream in(fs::path(ORVANE_DIALOGS_DATA) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<std::string> kRealGames = {
    "quake3", "quakelive", "nexuiz", "xonotic", "tremulous", "unvanquished", "tenebrae", "wolf", "et", "etut",
    "ef",     "qfusion",   "reaction", "darkplaces", "dq",   "prophecy",     "sof2",     "jk2",  "ja",
};

TEST(Q3Map2Games, ParsedFromTheHelpText)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"q3map2 -help -game", Recorded("q3map2-help-game.txt"), kRealGames},
        // The warning for an unknown -game lists them the same way, with
        // the compiler's own output after the list.
        {"unknown -game warning", Recorded("q3map2-unknown-game.txt"), kRealGames},
        {"plain -help: no list", Recorded("q3map2-help.txt"), {}},
        {"CR LF line ends", "Available games:\r\n  quake3\r\n  et\r\n\r\n", {"quake3", "et"}},
        {"list at the end without a line end", "x\nAvailable games:\n  quake3\n  wolf", {"quake3", "wolf"}},
        {"ended by an unindented line", "Available games:\n  quake3\nStages:\n  -bsp\n", {"quake3"}},
        {"ended by a line of two words", "Available games:\n  quake3\n  not a game\n  et\n", {"quake3"}},
        {"heading without games", "Available games:\n\n  quake3\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::ParseQ3Map2Games(c.text), c.expected) << c.name;
}

TEST(Q3Map2Games, KnownListIsTheRealCompilers)
{
    EXPECT_EQ(dialogs::KnownQ3Map2Games(), kRealGames);
}

TEST(Q3Map2Games, UnknownNameWarns)
{
    const struct {
        const char* name;
        const char* expected; // empty: no warning
    } cases[] = {
        {"", ""},
        {"  ", ""},
        {"quake3", ""},
        {"ET", ""}, // the compiler reads the name in any letter case
        {" wolf ", ""},
        {"oa", "Game \"oa\" is unknown to this Q3Map2, which then builds for quake3"},
        {"jkii", "Game \"jkii\" is unknown to this Q3Map2, which then builds for quake3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::UnknownGameWarning(kRealGames, c.name), c.expected) << c.name;
}

TEST(PackageFolders, FoldersThatHoldPackages)
{
    char pattern[] = "/tmp/orvane-packages-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    auto touch = [&](const std::string& file) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "PK";
    };
    touch("data/baseoa/pak0.pk3");
    touch("data/etmain/PAK0.PK3");
    touch("data/mymod/maps/box.map");   // a mod of loose files only
    touch("data/deep/sub/pak0.pk3");    // only packages directly inside count
    touch("data/notes/readme.pk3.txt");
    fs::create_directories(root / "data/fake.pk3"); // a folder, not a package
    fs::create_directories(root / "data/folderonly/x.pk3");
    touch("data/loose.pk3");
    touch("elsewhere/baseq3/pak0.pk3");
    fs::create_directory_symlink(root / "elsewhere/baseq3", root / "data/baseq3"); // links followed

    EXPECT_EQ(dialogs::PackageFolders((root / "data").string()),
              (std::vector<std::string>{"baseoa", "baseq3", "etmain"}));
    EXPECT_EQ(dialogs::PackageFolders((root / "none").string()), std::vector<std::string>{});
    EXPECT_EQ(dialogs::PackageFolders(""), std::vector<std::string>{});
    fs::remove_all(root);
}

} // namespace
