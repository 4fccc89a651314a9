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
                    ArgsCase{"DashedNameAfterTheEndOfOptions", {"--", "-odd.map"}, Action::Run, "-odd.map"}),
    [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, VersionAndUsageNameTheProgram)
{
    EXPECT_EQ(cli::OrvaneVersionText(), "Orvane 1.0 build 25");
    EXPECT_NE(cli::OrvaneUsage().find("--write-batch MAP"), std::string::npos);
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
