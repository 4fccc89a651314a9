#include "CommandLine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using cli::OrvaneArgs;
using Action = cli::OrvaneArgs::Action;

namespace {

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::string map;
};

class OrvaneArguments : public testing::TestWithParam<ArgsCase> {};

TEST_P(OrvaneArguments, AreRead)
{
    const ArgsCase& c = GetParam();
    const OrvaneArgs parsed = cli::ParseOrvaneArgs(c.args);
    EXPECT_EQ(parsed.action, c.action) << parsed.error;
    EXPECT_EQ(parsed.map, c.map);
    EXPECT_EQ(parsed.error.empty(), c.action != Action::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrvaneArguments,
    testing::Values(ArgsCase{"Nothing", {}, Action::Run, ""},
                    ArgsCase{"Map", {"maps/box.map"}, Action::Run, "maps/box.map"},
                    ArgsCase{"Help", {"--help"}, Action::Help, ""},
                    ArgsCase{"HelpWinsOverAMap", {"a.map", "-h"}, Action::Help, ""},
                    ArgsCase{"Version", {"--version"}, Action::Version, ""},
                    ArgsCase{"WriteBatch", {"--write-batch", "b.map"}, Action::WriteBatch, "b.map"},
                    ArgsCase{"WriteBatchWithoutMap", {"--write-batch"}, Action::Error, ""},
                    ArgsCase{"TwoMaps", {"a.map", "b.map"}, Action::Error, "a.map"},
                    ArgsCase{"UnknownOption", {"--fast"}, Action::Error, ""},
                    ArgsCase{"DashedNameAfterTheEndOfOptions", {"--", "-odd.map"}, Action::Run, "-odd.map"},
                    ArgsCase{"Check", {"--check", "c.map"}, Action::Check, "c.map"},
                    ArgsCase{"CheckWithoutMap", {"--check"}, Action::Error, ""},
                    ArgsCase{"CheckAndDraw", {"--check", "c.map", "--draw", "d.map"}, Action::Error, "c.map"},
                    ArgsCase{"Draw", {"--draw", "d.map", "-o", "d.png"}, Action::Draw, "d.map"},
                    ArgsCase{"DrawOptionsFirst", {"-o", "d.png", "--view", "side", "--draw", "d.map"}, Action::Draw,
                             "d.map"},
                    ArgsCase{"DrawWithoutOutput", {"--draw", "d.map"}, Action::Error, "d.map"},
                    ArgsCase{"DrawWithEmptyOutput", {"--draw", "d.map", "-o", ""}, Action::Error, "d.map"},
                    ArgsCase{"OutputWithoutDraw", {"--check", "c.map", "-o", "c.png"}, Action::Error, "c.map"},
                    ArgsCase{"LinWithoutDraw", {"a.map", "--lin", "a.lin"}, Action::Error, "a.map"},
                    ArgsCase{"UnknownView", {"--draw", "d.map", "--view", "bottom", "-o", "d.png"}, Action::Error,
                             "d.map"},
                    ArgsCase{"ViewWithoutValue", {"--draw", "d.map", "-o", "d.png", "--view"}, Action::Error, "d.map"}),
    [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, DrawOptions)
{
    const OrvaneArgs all = cli::ParseOrvaneArgs(
        {"--draw", "maps/box.map", "--lin", "maps/box.lin", "--view", "front", "--size", "800x600", "-o", "box.png"});
    ASSERT_EQ(all.action, Action::Draw) << all.error;
    EXPECT_EQ(all.lin, "maps/box.lin");
    EXPECT_EQ(all.view, "front");
    EXPECT_EQ(all.width, 800);
    EXPECT_EQ(all.height, 600);
    EXPECT_EQ(all.output, "box.png");

    const OrvaneArgs plain = cli::ParseOrvaneArgs({"--draw", "box.map", "--output", "b.png"});
    ASSERT_EQ(plain.action, Action::Draw) << plain.error;
    EXPECT_EQ(plain.lin, "");
    EXPECT_EQ(plain.view, "top");
    EXPECT_EQ(plain.width, 1600);
    EXPECT_EQ(plain.height, 1000);

    for (const char* size : {"800", "800x", "x600", "0x600", "15x600", "16385x16", "800x600x2", "-800x600", "8k00x600",
                             "16384x16384"}) {
        const OrvaneArgs bad = cli::ParseOrvaneArgs({"--draw", "box.map", "--size", size, "-o", "b.png"});
        EXPECT_EQ(bad.action, Action::Error) << size;
        EXPECT_NE(bad.error.find("--size"), std::string::npos) << bad.error;
    }
    EXPECT_EQ(cli::ParseOrvaneArgs({"--draw", "box.map", "--size", "16x16384", "-o", "b.png"}).action, Action::Draw);
}

TEST(CommandLine, VersionAndUsageNameTheProgram)
{
    EXPECT_EQ(cli::OrvaneVersionText(), "Orvane 1.0 build 25");
    EXPECT_NE(cli::OrvaneUsage().find("--write-batch MAP"), std::string::npos);
    EXPECT_NE(cli::OrvaneUsage().find("--draw MAP [--lin FILE] [--view top|front|side] [--size WxH] -o OUT.png"),
              std::string::npos);
    EXPECT_NE(cli::OrvaneUsage().find("--check MAP"), std::string::npos);
}

struct EntryCase {
    const char* name;
    std::string gameDir;
    std::string file;
    std::optional<std::string> entry;
};

class MapFiles : public testing::TestWithParam<EntryCase> {};

TEST_P(MapFiles, GiveTheListEntryOnlyInAModsMapsFolder)
{
    const EntryCase& c = GetParam();
    EXPECT_EQ(cli::MapEntryForFile(c.gameDir, c.file), c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapFiles,
    testing::Values(
        EntryCase{"InMapsFolder", "/games/q3", "/games/q3/baseq3/maps/box.map", "baseq3/maps/box.map"},
        EntryCase{"GameDirWithSlash", "/games/q3/", "/games/q3/baseq3/maps/box.bsp", "baseq3/maps/box.bsp"},
        EntryCase{"MapsInCapitals", "/games/q3", "/games/q3/mymod/MAPS/a.map", "mymod/MAPS/a.map"},
        EntryCase{"DotsResolved", "/games/q3", "/games/q3/x/../baseq3/./maps/box.map", "baseq3/maps/box.map"},
        EntryCase{"TooDeep", "/games/q3", "/games/q3/baseq3/maps/sub/box.map", std::nullopt},
        EntryCase{"NotAMapsFolder", "/games/q3", "/games/q3/baseq3/src/box.map", std::nullopt},
        EntryCase{"OutsideTheGame", "/games/q3", "/home/me/baseq3/maps/box.map", std::nullopt},
        EntryCase{"BesideTheGameFolder", "/games/q3", "/games/q3x/baseq3/maps/box.map", std::nullopt},
        EntryCase{"NoGameFolder", "", "/games/q3/baseq3/maps/box.map", std::nullopt},
        EntryCase{"RelativeFile", "/games/q3", "baseq3/maps/box.map", std::nullopt}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(MapFiles, AGameFolderReachedThroughALinkStillCounts)
{
    testsupport::TempFolder root;
    testsupport::WriteFile(root / "real/baseq3/maps/box.map", "{}");
    std::filesystem::create_directory_symlink(root / "real", root / "link");
    EXPECT_EQ(cli::MapEntryForFile((root / "link").string(), (root / "real/baseq3/maps/box.map").string()),
              std::optional<std::string>("baseq3/maps/box.map"));
    EXPECT_EQ(cli::MapEntryForFile((root / "real").string(), (root / "link/baseq3/maps/box.map").string()),
              std::optional<std::string>("baseq3/maps/box.map"));
}

} // namespace
