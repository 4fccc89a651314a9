/*
 * Checks how a list of argument strings becomes an OrvaneArgs value, and how a file's path becomes
 * an entry of the map list. Two tables, of ArgsCase and EntryCase rows, each run through one
 * parameterized body; plain tests cover options that carry values, such as sizes, jobs and shares.
 * For the other actions a mistake turns the action into Error, but a build keeps the action Build
 * and reports the mistake in build.error, so the tests look for it in different places. Error
 * texts are matched by a fragment, which leaves the wording around it free to change.
 */
#include "CommandLine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using cli::OrvaneArgs;
using Action = cli::OrvaneArgs::Action;

namespace {

// The name becomes the end of the test's name, so it must be unique within the table and made only
// of letters, digits and underscores, or gtest refuses it.
struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    // Compared for Error rows too: a map read before the mistake stays in the result, as "a.map"
    // does when a second map follows it.
    std::string map;
};

// Holds no state; it only ties the row type to TEST_P.
class OrvaneArguments : public testing::TestWithParam<ArgsCase> {};

TEST_P(OrvaneArguments, AreRead)
{
    const ArgsCase& c = GetParam();
    const OrvaneArgs parsed = cli::ParseOrvaneArgs(c.args);
    // On a mismatch the parser's own message is printed, which tells why a row that should parse
    // was refused.
    EXPECT_EQ(parsed.action, c.action) << parsed.error;
    EXPECT_EQ(parsed.map, c.map);
    // Works in both directions: an Error must come with a message, and any other action must come
    // without one.
    EXPECT_EQ(parsed.error.empty(), c.action != Action::Error);
}

// With no action option the result is Run, with or without a map. Help wins even when a map comes
// first, and that map is then not kept. After "--" a leading dash is part of the name, so
// "-odd.map" is a map. Drawing needs a non-empty output name, while packaging may leave -o out but
// may not give it an empty value. Options that belong to one action are errors beside another, as
// --lin is without --draw.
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
                    ArgsCase{"ViewWithoutValue", {"--draw", "d.map", "-o", "d.png", "--view"}, Action::Error, "d.map"},
                    // The release package.
                    ArgsCase{"Package", {"--package", "p.map"}, Action::Package, "p.map"},
                    ArgsCase{"PackageWithOutput", {"--package", "p.map", "-o", "p.pk3", "--allow-missing"},
                             Action::Package, "p.map"},
                    ArgsCase{"PackageWithEmptyOutput", {"--package", "p.map", "-o", ""}, Action::Error, "p.map"},
                    ArgsCase{"PackageWithDrawOptions", {"--package", "p.map", "--view", "top"}, Action::Error, "p.map"},
                    ArgsCase{"AllowMissingWithoutPackage", {"--check", "c.map", "--allow-missing"}, Action::Error,
                             "c.map"},
                    ArgsCase{"PackageWithoutMap", {"--package"}, Action::Error, ""}),
    [](const testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

// The first call puts --allow-missing ahead of --package, so the parser can judge whether the two
// fit together only once it has seen all the arguments.
TEST(CommandLine, PackageOptions)
{
    const OrvaneArgs all = cli::ParseOrvaneArgs({"--allow-missing", "--package", "maps/box.map", "-o", "out/box.pk3"});
    // ASSERT ends the test here, since the fields below mean little after a failed parse.
    ASSERT_EQ(all.action, Action::Package) << all.error;
    EXPECT_EQ(all.output, "out/box.pk3");
    EXPECT_TRUE(all.allowMissing);
    const OrvaneArgs plain = cli::ParseOrvaneArgs({"--package", "maps/box.map"});
    // An output left out is no error and stays empty, whereas the table above expects Error for -o
    // with "". The parser therefore has to tell an absent option from an empty value.
    EXPECT_EQ(plain.output, "");
    EXPECT_FALSE(plain.allowMissing);
}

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

    // Uses the long spelling --output and leaves out the rest, so the checks below fix the
    // defaults: the top view at 1600 by 1000.
    const OrvaneArgs plain = cli::ParseOrvaneArgs({"--draw", "box.map", "--output", "b.png"});
    ASSERT_EQ(plain.action, Action::Draw) << plain.error;
    EXPECT_EQ(plain.lin, "");
    EXPECT_EQ(plain.view, "top");
    EXPECT_EQ(plain.width, 1600);
    EXPECT_EQ(plain.height, 1000);

    // Each side must be a whole number from 16 to 16384, so 15 and 16385 fall just outside. The
    // last size has both sides in range and is still refused: 16384 * 16384 is 268435456 pixels,
    // so the area has a limit of its own.
    for (const char* size : {"800", "800x", "x600", "0x600", "15x600", "16385x16", "800x600x2", "-800x600", "8k00x600",
                             "16384x16384"}) {
        const OrvaneArgs bad = cli::ParseOrvaneArgs({"--draw", "box.map", "--size", size, "-o", "b.png"});
        EXPECT_EQ(bad.action, Action::Error) << size;
        // The message must name --size, which shows that the size caused the refusal and not some
        // other argument.
        EXPECT_NE(bad.error.find("--size"), std::string::npos) << bad.error;
    }
    // Both ends of the range are allowed: 16 and 16384 pass together, at only 262144 pixels.
    EXPECT_EQ(cli::ParseOrvaneArgs({"--draw", "box.map", "--size", "16x16384", "-o", "b.png"}).action, Action::Draw);
}

