/*
 * Checks the command line that starts the game: the quoted program, the base path, the user's
 * options, the mod folder, the optional remote console switches and last the map. Each table case
 * is turned into an ExecLineInput, with the separator choosing a Windows or a Linux set of paths,
 * and the whole line is compared. An entry can miss a launch line in two ways: without a separator
 * the result is a success with empty text, while a missing dot, a double quote or a line break
 * gives an error. Two separate tests cover empty settings and those errors.
 */
#include "GenerateExecLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace build;

namespace {

// gameCmd has two kinds of "nothing": a single blank stands for never saved and adds no options,
// while an empty string stands for saved empty and brings in gameNormalCommand. The NeverSaved
// case has "+set ignored 1" as its normal command to show that it stays out.
struct ExecCase {
    const char* name;
    char separator;
    std::string entry;
    std::string gameCmd;
    std::string gameNormalCommand;
    std::string expected;
    // The window's starts: the game's remote-console port and password file.
    std::optional<GameRemoteConsole> remote = std::nullopt;
};

// Both prefixes end in a blank, so an expected text goes straight on with the options.
const std::string WinPrefix =
    "\"C:\\Games\\Quake III Arena\\quake3.exe\" +set fs_basepath \"C:\\Games\\Quake III Arena\" ";
const std::string LinuxPrefix = "\"/home/u/Quake III Arena/quake3.x86_64\" +set fs_basepath \"/home/u/Quake III Arena\" ";

class GenerateExecLineCases : public ::testing::TestWithParam<ExecCase> {};

TEST_P(GenerateExecLineCases, GivesTheLaunchLine)
{
    const ExecCase& c = GetParam();
    ExecLineInput in;
    in.separator = c.separator;
    in.entry = c.entry;
    // The separator also picks the program and folder, so a case needs to give only its entry and
    // options, and must use the prefix of the same system.
    if (c.separator == '\\') {
        in.gameExe = "C:\\Games\\Quake III Arena\\quake3.exe";
        in.gameDir = "C:\\Games\\Quake III Arena";
    } else {
        in.gameExe = "/home/u/Quake III Arena/quake3.x86_64";
        in.gameDir = "/home/u/Quake III Arena";
    }
    in.gameCmd = c.gameCmd;
    in.gameNormalCommand = c.gameNormalCommand;
    in.remoteConsole = c.remote;
    Result<std::string> line = GenerateExecLine(in);
    // Has to stop the test on failure, because the next line reads the value.
    ASSERT_TRUE(line.ok()) << line.error().description;
    EXPECT_EQ(*line, c.expected);
}

// Options that contain fs_game anywhere and in any case keep the line from adding its own, which
// is why even "+set xfs_gamex 1" goes without "+set fs_game baseq3". The map name ends at the
// first dot, so dm.test.map starts "dm", and the mod folder is written in lower case. The remote
// console switches stand behind all options and before +devmap.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateExecLineCases,
    ::testing::Values(
        ExecCase{"NeverSaved", '\\', "baseq3\\maps\\arena1.map", " ", "+set ignored 1",
                 WinPrefix + "+set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"Saved", '\\', "baseq3\\maps\\arena1.map", " +set example 1", "",
                 WinPrefix + "+set example 1 +set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"SavedEmptyUsesNormalCommand", '\\', "baseq3\\maps\\arena1.map", "", "+set example 1",
                 WinPrefix + "+set example 1 +set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"SavedEmptyWithoutGameBlock", '\\', "baseq3\\maps\\arena1.map", "", "",
                 WinPrefix + "+set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"OwnFsGame", '\\', "baseq3\\maps\\arena1.map", " +set fs_game mymod", "",
                 WinPrefix + "+set fs_game mymod +devmap \"arena1\""},
        ExecCase{"FsGameInCapitals", '\\', "baseq3\\maps\\arena1.map", " +set FS_GAME mymod", "",
                 WinPrefix + "+set FS_GAME mymod +devmap \"arena1\""},
        ExecCase{"LongerWordWithFsGame", '\\', "baseq3\\maps\\arena1.map", " +set xfs_gamex 1", "",
                 WinPrefix + "+set xfs_gamex 1 +devmap \"arena1\""},
        ExecCase{"BspEntry", '\\', "baseq3\\maps\\arena1.bsp", " ", "",
                 WinPrefix + "+set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"SeveralDots", '\\', "baseq3\\maps\\dm.test.map", " ", "",
                 WinPrefix + "+set fs_game baseq3 +devmap \"dm\""},
        ExecCase{"ModFolderLowerCase", '\\', "BaseQ3\\maps\\arena1.map", " ", "",
                 WinPrefix + "+set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"OptionsTrimmed", '\\', "baseq3\\maps\\arena1.map", "   +set a 1   ", "",
                 WinPrefix + "+set a 1 +set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"LinuxPaths", '/', "baseq3/maps/arena1.map", " +set sv_pure 0", "",
                 LinuxPrefix + "+set sv_pure 0 +set fs_game baseq3 +devmap \"arena1\""},
        ExecCase{"RemoteConsoleBeforeDevmap", '/', "baseq3/maps/arena1.map", " ", "",
                 LinuxPrefix + "+set fs_game baseq3 +set net_port 41234 +exec orvane-rcon.cfg +devmap \"arena1\"",
                 GameRemoteConsole{41234, "orvane-rcon.cfg"}},
        // The user's own net_port comes first and gives way.
        ExecCase{"RemoteConsoleAfterTheOptions", '/', "mymod/maps/arena1.map", " +set net_port 27960 +set fs_game x",
                 "", LinuxPrefix + "+set net_port 27960 +set fs_game x +set net_port 5000 +exec r.cfg +devmap \"arena1\"",
                 GameRemoteConsole{5000, "r.cfg"}},
        ExecCase{"RemoteConsoleWithoutOptions", '/', "baseq3/maps/arena1.map", "", "+set fs_game baseq3",
                 LinuxPrefix + "+set fs_game baseq3 +set net_port 5000 +exec r.cfg +devmap \"arena1\"",
                 GameRemoteConsole{5000, "r.cfg"}},
        ExecCase{"NoSeparatorGivesEmpty", '/', "arena1.map", " ", "", ""},
        ExecCase{"NoSeparatorGivesEmptyWithRemoteConsole", '/', "arena1.map", " ", "", "",
                 GameRemoteConsole{5000, "r.cfg"}},
        ExecCase{"WindowsSeparatorIsNoLinuxSeparator", '/', "baseq3\\maps\\arena1.map", " ", "", ""}),
    [](const ::testing::TestParamInfo<ExecCase>& info) { return std::string(info.param.name); });

// Empty paths stay in the line as empty quoted pairs, so the words after them keep their places.
TEST(GenerateExecLine, EmptySettingsStillGiveALine)
{
    ExecLineInput in;
    in.separator = '/';
    in.entry = "baseq3/maps/m.map";
    EXPECT_EQ(*GenerateExecLine(in), "\"\" +set fs_basepath \"\" +set fs_game baseq3 +devmap \"m\"");
}

// The map name is cut at a dot, so an entry needs one. A double quote would end the quoted name
// early, and a line feed or carriage return would break the line in two, so these are refused with
// EINVAL and a description.
TEST(GenerateExecLine, EntriesThatCantBeUsedFail)
{
    for (const char* entry : {"baseq3/maps/arena1", "baseq3/maps/a\"b.map", "baseq3/maps/a\nb.map", "baseq3/maps/a\rb.map"}) {
        ExecLineInput in;
        in.separator = '/';
        in.entry = entry;
        Result<std::string> line = GenerateExecLine(in);
        ASSERT_FALSE(line.ok()) << entry;
        EXPECT_EQ(line.error().number, EINVAL);
        EXPECT_FALSE(line.error().description.empty());
    }
}

} // namespace
