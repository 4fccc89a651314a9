/*
 * Checks how the folder options are judged: CheckDirOptions takes the typed paths and a probe that
 * answers for the file system, and gives either the first failure (box, message, title) or the
 * list of values to store. Most tests use made-up probes, so they need no real files and can try
 * Windows paths anywhere. The LocalProbe tests then put the real probe to work on a scratch
 * folder. One last test pins the version line.
 */
#include "DirOptionsChecks.h"
#include "ProgramVersion.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using dialogs::CheckDirOptions;
using dialogs::DirOptionsBox;
using dialogs::DirOptionsInput;

namespace {

// A file system of named files and folders; "x/" stands for the files of
// folder "x", as the local probe reads a path ending in the separator.
dialogs::PathProbe FakeProbe()
{
    // "/tools/" and "/games/" are listed as files so that a folder typed with its separator gets
    // past the existence check and is refused as not valid. Both sets are static, so the lambdas
    // need no capture and stay good after this function returns.
    static const std::set<std::string> files = {"/games/arena/arena", "/tools/q3map2", "/tools/bspc",
                                                "/quake3", "/tools/", "/games/"};
    static const std::set<std::string> folders = {"/",          "/tools/",           "/tools",
                                                  "/games/",    "/games",            "/games/arena",
                                                  "/data/oa",   "/data/oa/baseoa",   "/data"};
    return {[](const std::string& p) { return files.count(p) > 0; },
            [](const std::string& p) { return folders.count(p) > 0; }};
}

// The four values of input are the game executable, Q3Map2, BSPC and the other game, in that
// order; the rest is the failure expected.
struct FailCase {
    const char* name;
    DirOptionsInput input;
    DirOptionsBox box;
    const char* message;
    const char* title;
};

class DirOptionsFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(DirOptionsFailures, FirstFailingCheckIsReported)
{
    const FailCase& c = GetParam();
    const dialogs::DirOptionsResult r = CheckDirOptions(c.input, FakeProbe());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.box, c.box);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.title, c.title);
    // A failed check hands back nothing to store, not even the values that passed before it.
    EXPECT_TRUE(r.values.empty());
}

const char* kGame = "/games/arena/arena";
const char* kQ3Map2 = "/tools/q3map2";

// Some rows leave a later box wrong as well, to prove the order: with "/games/none" and an empty
// Q3Map2 the game is reported, and with "/tools/none" and "/none" Q3Map2 is reported before BSPC.
// The bare "quake3" isn't among the fake files, so it fails on existence before its lack of a
// folder matters. The row names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    InOrder, DirOptionsFailures,
    ::testing::Values(
        FailCase{"AllEmpty", {"", "", "", ""}, DirOptionsBox::txtQ3Dir, "The Game executable must be set",
                 "Required\""},
        FailCase{"GameMissingBeforeQ3Map2Empty", {"/games/none", "", "", ""}, DirOptionsBox::txtQ3Dir,
                 "The Game executable specified doesn't exist", "Non-existant path"},
        FailCase{"GameFolderWithTrailingSeparator", {"/games/", kQ3Map2, "", ""}, DirOptionsBox::txtQ3Dir,
                 "The Game executable specified isn't valid", "Invalid filename"},
        FailCase{"GameWithoutFolder", {"quake3", kQ3Map2, "", ""}, DirOptionsBox::txtQ3Dir,
                 "The Game executable specified doesn't exist", "Non-existant path"},
        FailCase{"Q3Map2Empty", {kGame, "", "", ""}, DirOptionsBox::txtQ3Map2, "The Q3Map2 file must be set",
                 "Required"},
        FailCase{"Q3Map2Missing", {kGame, "/tools/none", "/none", ""}, DirOptionsBox::txtQ3Map2,
                 "The Q3Map2 file specified doesn't exist", "Non-existant file"},
        FailCase{"Q3Map2Folder", {kGame, "/tools/", "", ""}, DirOptionsBox::txtQ3Map2,
                 "The Q3Map2 file specified isn't valid", "Invalid filename"},
        FailCase{"BspcMissing", {kGame, kQ3Map2, "/tools/none", ""}, DirOptionsBox::txtBSPC,
                 "The BSPC file specified doesn't exist", "Non-existant file"},
        FailCase{"BspcFolder", {kGame, kQ3Map2, "/tools/", ""}, DirOptionsBox::txtBSPC,
                 "The BSPC file specified isn't valid", "Invalid filename"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(DirOptionsChecks, GameExecutableWithNoFolderPartIsRefused)
{
    // A bare name that exists in the current folder gives no game folder.
    dialogs::PathProbe probe{[](const std::string&) { return true; }, [](const std::string&) { return false; }};
    // This probe finds every file and no folder, so the existence checks pass and the missing
    // folder part is what gets refused.
    const dialogs::DirOptionsResult r = CheckDirOptions({"quake3", "q3map2", "", ""}, probe);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.box, DirOptionsBox::txtQ3Dir);
    EXPECT_EQ(r.message, "The Game executable path must include its folder");
    EXPECT_EQ(r.title, "Invalid path");
}

TEST(DirOptionsChecks, SuccessListsTheFiveValuesInStoringOrder)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    // With no game folder or base game given, GameDir is the executable's folder and BaseGame is
    // "baseq3". An empty BSPC passes and is still listed, so the list has six pairs whichever
    // boxes are left empty.
    dialogs::DirOptionsResult r = CheckDirOptions({kGame, kQ3Map2, "", ""}, FakeProbe());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.values, (Values{{"GameExe", kGame}, {"GameDir", "/games/arena"}, {"Q3Map2", kQ3Map2},
                                {"BSPCExe", ""}, {"CompGame", ""}, {"BaseGame", "baseq3"}}));

    // An executable in the root gives "/" and not an empty folder. The blanks of " wolf " are
    // kept, whereas those around a base game are dropped (see the next test).
    r = CheckDirOptions({"/quake3", kQ3Map2, "/tools/bspc", " wolf "}, FakeProbe());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.values, (Values{{"GameExe", "/quake3"}, {"GameDir", "/"}, {"Q3Map2", kQ3Map2},
                                {"BSPCExe", "/tools/bspc"}, {"CompGame", " wolf "}, {"BaseGame", "baseq3"}}));
}