TEST(CommandLine, BuildArguments)
{
    // Every column is compared for faulty rows as well, so a row with an error also states what
    // the parser keeps beside it.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> maps;
        std::string profile;
        bool play;
        int jobs;
        std::string error; // part of it; empty: none
    };
    // Bare names are maps in the order given, even one ahead of --build, and a value may follow
    // its option as the next argument or after an equals sign. A refused or missing --jobs value
    // leaves the default of 1, while "no map" still keeps the 2 it was given. An unknown option is
    // reported without losing the map read before it.
    const Case cases[] = {
        {"one map", {"--build", "a.map"}, {"a.map"}, "", false, 1, ""},
        {"maps and options in any order",
         {"b.map", "--build", "--jobs", "3", "c.bsp", "--profile=Quick test", "d.map"},
         {"b.map", "c.bsp", "d.map"}, "Quick test", false, 3, ""},
        {"play one map", {"--build", "--play", "a.map", "--jobs=2"}, {"a.map"}, "", true, 2, ""},
        {"after -- every argument is a map", {"--build", "--", "--play"}, {"--play"}, "", false, 1, ""},
        {"no map", {"--build", "--jobs", "2"}, {}, "", false, 2, "at least one map"},
        {"play several maps", {"--build", "--play", "a.map", "b.map"}, {"a.map", "b.map"}, "", true, 1,
         "--play starts the game on one map"},
        {"jobs not a number", {"--build", "a.map", "--jobs", "two"}, {"a.map"}, "", false, 1, "--jobs needs a number"},
        {"no jobs", {"--build", "a.map", "--jobs", "0"}, {"a.map"}, "", false, 1, "--jobs needs a number"},
        {"jobs missing", {"--build", "a.map", "--jobs"}, {"a.map"}, "", false, 1, "--jobs needs a value"},
        {"empty profile", {"--build", "a.map", "--profile="}, {"a.map"}, "", false, 1, "--profile needs"},
        {"unknown option", {"--build", "a.map", "--fast"}, {"a.map"}, "", false, 1, "unknown option --fast"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to each failure in this pass of the loop; the checks themselves
        // don't say which row they belong to.
        SCOPED_TRACE(c.name);
        const OrvaneArgs parsed = cli::ParseOrvaneArgs(c.args);
        // Holds for the faulty rows too: a build's mistakes never show in the action, so a caller
        // has to look at build.error.
        EXPECT_EQ(parsed.action, Action::Build);
        EXPECT_EQ(parsed.build.maps, c.maps);
        EXPECT_EQ(parsed.build.profile, c.profile);
        EXPECT_EQ(parsed.build.play, c.play);
        EXPECT_EQ(parsed.build.jobs, c.jobs);
        // Rows without an error need the exact comparison, because searching for an empty string
        // succeeds in any text and would let every message through.
        if (c.error.empty())
            EXPECT_EQ(parsed.build.error, "");
        else
            EXPECT_NE(parsed.build.error.find(c.error), std::string::npos) << parsed.build.error;
    }
    // --full, anywhere among the maps, builds every stage whatever the records say.
    EXPECT_TRUE(cli::ParseOrvaneArgs({"--build", "a.map", "--full", "b.map"}).build.full);
    EXPECT_FALSE(cli::ParseOrvaneArgs({"--build", "a.map"}).build.full);
    EXPECT_NE(cli::OrvaneUsage().find("[--jobs N] [--full]"), std::string::npos);
    // The spaces on both sides pick out the option's own line in the help; the "[--full]" of the
    // synopsis can't match them.
    EXPECT_NE(cli::OrvaneUsage().find("    --full "), std::string::npos);
    // Help is given although no map was named, which would otherwise be a build error.
    EXPECT_EQ(cli::ParseOrvaneArgs({"--build", "--help"}).action, Action::Help);
    // Behind "--" the word is a plain name, so it lands in the map field of an ordinary run and
    // not in build.maps.
    EXPECT_EQ(cli::ParseOrvaneArgs({"--", "--build"}).map, "--build") << "a map of that name";
}

