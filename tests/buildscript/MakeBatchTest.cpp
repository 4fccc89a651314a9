/*
 * Checks the text of the batch file byte for byte, its writing to disk, and the names and paths
 * cut from a map entry. Many tests take the Windows example or its Linux twin, change a few fields
 * of the BatchInput, run it through Make and compare with the stored text or an edited copy, so a
 * change to an example reaches all of them. The stage arrays share the order BSP, VIS, LIGHT,
 * BSPC, and customLines has a slot before and one after each stage. The WriteBatch tests work in a
 * scratch folder with a MadeBatchList that records the files made.
 */
#include "MakeBatch.h"

#include "MapEntry.h"
#include "Process.h"
#include "ScratchFolder.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

using namespace build;

namespace {

// Used for definition texts with plain line feeds and for finished batch texts with CRLF; the
// comparisons with "Pause" and "popd" need lines without either ending.
std::vector<std::string> Lines(const std::string& text)
{
    return platform::SplitLines(text);
}

// Each block has a different option, so a command that lands on the wrong stage's line shows in
// the comparison.
const char* const ExampleStageFile = "BSP\n{\nNormalCmd(-opt1)\n}\nVIS\n{\nNormalCmd(-opt2)\n}\nLIGHT\n{\n"
                                     "NormalCmd(-opt3)\n}\nBSPC\n{\nNormalCmd(-opt4)\n}\nGAME\n{\n"
                                     "NormalCmd(+set example 1)\n}\n";

// The worked example: BSP and VIS Normal, LIGHT Custom, BSPC Normal, pauses
// after BSP, LIGHT and BSPC, play after build, logging on port 468.
BatchInput WindowsExample()
{
    BatchInput in;
    in.separator = '\\';
    in.entry = "baseq3\\maps\\arena1.map";
    in.q3map2 = "C:\\Tools\\q3map2\\q3map2.exe";
    in.gameExe = "C:\\Games\\Quake III Arena\\quake3.exe";
    in.gameDir = "C:\\Games\\Quake III Arena";
    in.bspcExe = "C:\\Tools\\bspc\\bspc.exe";
    in.bspcAvailable = true;
    in.modes = {StageMode::Normal, StageMode::Normal, StageMode::Custom, StageMode::Normal};
    // A stage's saved text starts with a blank and takes the place of the Normal command in Custom
    // mode: LIGHT gets "-opt3 -opt6 2" from here, not "-opt3" from the definition file.
    in.commandTexts[static_cast<size_t>(Stage::Light)] = " -opt3 -opt6 2";
    in.pauseAfter = {true, false, true, true};
    in.playAfterBuild = true;
    in.useLogging = true;
    in.logPort = 468;
    in.normalCommands = ParseStageCommands(Lines(ExampleStageFile));
    // %n becomes the map name and %d the map's folder with its closing separator, so "%d%n.bsp"
    // gives C:\Games\Quake III Arena\baseq3\maps\arena1.bsp. PREBSP fills slot 0 and POSTLIGHT
    // slot 5.
    in.customLines = ParseCustomBatch(
        Lines("# lines that begin with a hash sign are comments\nPREBSP\n{\necho Building %n\n}\nPOSTLIGHT\n{\n"
              "copy \"%d%n.bsp\" \"C:\\Backup\\\"\n}\n"),
        "arena1", "C:\\Games\\Quake III Arena\\baseq3\\maps\\");
    // gameCmd keeps its default here, which counts as never saved, so "+set example 1" doesn't
    // appear in the expected launch line.
    in.gameNormalCommand = ParseGameNormalCommand(Lines(ExampleStageFile));
    return in;
}

// Shows the order around a stage: custom lines before, the stage's line, custom lines after, then
// the pause. BSP is the one Q3Map2 stage without a switch of its own, and BSPC stands between
// pushd and popd.
const char* const WindowsExampleBatch =
    "echo Building arena1\r\n"
    "\"C:\\Tools\\q3map2\\q3map2.exe\" -fs_basepath \"C:\\Games\\Quake III Arena\" -fs_game \"baseq3\" -opt1 "
    "-connect 127.0.0.1:468 \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.map\"\r\n"
    "Pause\r\n"
    "\"C:\\Tools\\q3map2\\q3map2.exe\" -fs_basepath \"C:\\Games\\Quake III Arena\" -fs_game \"baseq3\" -vis -opt2 "
    "-connect 127.0.0.1:468 \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.map\"\r\n"
    "\"C:\\Tools\\q3map2\\q3map2.exe\" -fs_basepath \"C:\\Games\\Quake III Arena\" -fs_game \"baseq3\" -light -opt3 "
    "-opt6 2 -connect 127.0.0.1:468 \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.map\"\r\n"
    "copy \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.bsp\" \"C:\\Backup\\\"\r\n"
    "Pause\r\n"
    "pushd \"C:\\Games\\Quake III Arena\\baseq3\\maps\"\r\n"
    "\"C:\\Tools\\bspc\\bspc.exe\" -bsp2aas \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.bsp\" -opt4\r\n"
    "popd\r\n"
    "Pause\r\n"
    "\"C:\\Games\\Quake III Arena\\quake3.exe\" +set fs_basepath \"C:\\Games\\Quake III Arena\" +set fs_game "
    "baseq3 +devmap \"arena1\"\r\n";

// Only the paths and custom lines differ from the Windows example; modes, options, pauses and the
// log port are carried over. The custom lines have to be parsed anew, because %d was already
// replaced with the Windows folder.
BatchInput LinuxExample()
{
    BatchInput in = WindowsExample();
    in.separator = '/';
    in.entry = "baseq3/maps/arena1.map";
    in.q3map2 = "/opt/q3map2/q3map2";
    in.gameExe = "/home/mapper/Quake III Arena/quake3.x86_64";
    in.gameDir = "/home/mapper/Quake III Arena";
    in.bspcExe = "/opt/bspc/bspc";
    in.customLines = ParseCustomBatch(
        Lines("PREBSP\n{\necho Building %n\n}\nPOSTLIGHT\n{\ncp \"%d%n.bsp\" \"/home/mapper/backup/\"\n}\n"), "arena1",
        "/home/mapper/Quake III Arena/baseq3/maps/");
    return in;
}

// The lines end in CRLF with Linux paths as well.
const char* const LinuxExampleBatch =
    "echo Building arena1\r\n"
    "\"/opt/q3map2/q3map2\" -fs_basepath \"/home/mapper/Quake III Arena\" -fs_game \"baseq3\" -opt1 "
    "-connect 127.0.0.1:468 \"/home/mapper/Quake III Arena/baseq3/maps/arena1.map\"\r\n"
    "Pause\r\n"
    "\"/opt/q3map2/q3map2\" -fs_basepath \"/home/mapper/Quake III Arena\" -fs_game \"baseq3\" -vis -opt2 "
    "-connect 127.0.0.1:468 \"/home/mapper/Quake III Arena/baseq3/maps/arena1.map\"\r\n"
    "\"/opt/q3map2/q3map2\" -fs_basepath \"/home/mapper/Quake III Arena\" -fs_game \"baseq3\" -light -opt3 "
    "-opt6 2 -connect 127.0.0.1:468 \"/home/mapper/Quake III Arena/baseq3/maps/arena1.map\"\r\n"
    "cp \"/home/mapper/Quake III Arena/baseq3/maps/arena1.bsp\" \"/home/mapper/backup/\"\r\n"
    "Pause\r\n"
    "pushd \"/home/mapper/Quake III Arena/baseq3/maps\"\r\n"
    "\"/opt/bspc/bspc\" -bsp2aas \"/home/mapper/Quake III Arena/baseq3/maps/arena1.bsp\" -opt4\r\n"
    "popd\r\n"
    "Pause\r\n"
    "\"/home/mapper/Quake III Arena/quake3.x86_64\" +set fs_basepath \"/home/mapper/Quake III Arena\" "
    "+set fs_game baseq3 +devmap \"arena1\"\r\n";

// Uses EXPECT because ASSERT can't be used in a function that returns a value. The text returned
// on failure equals no expected batch text, so the caller's comparison fails too.
std::string Make(const BatchInput& in)
{
    Result<std::string> text = MakeBatch(in);
    EXPECT_TRUE(text.ok()) << text.error().description;
    return text.ok() ? *text : std::string("<failed>");
}

TEST(MakeBatch, WorkedExampleWithWindowsPathsByteForByte)
{
    EXPECT_EQ(Make(WindowsExample()), WindowsExampleBatch);
}

TEST(MakeBatch, WorkedExampleWithLinuxPathsByteForByte)
{
    EXPECT_EQ(Make(LinuxExample()), LinuxExampleBatch);
}

TEST(MakeBatch, ThreadsShareGoesOnEveryStageThatTakesIt)
{
    // LIGHT in Custom mode already asks for threads of its own: replaced.
    BatchInput in = LinuxExample();
    // Index 2 is LIGHT. The expected line has "-fast -threads 3": the old switch goes together
    // with its number, and the share is put at the end of the options.
    in.commandTexts[2] = " -threads 8 -fast";
    in.threads = 3;
    std::string expected = LinuxExampleBatch;
    // Replaces the first match only, so each searched text includes enough of its surroundings to
    // fit a single stage's line. The ASSERT leaves just the lambda, not the test.
    auto replace = [&expected](const std::string& from, const std::string& to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("-opt1 -connect", "-opt1 -threads 3 -connect");
    replace("-vis -opt2 -connect", "-vis -opt2 -threads 3 -connect");
    replace("-light -opt3 -opt6 2 -connect", "-light -fast -threads 3 -connect");
    replace("arena1.bsp\" -opt4", "arena1.bsp\" -opt4 -threads 3");
    EXPECT_EQ(Make(in), expected);
    // Zero means no share. LIGHT's text has to be put back as well, because its own "-threads 8"
    // would now stay in the line.
    in.threads = 0;
    in.commandTexts[2] = LinuxExample().commandTexts[2];
    EXPECT_EQ(Make(in), LinuxExampleBatch) << "without a share the lines stay as chosen";
}

// The folder must already end in its separator, as the name is simply put behind it.
TEST(MakeBatch, BatchPathIsAppFolderMapNameAndBat)
{
    EXPECT_EQ(BatchPath("C:\\Tools\\MapBuild\\", "arena1"), "C:\\Tools\\MapBuild\\arena1.bat");
    EXPECT_EQ(BatchPath("/opt/orvane/", "arena1"), "/opt/orvane/arena1.bat");
}

// The kind of build outweighs the modes: BSP, VIS and LIGHT are still switched on in the input,
// yet their lines, custom lines and pauses are all left out. The entry here is a .bsp file and
// gives the same BSPC line as the map would.
TEST(MakeBatch, BspcOnlyBuildWritesTheBspcPartAndTheLaunchLineOnly)
{
    BatchInput in = WindowsExample();
    in.entry = "baseq3\\maps\\arena1.bsp";
    in.kind = BuildKind::BspcOnly;
    in.pauseAfter[static_cast<size_t>(Stage::Bspc)] = false;
    EXPECT_EQ(Make(in), "pushd \"C:\\Games\\Quake III Arena\\baseq3\\maps\"\r\n"
                        "\"C:\\Tools\\bspc\\bspc.exe\" -bsp2aas \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.bsp\" "
                        "-opt4\r\n"
                        "popd\r\n"
                        "\"C:\\Games\\Quake III Arena\\quake3.exe\" +set fs_basepath \"C:\\Games\\Quake III Arena\" "
                        "+set fs_game baseq3 +devmap \"arena1\"\r\n");
}

// BSPC writes its bspc.log into the folder it runs in: the batch file takes
// it to the map's folder and back, as the command interpreter does it.
TEST(MakeBatch, BspcRunsInTheMapsFolder)
{
    struct Case {
        const char* entry;
        const char* pushd;
    };
    const Case cases[] = {
        {"baseq3\\maps\\arena1.map", "pushd \"C:\\Games\\Quake III Arena\\baseq3\\maps\""},
        {"D:\\work\\arena1.map", "pushd \"D:\\work\""},
        {"D:\\arena1.map", "pushd \"D:\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        BatchInput in = WindowsExample();
        in.entry = c.entry;
        const std::vector<std::string> lines = Lines(Make(in));
        const auto bspc = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.find("bspc.exe") != std::string::npos; });
        // The lines before and after the BSPC line are read below, so both must exist.
        ASSERT_TRUE(bspc != lines.end() && bspc != lines.begin() && bspc + 1 != lines.end());
        EXPECT_EQ(*(bspc - 1), c.pushd);
        EXPECT_EQ(*(bspc + 1), "popd");
    }
}

// The whole part goes, with pushd, popd and the pause, whatever the stage's mode says.
TEST(MakeBatch, BspcIsLeftOutWhileItsFrameIsDisabled)
{
    const std::string bspcPart = "pushd \"/home/mapper/Quake III Arena/baseq3/maps\"\r\n"
                                 "\"/opt/bspc/bspc\" -bsp2aas \"/home/mapper/Quake III Arena/baseq3/maps/arena1.bsp\" "
                                 "-opt4\r\npopd\r\nPause\r\n";
    std::string expected = LinuxExampleBatch;
    expected.erase(expected.find(bspcPart), bspcPart.size());
    for (StageMode mode : {StageMode::Normal, StageMode::Custom}) {
        BatchInput in = LinuxExample();
        in.bspcAvailable = false;
        in.modes[static_cast<size_t>(Stage::Bspc)] = mode;
        // Slot 6 is the one before BSPC; filling it shows that its custom lines are dropped
        // together with the stage.
        in.customLines[6] = "echo before bspc";
        EXPECT_EQ(Make(in), expected);
    }
}

// The example still has pauses and custom lines set, and none of them may be written without their
// stage. The result is an empty text, not a failure.
TEST(MakeBatch, AllStagesNoneAndNoPlayGiveAnEmptyFile)
{
    BatchInput in = LinuxExample();
    in.modes = {StageMode::None, StageMode::None, StageMode::None, StageMode::None};
    in.playAfterBuild = false;
    EXPECT_EQ(Make(in), "");
}

// Just VIS runs, so of the eight slots 2 and 3 are written, and of the four pauses the second.
TEST(MakeBatch, StageNoneWritesNeitherItsCustomLinesNorItsPause)
{
    BatchInput in = LinuxExample();
    in.modes = {StageMode::None, StageMode::Normal, StageMode::None, StageMode::None};
    in.pauseAfter = {true, true, true, true};
    in.playAfterBuild = false;
    in.customLines = {"pre bsp", "post bsp", "pre vis", "post vis", "pre light", "post light", "pre bspc", "post bspc"};
    EXPECT_EQ(Make(in), "pre vis\r\n"
                        "\"/opt/q3map2/q3map2\" -fs_basepath \"/home/mapper/Quake III Arena\" -fs_game \"baseq3\" "
                        "-vis -opt2 -connect 127.0.0.1:468 \"/home/mapper/Quake III Arena/baseq3/maps/arena1.map\"\r\n"
                        "post vis\r\n"
                        "Pause\r\n");
}

TEST(MakeBatch, MultiLineSlotIsWrittenAsOnePiece)
{
    BatchInput in = LinuxExample();
    in.modes = {StageMode::None, StageMode::None, StageMode::None, StageMode::Normal};
    in.pauseAfter = {false, false, false, false};
    in.playAfterBuild = false;
    // The line break and the empty line inside the slot go through unchanged, and a single CRLF is
    // added behind the whole. The slot is also written ahead of pushd, so its commands run before
    // the change to the map's folder.
    in.customLines[6] = "echo one\r\n\r\necho two";
    EXPECT_EQ(Make(in), "echo one\r\n\r\necho two\r\n"
                        "pushd \"/home/mapper/Quake III Arena/baseq3/maps\"\r\n"
                        "\"/opt/bspc/bspc\" -bsp2aas \"/home/mapper/Quake III Arena/baseq3/maps/arena1.bsp\" -opt4\r\n"
                        "popd\r\n");
}

// The name cut at the first dot, "dm", is used for +devmap only. The paths keep the full file
// name, and for BSPC just the last extension changes: dm.test.map becomes dm.test.bsp.
TEST(MakeBatch, SeveralDotsCutTheMapNameAtTheFirstAndKeepThePath)
{
    BatchInput in = LinuxExample();
    in.entry = "baseq3/maps/dm.test.map";
    in.useLogging = false;
    in.customLines = {};
    in.pauseAfter = {false, false, false, false};
    in.modes = {StageMode::Normal, StageMode::None, StageMode::None, StageMode::Normal};
    EXPECT_EQ(Make(in), "\"/opt/q3map2/q3map2\" -fs_basepath \"/home/mapper/Quake III Arena\" -fs_game \"baseq3\" "
                        "-opt1 \"/home/mapper/Quake III Arena/baseq3/maps/dm.test.map\"\r\n"
                        "pushd \"/home/mapper/Quake III Arena/baseq3/maps\"\r\n"
                        "\"/opt/bspc/bspc\" -bsp2aas \"/home/mapper/Quake III Arena/baseq3/maps/dm.test.bsp\" -opt4\r\n"
                        "popd\r\n"
                        "\"/home/mapper/Quake III Arena/quake3.x86_64\" +set fs_basepath \"/home/mapper/Quake III "
                        "Arena\" +set fs_game baseq3 +devmap \"dm\"\r\n");
    EXPECT_EQ(*MapName(in.entry, '/'), "dm");
}

// The search moves on by one character after each hit, so overlapping matches would be counted
// too: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

TEST(MakeBatch, ConnectOnlyWithAPortAndLoggingChecked)
{
    struct Case {
        bool useLogging;
        int port;
        bool connect;
    };
    // Port 0 counts as no listener, so -connect needs both a port and the logging switch. The
    // first count also ties it to its place right before the map path; the second makes sure it
    // appears nowhere else.
    for (Case c : {Case{true, 468, true}, Case{false, 468, false}, Case{true, 0, false}, Case{false, 0, false}}) {
        BatchInput in = LinuxExample();
        in.useLogging = c.useLogging;
        in.logPort = c.port;
        std::string text = Make(in);
        // The three Q3Map2 lines, never the BSPC line.
        EXPECT_EQ(Count(text, "-connect 127.0.0.1:468 \"/home"), c.connect ? 3u : 0u) << c.useLogging << c.port;
        EXPECT_EQ(Count(text, "-connect"), c.connect ? 3u : 0u);
    }
}

// Runs one stage at a time to show where its options go. In Custom mode an empty text means no
// options and doesn't fall back to the Normal command: VIS with "-fast" as Normal command and an
// empty saved text gives a bare -vis. An empty part leaves no doubled blank behind.
TEST(MakeBatch, StageLinesByModeAndCommandText)
{
    struct Case {
        const char* name;
        Stage stage;
        StageMode mode;
        std::string normal;
        std::string commandText;
        std::string expected; // the stage's line
    };
    const std::string left = "\"/q/q3map2\" -fs_basepath \"/g\" -fs_game \"baseq3\"";
    const std::string map = "\"/g/baseq3/maps/m.map\"";
    const Case cases[] = {
        {"BspNormal", Stage::Bsp, StageMode::Normal, "-meta", "", left + " -meta " + map},
        {"BspNormalEmpty", Stage::Bsp, StageMode::Normal, "", "", left + " " + map},
        {"BspCustom", Stage::Bsp, StageMode::Custom, "-meta", " -meta -v", left + " -meta -v " + map},
        {"VisNormalEmpty", Stage::Vis, StageMode::Normal, "", "", left + " -vis " + map},
        {"VisCustomEmptyEqualsNormalEmpty", Stage::Vis, StageMode::Custom, "-fast", "", left + " -vis " + map},
        {"LightCustom", Stage::Light, StageMode::Custom, "-fast", " -fast -bounce 8", left + " -light -fast -bounce 8 " + map},
        {"LightNormal", Stage::Light, StageMode::Normal, "-fast -filter", "", left + " -light -fast -filter " + map},
        {"BspcNormal", Stage::Bspc, StageMode::Normal, "-forcesidesvisible", "",
         "\"/b/bspc\" -bsp2aas \"/g/baseq3/maps/m.bsp\" -forcesidesvisible"},
        {"BspcNormalEmpty", Stage::Bspc, StageMode::Normal, "", "", "\"/b/bspc\" -bsp2aas \"/g/baseq3/maps/m.bsp\""},
        {"BspcCustom", Stage::Bspc, StageMode::Custom, "-x", " -optimize -threads 2",
         "\"/b/bspc\" -bsp2aas \"/g/baseq3/maps/m.bsp\" -optimize -threads 2"},
        {"BspcCustomEmpty", Stage::Bspc, StageMode::Custom, "-x", "", "\"/b/bspc\" -bsp2aas \"/g/baseq3/maps/m.bsp\""},
    };
    for (const Case& c : cases) {
        // Starting from an empty BatchInput, the stages not set here keep their default mode,
        // which writes nothing, and no game is started, so the text holds this stage alone.
        BatchInput in;
        in.separator = '/';
        in.entry = "baseq3/maps/m.map";
        in.q3map2 = "/q/q3map2";
        in.gameDir = "/g";
        in.bspcExe = "/b/bspc";
        in.bspcAvailable = true;
        size_t i = static_cast<size_t>(c.stage);
        in.modes[i] = c.mode;
        in.normalCommands[i] = c.normal;
        in.commandTexts[i] = c.commandText;
        // BSPC runs in the map's folder.
        const std::string expected =
            c.stage == Stage::Bspc ? "pushd \"/g/baseq3/maps\"\r\n" + c.expected + "\r\npopd" : c.expected;
        EXPECT_EQ(Make(in), expected + "\r\n") << c.name;
    }
}

// The -game switch comes right after -fs_game on the three Q3Map2 lines. BSPC doesn't get it,
// which the second check shows by searching from the BSPC program onwards.
TEST(MakeBatch, CompGameFollowsTheModFolder)
{
    BatchInput in = WindowsExample();
    in.compGame = "wolf";
    std::string text = Make(in);
    EXPECT_EQ(Count(text, "-fs_game \"baseq3\" -game \"wolf\" "), 3u);
    EXPECT_EQ(text.find("-game \"wolf\"", text.find("bspc.exe")), std::string::npos);
}

// The base game goes to every Q3Map2 line, after the mod, when it isn't the
// compiler's own default; BSPC doesn't know the switch.
TEST(MakeBatch, BaseGameOtherThanBaseq3GoesToEveryCompilerLine)
{
    // An expected text that ends in "-" shows that the next switch follows directly, with no -game
    // in between. The base game comes before -game when both are set, and a name with a blank
    // stays in its quotes.
    const struct {
        const char* baseGame;
        const char* compGame;
        const char* expected; // on each of the three Q3Map2 lines; nullptr: no -fs_basegame
    } cases[] = {
        {"baseq3", "", nullptr},
        {"", "", nullptr},
        {"baseoa", "", "-fs_game \"baseq3\" -fs_basegame \"baseoa\" -"},
        {"baseoa", "quake3", "-fs_game \"baseq3\" -fs_basegame \"baseoa\" -game \"quake3\" "},
        {"My Base", "", "-fs_game \"baseq3\" -fs_basegame \"My Base\" -"},
    };
    for (const auto& c : cases) {
        BatchInput in = WindowsExample();
        in.baseGame = c.baseGame;
        in.compGame = c.compGame;
        const std::string text = Make(in);
        // "baseq3" and an empty setting have to leave the batch text exactly as it is without a
        // base game.
        if (!c.expected) {
            EXPECT_EQ(text, WindowsExampleBatch) << c.baseGame;
            continue;
        }
        EXPECT_EQ(Count(text, c.expected), 3u) << c.baseGame << "\n" << text;
        EXPECT_EQ(text.find("-fs_basegame", text.find("bspc.exe")), std::string::npos) << text;
    }
}

// -fs_basepath repeats the setting as it was written, with its backslash, while the map path is
// joined without adding a second one.
TEST(MakeBatch, GameDirEndingInASeparatorIsNotDoubledInTheMapPath)
{
    BatchInput in = WindowsExample();
    in.gameDir = "C:\\Games\\Quake III Arena\\";
    in.modes = {StageMode::Normal, StageMode::None, StageMode::None, StageMode::None};
    in.useLogging = false;
    in.playAfterBuild = false;
    in.customLines = {};
    // Empty braces set all four pauses to false.
    in.pauseAfter = {};
    EXPECT_EQ(Make(in), "\"C:\\Tools\\q3map2\\q3map2.exe\" -fs_basepath \"C:\\Games\\Quake III Arena\\\" -fs_game "
                        "\"baseq3\" -opt1 \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.map\"\r\n");
}

// Unset programs and folders become empty quoted pairs. The map path still gets its separator
// after the empty game folder and so reads "/baseq3/maps/m.map".
TEST(MakeBatch, EmptySettingsStillGiveABatchFile)
{
    BatchInput in;
    in.separator = '/';
    in.entry = "baseq3/maps/m.map";
    in.modes = {StageMode::Normal, StageMode::None, StageMode::None, StageMode::None};
    EXPECT_EQ(Make(in), "\"\" -fs_basepath \"\" -fs_game \"baseq3\" \"/baseq3/maps/m.map\"\r\n");
}

TEST(MakeBatch, PlayUsesTheGameNormalCommandWhenGameCmdWasSavedEmpty)
{
    BatchInput in = LinuxExample();
    in.modes = {StageMode::None, StageMode::None, StageMode::None, StageMode::None};
    // An empty string counts as saved empty, which brings in the GAME block's "+set example 1";
    // the untouched default in the other tests doesn't.
    in.gameCmd = "";
    EXPECT_EQ(Make(in), "\"/home/mapper/Quake III Arena/quake3.x86_64\" +set fs_basepath \"/home/mapper/Quake III "
                        "Arena\" +set example 1 +set fs_game baseq3 +devmap \"arena1\"\r\n");
}

// Each refusal has to name its own reason, as the description is what tells the user which part of
// the entry is wrong. A double quote is refused because it would close the quoted map path and
// turn the rest of the name into words of their own.
TEST(MakeBatch, EntriesThatCantBeUsedFail)
{
    struct Case {
        const char* entry;
        const char* says;
    };
    const Case cases[] = {
        {"baseq3/maps/arena1", "no dot"},
        {"arena1.map", "no folder part"},
        {"baseq3/maps/are\"na1.map", "double-quote"},
        {"baseq3/maps/x\" & rm -rf ~ & \".map", "double-quote"},
        {"baseq3/maps/arena1\n.map", "line feed"},
        {"base\rq3/maps/arena1.map", "carriage return"},
    };
    for (const Case& c : cases) {
        BatchInput in = LinuxExample();
        in.entry = c.entry;
        Result<std::string> text = MakeBatch(in);
        ASSERT_FALSE(text.ok()) << c.entry;
        EXPECT_EQ(text.error().number, EINVAL);
        EXPECT_NE(text.error().description.find(c.says), std::string::npos) << text.error().description;
    }
}

// Every stored value that goes into a line of the batch file: one that would
// open or close a quoted run of its line (or end the line) is refused with
// the setting it came from; the others arrive as the runner splits the line,
// each path whole. A value this build doesn't write can't fail it.
TEST(MakeBatch, NoStoredValueChangesTheQuotingOfItsLine)
{
    // A case changes the Linux example through a function pointer, which lambdas without captures
    // convert to. The refused text is a part of the description that names the setting at fault.
    struct Case {
        const char* name;
        void (*apply)(BatchInput&);
        const char* refused; // what the failure names; null when the batch file is made
    };
    // LIGHT is already Custom in the example, so its case needs only the text. The other stages
    // must be switched to Custom first, because a saved text is looked at only in that mode.
    const Case cases[] = {
        {"LIGHTCmd unclosed", [](BatchInput& in) { in.commandTexts[2] = " \" -fast"; }, "the setting LIGHTCmd"},
        {"BSPCmd closing a quote it didn't open",
         [](BatchInput& in) {
             in.modes[0] = StageMode::Custom;
             in.commandTexts[0] = " -meta -v\"";
         },
         "the setting BSPCmd"},
        {"VISCmd with a line break",
         [](BatchInput& in) {
             // The quotes are in order here; it is the line break that would make "del *.bsp" a
             // line of its own.
             in.modes[1] = StageMode::Custom;
             in.commandTexts[1] = " -fast\r\ndel *.bsp";
         },
         "the setting VISCmd"},
        {"BSPCCmd unclosed",
         [](BatchInput& in) {
             in.modes[3] = StageMode::Custom;
             in.commandTexts[3] = " -output \"/tmp/aas";
         },
         "the setting BSPCCmd"},
        {"normal command unclosed",
         [](BatchInput& in) {
             // LIGHT goes back to Normal, as in Custom mode its Normal command wouldn't be used
             // and the case would pass unrefused.
             in.modes[2] = StageMode::Normal;
             in.normalCommands[2] = "-fast \"";
         },
         "LIGHT block's NormalCmd in orvane.bdf"},
        {"GAMECmd unclosed", [](BatchInput& in) { in.gameCmd = " +set sv_hostname \"my server"; },
         "the setting GAMECmd"},
        {"GAME normal command unclosed",
         [](BatchInput& in) {
             // The GAME block's command is used only when the saved one is empty, so that has to
             // be set as well.
             in.gameCmd = "";
             in.gameNormalCommand = "+set sv_hostname \"x";
         },
         "GAME block's NormalCmd"},
        {"Q3Map2", [](BatchInput& in) { in.q3map2 = "/opt/q\"3/q3map2"; }, "The Q3Map2 setting"},
        {"GameDir", [](BatchInput& in) { in.gameDir = "/home/\"mapper"; }, "The GameDir setting"},
        {"GameDir with a line feed", [](BatchInput& in) { in.gameDir = "/home/mapper\n"; }, "The GameDir setting"},
        {"CompGame", [](BatchInput& in) { in.compGame = "wolf\""; }, "The CompGame setting"},
        {"BaseGame", [](BatchInput& in) { in.baseGame = "base\"oa"; }, "The BaseGame setting"},
        {"BSPCExe", [](BatchInput& in) { in.bspcExe = "/opt/b\"spc"; }, "The BSPCExe setting"},
        {"GameExe", [](BatchInput& in) { in.gameExe = "/games/q\"3"; }, "The GameExe setting"},

        {"LIGHT not run",
         [](BatchInput& in) {
             // From here on the batch file is made. In the first three of these cases the broken
             // value belongs to a part that isn't written, so it must not stop the build.
             in.modes[2] = StageMode::None;
             in.commandTexts[2] = " \" -fast";
         },
         nullptr},
        {"BSPC frame disabled",
         [](BatchInput& in) {
             in.bspcAvailable = false;
             in.bspcExe = "/opt/b\"spc";
         },
         nullptr},
        {"no game started",
         [](BatchInput& in) {
             // Without a game start neither the program nor its options go into the file, so both
             // may hold an unpaired quote.
             in.playAfterBuild = false;
             in.gameExe = "/games/q\"3";
             in.gameCmd = " +set a \"";
         },
         nullptr},
        {"quotes that pair up", [](BatchInput& in) { in.commandTexts[2] = " -lightmapdir \"lm dir\" -fast"; }, nullptr},
        {"names with spaces, &, ', $(id) and %f",
         [](BatchInput& in) {
             // Blanks, &, $(id), quotes of the single kind and %f have to come out as plain text
             // of one word, which the comparisons with argv below check.
             in.q3map2 = "/opt/map tools/q3map2 $(id)";
             in.gameDir = "/home/mapper/Q3 & 'co' %f";
             in.bspcExe = "/opt/map tools/bspc & co";
             in.gameExe = "/home/mapper/Q3 & 'co' %f/quake3";
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchInput in = LinuxExample();
        // Without custom lines, whatever is left is a pause, a pushd or popd, a compiler or BSPC
        // line or the launch line, which is what the branches below rely on.
        in.customLines = {};
        c.apply(in);
        const Result<std::string> text = MakeBatch(in);
        if (c.refused) {
            ASSERT_FALSE(text.ok()) << *text;
            EXPECT_EQ(text.error().number, EINVAL);
            EXPECT_NE(text.error().description.find(c.refused), std::string::npos) << text.error().description;
            continue;
        }
        ASSERT_TRUE(text.ok()) << text.error().description;
        const std::string map = in.gameDir + "/baseq3/maps/arena1";
        for (const std::string& line : Lines(*text)) {
            if (line == "Pause" || line == "popd")
                continue;
            // The line is split into words, so a path broken by its blanks would show up as the
            // wrong word at a fixed place.
            const std::vector<std::string> argv = platform::SplitCommandLine(line);
            if (argv[0] == "pushd") {
                EXPECT_EQ(argv, (std::vector<std::string>{"pushd", in.gameDir + "/baseq3/maps"})) << line;
            } else if (argv[0] == in.q3map2) {
                // Words 1 to 4 are the two pairs that start each Q3Map2 line. The map path is
                // looked for at the end, since the number of options between differs from stage to
                // stage.
                EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 5),
                          (std::vector<std::string>{"-fs_basepath", in.gameDir, "-fs_game", "baseq3"}));
                EXPECT_EQ(argv.back(), map + ".map") << line;
            } else if (argv[0] == in.bspcExe) {
                // Word 1 is -bsp2aas, so the .bsp path is word 2.
                EXPECT_EQ(argv[2], map + ".bsp") << line;
            } else {
                // Any other line has to be the launch line: word 0 is the program, words 1 and 2
                // are +set fs_basepath, word 3 is the game folder and the last word is the map
                // name.
                EXPECT_EQ(argv[0], in.gameExe) << line;
                EXPECT_EQ(argv[3], in.gameDir) << line;
                EXPECT_EQ(argv.back(), "arena1") << line;
            }
        }
    }
    BatchInput paired = LinuxExample();
    paired.commandTexts[2] = " -lightmapdir \"lm dir\" -fast";
    const std::vector<std::string> light = platform::SplitCommandLine(Lines(Make(paired))[4]);
    EXPECT_EQ(std::vector<std::string>(light.begin() + 5, light.begin() + 9),
              (std::vector<std::string>{"-light", "-lightmapdir", "lm dir", "-fast"}));
}

// A second build of the same map replaces the file's text but adds no second record. The path
// comes back in double quotes, so it can go into a command line even with blanks in it, while the
// list holds it without them.
TEST(WriteBatch, WritesTheFileRecordsItOnceAndReturnsTheQuotedPath)
{
    testsupport::ScratchFolder folder;
    MadeBatchList list;
    const std::string path = BatchPath(folder.Slashed(), "arena1");
    Result<std::string> first = WriteBatch(path, "one\r\n", list);
    Result<std::string> second = WriteBatch(path, "two\r\n", list);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*first, "\"" + path + "\"");
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(testsupport::ReadFile(path), "two\r\n");
    EXPECT_EQ(list.Entries(), std::vector<std::string>{path});
}