// The game folder given apart from the executable (an installed game keeps
// its data elsewhere), and the base game in it; each checked like the
// other folders, after the executable and before Q3Map2.
TEST(DirOptionsChecks, GameFolderAndBaseGame)
{
    // The rows with a missing folder or base game leave Q3Map2 empty too, so they also show which
    // check comes first. "/data/oa/" isn't in the fake folders under that spelling, so its
    // separator must go before the probe is asked. "oa/baseoa" does exist under "/data" and is
    // refused all the same, since only a plain name will do; "baseq3" passes without existing.
    const struct {
        const char* name;
        const char* gameDir;
        const char* baseGame;
        const char* q3map2;
        // Failure: box, message and title; else the stored GameDir and BaseGame.
        std::optional<DirOptionsBox> box;
        // These two fields change meaning with box: message and title when it is set, GameDir and
        // BaseGame when it is empty.
        const char* messageOrGameDir;
        const char* titleOrBaseGame;
    } cases[] = {
        {"apart", "/data/oa", "baseoa", kQ3Map2, std::nullopt, "/data/oa", "baseoa"},
        {"separator at its end dropped", "/data/oa/", "baseoa", kQ3Map2, std::nullopt, "/data/oa", "baseoa"},
        {"empty: the executable's folder", "", "", kQ3Map2, std::nullopt, "/games/arena", "baseq3"},
        {"blanks around the base game", "/data/oa", " baseoa ", kQ3Map2, std::nullopt, "/data/oa", "baseoa"},
        {"baseq3 needs no folder", "/data/oa", "baseq3", kQ3Map2, std::nullopt, "/data/oa", "baseq3"},
        {"missing folder", "/data/none", "baseoa", "", DirOptionsBox::txtGameDir,
         "The Game folder specified doesn't exist", "Non-existant path"},
        {"a file", "/tools/bspc", "", kQ3Map2, DirOptionsBox::txtGameDir, "The Game folder specified isn't a folder",
         "Invalid path"},
        {"missing base game", "/data/oa", "baseq4", "", DirOptionsBox::cmbBaseGame,
         "The Base game folder specified doesn't exist in the Game folder", "Non-existant path"},
        {"base game with a folder", "/data", "oa/baseoa", kQ3Map2, DirOptionsBox::cmbBaseGame,
         "The Base game must be the name of a folder in the Game folder", "Invalid base game"},
        {"base game above", "/data/oa/baseoa", "..", kQ3Map2, DirOptionsBox::cmbBaseGame,
         "The Base game must be the name of a folder in the Game folder", "Invalid base game"},
        {"then Q3Map2", "/data/oa", "baseoa", "", DirOptionsBox::txtQ3Map2, "The Q3Map2 file must be set", "Required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirOptionsInput in{kGame, c.q3map2, "", ""};
        in.gameDir = c.gameDir;
        in.baseGame = c.baseGame;
        const dialogs::DirOptionsResult r = CheckDirOptions(in, FakeProbe());
        if (c.box) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.box, *c.box);
            EXPECT_EQ(r.message, c.messageOrGameDir);
            EXPECT_EQ(r.title, c.titleOrBaseGame);
            // A failure row has no stored values to compare, so the checks below must not see it.
            continue;
        }
        ASSERT_TRUE(r.ok) << r.message;
        // Values are read by position below, so a shorter list has to end the test first.
        ASSERT_EQ(r.values.size(), 6u);
        EXPECT_EQ(r.values[1], (std::pair<std::string, std::string>{"GameDir", c.messageOrGameDir}));
        EXPECT_EQ(r.values[5], (std::pair<std::string, std::string>{"BaseGame", c.titleOrBaseGame}));
    }
}