// The options a build server gives: a share of the maps, the reports.
TEST(CommandLine, BuildServerArguments)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // K first, then N; no value means that no share was asked for.
        std::optional<std::pair<int, int>> shard;
        std::string junit;
        bool json;
        std::string error; // part of it; empty: none
    };
    // --shard takes the next argument whatever it is, so in "shard followed by a map" the only map
    // is used up as its value. The message must then quote "maps/" as a bad share instead of
    // complaining that no map was given. K may equal N, as in 4/4, but 5/4 and 0/4 are out of
    // range.
    const Case cases[] = {
        {"a share, a report, JSON", {"--build", "maps/", "--shard", "2/4", "--junit", "report.xml", "--json"},
         std::pair{2, 4}, "report.xml", true, ""},
        {"with equals signs", {"--build", "--shard=4/4", "--junit=out/r.xml", "maps/"}, std::pair{4, 4}, "out/r.xml",
         false, ""},
        {"none of them", {"--build", "maps/"}, std::nullopt, "", false, ""},
        {"shard without a number", {"--build", "maps/", "--shard"}, std::nullopt, "", false,
         "--shard needs K/N, the share K of N"},
        {"shard followed by a map", {"--build", "--shard", "maps/"}, std::nullopt, "", false,
         "--shard needs K/N, the share K of N (whole numbers, 1 <= K <= N <= 1000, as 2/4), not \"maps/\""},
        {"K above N", {"--build", "maps/", "--shard", "5/4"}, std::nullopt, "", false, "not \"5/4\""},
        {"K of 0", {"--build", "maps/", "--shard=0/4"}, std::nullopt, "", false, "not \"0/4\""},
        {"N alone", {"--build", "maps/", "--shard", "4"}, std::nullopt, "", false, "not \"4\""},
        {"junit without a file", {"--build", "maps/", "--junit"}, std::nullopt, "", false, "--junit needs a value"},
        {"junit with an empty name", {"--build", "maps/", "--junit="}, std::nullopt, "", false,
         "--junit needs the name of the report file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrvaneArgs parsed = cli::ParseOrvaneArgs(c.args);
        EXPECT_EQ(parsed.action, Action::Build);
        // Rows with an error check the message alone; their shard, junit and json columns are not
        // compared.
        if (!c.error.empty()) {
            EXPECT_NE(parsed.build.error.find(c.error), std::string::npos) << parsed.build.error;
            continue;
        }
        EXPECT_EQ(parsed.build.error, "");
        // Each row that gets this far names the one folder "maps/", so the expected list is fixed
        // here. The name comes back as given, with its slash.
        EXPECT_EQ(parsed.build.maps, std::vector<std::string>{"maps/"});
        // ASSERT, because reading the parsed share below would be undefined if only the row had
        // one.
        ASSERT_EQ(parsed.build.shard.has_value(), c.shard.has_value());
        if (c.shard) {
            // The index counts from 1, as on the command line: "2/4" gives 2, not 1.
            EXPECT_EQ(parsed.build.shard->index, c.shard->first);
            EXPECT_EQ(parsed.build.shard->count, c.shard->second);
        }
        EXPECT_EQ(parsed.build.junit, c.junit);
        EXPECT_EQ(parsed.build.json, c.json);
    }
}