// A build with all stages off gives an empty text, and a file has to be there all the same.
TEST(WriteBatch, AnEmptyTextGivesAZeroByteFile)
{
    testsupport::ScratchFolder folder;
    MadeBatchList list;
    const std::string path = BatchPath(folder.Slashed(), "m");
    ASSERT_TRUE(WriteBatch(path, "", list).ok());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// The missing folder isn't created; the write fails with ENOENT and the description includes the
// system's own message.
TEST(WriteBatch, AnUnwritableFolderFailsWithTheSystemsErrorAndRecordsNothing)
{
    testsupport::ScratchFolder folder;
    MadeBatchList list;
    const std::string path = BatchPath(folder.Slashed() + "missing/", "arena1");
    Result<std::string> written = WriteBatch(path, "x\r\n", list);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().number, ENOENT);
    const std::string& description = written.error().description;
#ifdef _WIN32
    // Windows' own words, which differ between its versions (and Wine's).
    EXPECT_TRUE(description.ends_with(": " + path)) << description;
    // The 2 stands for the colon and the blank before the path, so a longer description means that
    // there is some message in front of them.
    EXPECT_GT(description.size(), path.size() + 2) << description;
#else
    EXPECT_NE(description.find(std::strerror(ENOENT)), std::string::npos) << description;
#endif
    // A list without records gives one empty string, not an empty vector.
    EXPECT_EQ(list.Entries(), std::vector<std::string>{""});
}