// The folder is what stands before the last separator, without it, except that the root stays "/".
// No separator gives an empty string, which CheckDirOptions refuses for the game executable. The
// separator is passed in, so both kinds of path are tried on any system.
TEST(DirOptionsChecks, FolderOfPath)
{
    EXPECT_EQ(dialogs::FolderOfPath("/games/arena/arena", '/'), "/games/arena");
    EXPECT_EQ(dialogs::FolderOfPath("/quake3", '/'), "/");
    EXPECT_EQ(dialogs::FolderOfPath("quake3", '/'), "");
    EXPECT_EQ(dialogs::FolderOfPath("bin/quake3", '/'), "bin");
    EXPECT_EQ(dialogs::FolderOfPath("C:\\Games\\Arena\\arena.exe", '\\'), "C:\\Games\\Arena");
    EXPECT_EQ(dialogs::FolderOfPath("arena.exe", '\\'), "");
}

TEST(DirOptionsChecks, WindowsPathsWithBackslashSeparator)
{
    // The length test comes first because size() - 4 would wrap for a shorter string and make
    // substr throw.
    auto isExe = [](const std::string& p) { return p.size() > 4 && p.substr(p.size() - 4) == ".exe"; };
    // Every path exists, and all but those ending in ".exe" are folders, so the two programs count
    // as files and "C:\Games\Arena" as a folder.
    dialogs::PathProbe probe{[](const std::string&) { return true; }, [isExe](const std::string& p) { return !isExe(p); }};
    // The fifth value is the separator; with '/' no folder would be found in these paths.
    DirOptionsInput in{"C:\\Games\\Arena\\arena.exe", "C:\\Tools\\q3map2.exe", "", "", '\\'};
    const dialogs::DirOptionsResult r = CheckDirOptions(in, probe);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.values[1].second, "C:\\Games\\Arena");
}

// Gives each test real files: "full" holding one file, and "empty" holding none. The two differ
// only when asked about with a separator at the end.
class LocalProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_scratch.Path();
        fs::create_directories(m_dir / "full");
        fs::create_directories(m_dir / "empty");
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // any test asks about it.
        std::ofstream(m_dir / "full" / "arena") << "x";
#ifndef _WIN32
        // Windows allows no "*" in a name.
        std::ofstream(m_dir / "star*name") << "x";
#endif
    }
    std::string P(const std::string& rel) const { return (m_dir / rel).string(); }
    testsupport::ScratchFolder m_scratch;
    fs::path m_dir;
};

TEST_F(LocalProbe, ExistenceAndFolderTests)
{
    const dialogs::PathProbe probe = dialogs::LocalPathProbe();
    EXPECT_TRUE(probe.fileExists(P("full/arena")));
    EXPECT_FALSE(probe.isFolder(P("full/arena")));
    EXPECT_FALSE(probe.fileExists(P("full/missing")));
    EXPECT_FALSE(probe.fileExists(""));
    // A folder is not a file; with a trailing separator it stands for its files.
    EXPECT_FALSE(probe.fileExists(P("full")));
    EXPECT_TRUE(probe.fileExists(P("full") + "/"));
    EXPECT_TRUE(probe.isFolder(P("full") + "/"));
    // No files in the folder, so the form with a separator finds nothing, although the folder is
    // there.
    EXPECT_FALSE(probe.fileExists(P("empty") + "/"));
#ifdef _WIN32
    // Windows' own separator ends a folder's name as well.
    EXPECT_TRUE(probe.fileExists(P("full") + "\\"));
    EXPECT_FALSE(probe.fileExists(P("empty") + "\\"));
#else
    // A backslash is a character of a name here.
    EXPECT_FALSE(probe.fileExists(P("full") + "\\"));
#endif
    // Wildcard characters are ordinary characters of a name.
    EXPECT_FALSE(probe.fileExists(P("full/*")));
#ifndef _WIN32
    EXPECT_TRUE(probe.fileExists(P("star*name")));
#endif
}

TEST_F(LocalProbe, ChecksOnRealFiles)
{
    const dialogs::PathProbe probe = dialogs::LocalPathProbe();
    // A folder named without its separator is no file, so it "doesn't exist"; with the separator,
    // as in the next check, "full/" stands for "arena" in it, gets past that check and is refused
    // as not valid.
    auto r = CheckDirOptions({P("full"), P("full/arena"), "", ""}, probe);
    EXPECT_EQ(r.message, "The Game executable specified doesn't exist");
    r = CheckDirOptions({P("full") + "/", P("full/arena"), "", ""}, probe);
    EXPECT_EQ(r.message, "The Game executable specified isn't valid");
    r = CheckDirOptions({P("full/arena"), P("full/arena"), P("empty"), ""}, probe);
    EXPECT_EQ(r.message, "The BSPC file specified doesn't exist");
    // One file serves as all three programs: the checks ask whether a path is a file, not what the
    // file does.
    r = CheckDirOptions({P("full/arena"), P("full/arena"), P("full/arena"), ""}, probe);
    EXPECT_TRUE(r.ok);
}

TEST(ProgramVersion, AboutVersionLine)
{
    // Spelled out in full, so a new version or build number has to be changed here as well.
    EXPECT_EQ(dialogs::AboutVersionLine(), "Version: 1.0 build 25");
}

} // namespace