TEST(CommandLine, VersionAndUsageNameTheProgram)
{
    // Compared in full, so a new version or build number has to be entered here; MainCoreTest.cpp
    // spells out the same number for the header.
    EXPECT_EQ(cli::OrvaneVersionText(), "Orvane 1.0 build 25");
    EXPECT_NE(cli::OrvaneUsage().find("--write-batch MAP"), std::string::npos);
    EXPECT_NE(cli::OrvaneUsage().find("--draw MAP [--lin FILE] [--view top|front|side] [--size WxH] -o OUT.png"),
              std::string::npos);
    EXPECT_NE(cli::OrvaneUsage().find("--check MAP"), std::string::npos);
    EXPECT_NE(cli::OrvaneUsage().find("--build MAP... [--profile NAME] [--play] [--jobs N]"), std::string::npos);
}

struct EntryCase {
    const char* name;
    std::string gameDir;
    std::string file;
    // No value means that the file has no place in the map list.
    std::optional<std::string> entry;
};

// gtest registers the table's tests under Cases/MapFiles, so a plain TEST named MapFiles forms a
// separate suite and needs no row.
class MapFiles : public testing::TestWithParam<EntryCase> {};

TEST_P(MapFiles, GiveTheListEntryOnlyInAModsMapsFolder)
{
    const EntryCase& c = GetParam();
    EXPECT_EQ(cli::MapEntryForFile(c.gameDir, c.file), c.entry);
}

#ifdef _WIN32
// Windows' full paths start with a drive; the entry has the system's
// separator, as the map search lists it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapFiles,
    testing::Values(
        EntryCase{"OnADrive", "C:\\Games\\Quake III", "C:\\Games\\Quake III\\baseq3\\maps\\box.map",
                  "baseq3\\maps\\box.map"},
        EntryCase{"ForwardSlashes", "C:/Games/q3/", "C:/Games/q3/baseq3/maps/box.bsp", "baseq3\\maps\\box.bsp"},
        EntryCase{"DotsResolved", "C:\\q3", "C:\\q3\\x\\..\\baseq3\\.\\maps\\box.map", "baseq3\\maps\\box.map"},
        EntryCase{"OnAnotherDrive", "C:\\q3", "D:\\q3\\baseq3\\maps\\box.map", std::nullopt},
        EntryCase{"TooDeep", "C:\\q3", "C:\\q3\\baseq3\\maps\\sub\\box.map", std::nullopt},
        EntryCase{"NoDrive", "\\q3", "\\q3\\baseq3\\maps\\box.map", std::nullopt},
        EntryCase{"RelativeFile", "C:\\q3", "baseq3\\maps\\box.map", std::nullopt}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });
#else
// An entry is the path below the game folder and must have the form mod/maps/file. "MAPS" counts
// as a maps folder and keeps its spelling in the entry. Dots are resolved before the folders are
// counted, so "x/../baseq3/./maps" is still one mod deep. "/games/q3x" begins with the same
// characters as "/games/q3", so whole folder names have to be compared, not a text prefix.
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

// Links: Wine makes none.
TEST(MapFiles, AGameFolderReachedThroughALinkStillCounts)
{
    testsupport::TempFolder root;
    // The file has to be on disk, since a link can be followed only through folders that exist.
    testsupport::WriteFile(root / "real/baseq3/maps/box.map", "{}");
    std::filesystem::create_directory_symlink(root / "real", root / "link");
    // The game folder goes through the link and the file does not; the second check swaps them. As
    // text the two paths part right after the root, so both must be resolved before they are
    // compared.
    EXPECT_EQ(cli::MapEntryForFile((root / "link").string(), (root / "real/baseq3/maps/box.map").string()),
              std::optional<std::string>("baseq3/maps/box.map"));
    EXPECT_EQ(cli::MapEntryForFile((root / "real").string(), (root / "link/baseq3/maps/box.map").string()),
              std::optional<std::string>("baseq3/maps/box.map"));
}
#endif

} // namespace