// One entry with the values to be derived from it; gameDir is given with and without a closing
// separator to show that the joined path is the same either way.
struct EntryCase {
    const char* entry;
    char separator;
    const char* gameDir;
    const char* mapName;
    const char* modFolder;
    const char* mapPath;
    const char* mapFolder;
};

// The map name ends at the first dot, and the mod folder is the entry's first part in lower case.
// For full paths that part is "d:" or, with a leading slash, empty, and the game folder isn't
// used. Paths keep the entry's own letters, so BaseQ3 stays as written in the map path while the
// mod folder is "baseq3".
TEST(MapEntry, DerivedValuesWithBothSeparators)
{
    const EntryCase cases[] = {
        {"baseq3\\maps\\arena1.map", '\\', "C:\\Games\\Quake III Arena", "arena1", "baseq3",
         "C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.map", "C:\\Games\\Quake III Arena\\baseq3\\maps\\"},
        {"BaseQ3\\maps\\dm.test.bsp", '\\', "C:\\Q3\\", "dm", "baseq3", "C:\\Q3\\BaseQ3\\maps\\dm.test.bsp",
         "C:\\Q3\\BaseQ3\\maps\\"},
        {"D:\\Maps\\MyMod\\maps\\x.map", '\\', "C:\\Q3", "x", "d:", "D:\\Maps\\MyMod\\maps\\x.map",
         "D:\\Maps\\MyMod\\maps\\"},
        {"baseq3/maps/arena1.map", '/', "/home/u/q3", "arena1", "baseq3", "/home/u/q3/baseq3/maps/arena1.map",
         "/home/u/q3/baseq3/maps/"},
        {"MyMod/MAPS/a.b.c.map", '/', "/home/u/q3/", "a", "mymod", "/home/u/q3/MyMod/MAPS/a.b.c.map",
         "/home/u/q3/MyMod/MAPS/"},
        {"/srv/q3/baseq3/maps/x.map", '/', "/home/u/q3", "x", "", "/srv/q3/baseq3/maps/x.map", "/srv/q3/baseq3/maps/"},
    };
    for (const EntryCase& c : cases) {
        EXPECT_EQ(*MapName(c.entry, c.separator), c.mapName) << c.entry;
        EXPECT_EQ(*ModFolder(c.entry, c.separator), c.modFolder) << c.entry;
        EXPECT_EQ(MapPath(c.entry, c.gameDir, c.separator), c.mapPath) << c.entry;
        // MapFolder is given the full path that MapPath returns, not the entry, and keeps the
        // closing separator, so a file name can be put right behind it.
        EXPECT_EQ(MapFolder(MapPath(c.entry, c.gameDir, c.separator), c.separator), c.mapFolder) << c.entry;
    }
}

} // namespace
