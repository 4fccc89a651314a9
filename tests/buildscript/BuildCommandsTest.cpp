/*
 * Runs the build, view-batch and play commands against real files in temporary folders, and reads
 * the build settings back from a settings store set apart for the test. A fixture supplies a
 * context that builds; a test changes a few of its fields, calls the command, then compares the
 * returned result with what is on disk and what was recorded. Programs are started through a
 * callable the test hands in, so the command lines are collected and no tool or game runs.
 * Failures come back in two places, one for making the batch file and one for the rest of the
 * command, and many tests check which of the two is filled.
 */
#include "BuildCommands.h"

#include "Registry.h"
#include "TestSupport.h"
#ifdef _WIN32
#include "../registry/StoreScratch.h"
#endif

#include <gtest/gtest.h>

#include <cerrno>

using namespace build;
using namespace testsupport;

namespace {

// AppFolder and game folder in a temporary folder, the example definition
// files, and a starter that records instead of starting.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // VIS has an empty NormalCmd, so its line shows what a stage gets without switches: " -vis
        // " directly before the map path. Tests that need other definitions overwrite or remove
        // this file.
        WriteFile(m_app / "orvane.bdf", "BSP\r\n{\r\nNormalCmd(-meta)\r\n}\r\nVIS\r\n{\r\nNormalCmd()\r\n}\r\n"
                                        "LIGHT\r\n{\r\nNormalCmd(-fast)\r\n}\r\nBSPC\r\n{\r\n"
                                        "NormalCmd(-forcesidesvisible)\r\n}\r\nGAME\r\n{\r\n"
                                        "NormalCmd(+set sv_pure 0)\r\n}\r\n");
        // %n becomes the entry's file name without its extension and %d its full folder with a
        // closing slash, so the first batch line for arena1.map reads "echo Building arena1 in
        // <game folder>/baseq3/maps/".
        WriteFile(m_app / "custombat.bdf", "PREBSP\r\n{\r\necho Building %n in %d\r\n}\r\n");
        m_context.appFolder = m_app.Slashed();
        m_context.separator = '/';
        // The entry is relative to gameDir, and its first folder becomes the -fs_game value:
        // "baseq3/maps/arena1.map" gives -fs_game "baseq3" and the map path gameDir + "/" + entry.
        m_context.window.entry = "baseq3/maps/arena1.map";
        m_context.window.modes = {StageMode::Normal, StageMode::Normal, StageMode::Normal, StageMode::Normal};
        m_context.window.bspcAvailable = true;
        m_context.settings.q3map2 = "/tools/q3map2";
        m_context.settings.gameDir = m_game.Path().string();
        m_context.settings.gameExe = m_game.Path().string() + "/quake3";
        m_context.settings.bspcExe = "/tools/bspc";
        m_context.settings.logDir = m_app.Slashed() + "logs/";
        // %f stands for the entry's name without its extension and ".log" is added behind it, so
        // arena1.map logs to logs/build_arena1.log.
        m_context.settings.logFilename = "build_%f";
        // The log folder has to exist before a test writes an old log into it. It is also one of
        // the three things counted in AppFolder by the test of refused entries.
        std::filesystem::create_directories(m_app / "logs");
    }

    // The command line is recorded before success is decided, so a start that fails leaves an
    // entry in m_started too. The callable holds a pointer to the fixture and must not outlive the
    // test. The error number and text are fixed, so tests can check that they come back unchanged.
    ProgramStarter Recorder(bool succeed = true)
    {
        return [this, succeed](const std::string& commandLine) {
            m_started.push_back(commandLine);
            platform::StartResult result;
            result.ok = succeed;
            if (!succeed) {
                result.errorNumber = ENOENT;
                result.errorText = "No such file or directory: quake3";
            }
            return result;
        };
    }

    // The batch file lies in AppFolder and takes the entry's name without its extension, so
    // arena1.map and arena1.bsp share one arena1.bat.
    std::string Batch() const { return ReadFile(m_app / "arena1.bat"); }
    std::string BatchPath() const { return m_app.Slashed() + "arena1.bat"; }

    std::string Left() const
    {
        // The beginning that all Q3Map2 lines share. An expected line is put together as Left(),
        // then the stage's switches, then Map(); a change in the order of the parts shows up in
        // each test that compares whole lines.
        return "\"/tools/q3map2\" -fs_basepath \"" + m_game.Path().string() + "\" -fs_game \"baseq3\"";
    }
    std::string Map() const { return "\"" + m_game.Path().string() + "/baseq3/maps/arena1.map\""; }
    // BSPC runs in the map's folder.
    std::string Pushd() const { return "pushd \"" + m_game.Path().string() + "/baseq3/maps\"\r\n"; }

    TempFolder m_app;
    TempFolder m_game;
    CommandContext m_context;
    // While nothing is recorded, Entries() still gives one empty string, whereas Paths() is empty.
    // That is why "nothing recorded" is compared with {""} in some tests and with a size of 0 in
    // another.
    MadeBatchList m_list;
    // Command lines in the order they were handed to the starter. Tests that run several cases
    // clear it between them, or the counts would add up.
    std::vector<std::string> m_started;
};

// Nothing would be written into a log without a listener: the last one
// stays as it was.
TEST_F(Commands, BuildWithoutLoggingLeavesTheLogAloneWritesAndStartsTheBatch)
{
    // The old text is a marker: emptying or rewriting the log would show in the comparison after
    // the build.
    WriteFile(m_app / "logs" / "build_arena1.log", "old log");
    BuildCommandResult result = RunBuild(m_context, 0, m_list, Recorder());
    EXPECT_FALSE(result.makeBatchError);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.logPort, 0);
    EXPECT_FALSE(result.logFile);
    EXPECT_EQ(ReadFile(m_app / "logs" / "build_arena1.log"), "old log");
    // BSP, VIS and LIGHT take their switches before the map path, BSPC takes its switches after
    // the .bsp path. The GAME block of the definitions adds no line here, as the test doesn't ask
    // for play after the build.
    EXPECT_EQ(Batch(), "echo Building arena1 in " + m_game.Path().string() + "/baseq3/maps/\r\n" + Left() +
                           " -meta " + Map() + "\r\n" + Left() + " -vis " + Map() + "\r\n" + Left() +
                           " -light -fast " + Map() + "\r\n" + Pushd() + "\"/tools/bspc\" -bsp2aas \"" +
                           m_game.Path().string() + "/baseq3/maps/arena1.bsp\" -forcesidesvisible\r\npopd\r\n");
    // The path is put in quotes, so that a folder with spaces stays one argument, and the starter
    // must receive exactly the text the result reports.
    EXPECT_EQ(result.batchCommand, "\"" + BatchPath() + "\"");
    EXPECT_EQ(m_started, std::vector<std::string>{"\"" + BatchPath() + "\""});
    EXPECT_TRUE(result.playEnabled);
    EXPECT_EQ(m_list.Entries(), std::vector<std::string>{BatchPath()});
}

TEST_F(Commands, BuildWithAListenerPortPutsItIntoTheCompilerLinesAndStartsAFreshLog)
{
    m_context.window.useLogging = true;
    WriteFile(m_app / "logs" / "build_arena1.log", "old log");
    // With a real port the old log is emptied before the batch starts, so lines of the last build
    // can't be taken for lines of this one.
    BuildCommandResult result = RunBuild(m_context, 7525, m_list, Recorder());
    EXPECT_EQ(result.logPort, 7525);
    ASSERT_TRUE(result.logFile);
    EXPECT_EQ(result.logFile->path, m_app.Slashed() + "logs/build_arena1.log");
    EXPECT_EQ(result.logFile->name, "build_arena1.log");
    // There from the start, to be viewed while the build runs.
    EXPECT_TRUE(std::filesystem::is_regular_file(m_app / "logs" / "build_arena1.log"));
    EXPECT_EQ(ReadFile(m_app / "logs" / "build_arena1.log"), "");
    const std::string batch = Batch();
    EXPECT_NE(batch.find(" -vis -connect 127.0.0.1:7525 " + Map()), std::string::npos) << batch;
    // The search begins at the BSPC program's path, behind the Q3Map2 lines, which do carry
    // -connect; from there on the switch must not occur.
    EXPECT_EQ(batch.find("-connect", batch.find("/tools/bspc")), std::string::npos) << batch;
    EXPECT_TRUE(result.playEnabled);
}

TEST_F(Commands, BuildWhenNoPortWasFoundLeavesTheLogAloneAndBuildsWithoutConnect)
{
    m_context.window.useLogging = true;
    WriteFile(m_app / "logs" / "build_arena1.log", "old log");
    // A port of -1 stands for a search that found none. The result reports it as 0, the same as a
    // build without logging, and the build itself goes ahead.
    BuildCommandResult result = RunBuild(m_context, -1, m_list, Recorder());
    EXPECT_EQ(result.logPort, 0);
    EXPECT_FALSE(result.logFile);
    EXPECT_EQ(ReadFile(m_app / "logs" / "build_arena1.log"), "old log");
    EXPECT_EQ(Batch().find("-connect"), std::string::npos);
    EXPECT_EQ(m_started.size(), 1u);
    EXPECT_TRUE(result.playEnabled);
}

TEST_F(Commands, BuildOfABspEntryWritesOnlyTheBspcPart)
{
    m_context.window.entry = "baseq3/maps/arena1.bsp";
    // The entry and the kind are set together here and in the other .bsp cases. The remaining
    // stages stay at Normal and PREBSP still has its echo line, yet neither gets into the batch
    // file: the BSPC line with its pushd and popd is all there is.
    m_context.window.kind = BuildKindFromCaption("&BSPC");
    RunBuild(m_context, 0, m_list, Recorder());
    EXPECT_EQ(Batch(), Pushd() + "\"/tools/bspc\" -bsp2aas \"" + m_game.Path().string() +
                           "/baseq3/maps/arena1.bsp\" -forcesidesvisible\r\npopd\r\n");
}

// A build that would run nothing (no stage, no custom line) leaves the last
// build's log and batch file as they are and says why; the game line alone
// is no build. One that runs a stage, however few, builds.
TEST_F(Commands, BuildThatWouldRunNothingTouchesNothing)
{
    constexpr StageMode None = StageMode::None;
    constexpr StageMode Normal = StageMode::Normal;
    // One row per window state. The modes stand in the order BSP, VIS, LIGHT, BSPC, and the last
    // field is both the expected reason and the sign whether a build is expected.
    struct Case {
        const char* name;
        const char* entry;
        PerStage<StageMode> modes;
        bool bspcAvailable;
        bool play;
        std::string nothing; // empty: it builds
    };
    // The rows come in pairs that differ in little: a .bsp entry with BSPC at None is refused,
    // with BSPC at Normal it builds, and with BSPC at Normal but no program set it is refused with
    // another text. In the third row the PREBSP echo line from SetUp and the game line are both
    // there and still make no build.
    const Case cases[] = {
        {"a .bsp entry with BSPC at None", "baseq3/maps/arena1.bsp", {Normal, Normal, Normal, None}, true, false,
         "Nothing to build: every stage of arena1.bsp is None"},
        {"a .bsp entry without BSPC set", "baseq3/maps/arena1.bsp", {Normal, Normal, Normal, Normal}, false, false,
         "Nothing to build: BSPC is the only stage of arena1.bsp that is not None, and no BSPC is set in Directory "
         "Options"},
        {"a .map entry with every stage at None, Play after build on", "baseq3/maps/arena1.map",
         {None, None, None, None}, true, true, "Nothing to build: every stage of arena1.map is None"},
        {"a .map entry with only BSPC", "baseq3/maps/arena1.map", {None, None, None, Normal}, true, false, ""},
        {"a .bsp entry with BSPC", "baseq3/maps/arena1.bsp", {None, None, None, Normal}, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written anew for each row, since a row that builds replaces them and
        // would spoil the check of the row after it.
        WriteFile(m_app / "logs" / "build_arena1.log", "last build's log");
        WriteFile(m_app / "arena1.bat", "last build's batch file");
        m_started.clear();
        m_list.Clear();
        m_context.window.entry = c.entry;
        m_context.window.kind = BuildKindFromCaption(std::string(c.entry).ends_with(".bsp") ? "&BSPC" : "&Build");
        m_context.window.modes = c.modes;
        m_context.window.bspcAvailable = c.bspcAvailable;
        m_context.window.playAfterBuild = c.play;
        // The question is asked on its own first and must give the same answer as the build that
        // follows. value_or("") turns "no reason" into the empty text the table uses for a row
        // that builds.
        EXPECT_EQ(NothingToBuild(m_context).value_or(""), c.nothing);
        const BuildCommandResult result = RunBuild(m_context, 7525, m_list, Recorder());
        EXPECT_EQ(result.nothingToBuild.value_or(""), c.nothing);
        // Each check below is tied to this flag, so a row tests both ways: a refused build must
        // leave the log, batch file, list and starter alone, and one that goes ahead must change
        // them all. Having nothing to build is no error, so both error fields stay empty either
        // way.
        const bool builds = c.nothing.empty();
        EXPECT_FALSE(result.makeBatchError);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.playEnabled, builds);
        EXPECT_EQ(result.logFile.has_value(), builds);
        EXPECT_EQ(m_started.size(), builds ? 1u : 0u);
        EXPECT_EQ(ReadFile(m_app / "logs" / "build_arena1.log") == "last build's log", !builds);
        EXPECT_EQ(Batch() == "last build's batch file", !builds);
        EXPECT_EQ(m_list.Paths().size(), builds ? 1u : 0u);
    }
}

// A definition file that is a link to itself (Wine makes no links).
#ifndef _WIN32
TEST_F(Commands, FailingMakeBatchGivesBothFailuresAndStartsNothing)
{
    std::filesystem::remove(m_app / "orvane.bdf");
    // Opening a link that points to itself fails with ELOOP. A file that is simply missing would
    // not do here, as that counts as having no definitions and the batch file is still written.
    std::filesystem::create_symlink("orvane.bdf", m_app / "orvane.bdf");
    m_context.window.useLogging = true;
    BuildCommandResult result = RunBuild(m_context, 7525, m_list, Recorder());
    ASSERT_TRUE(result.makeBatchError);
    EXPECT_EQ(result.makeBatchError->number, ELOOP);
    // The command returns a second failure besides the first: ENOENT in error, while the starter
    // is never called and no arena1.bat exists. A caller that looks at one field alone misses half
    // of it.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->number, ENOENT);
    EXPECT_TRUE(result.logFile) << "the log file is prepared before the batch file";
    EXPECT_TRUE(m_started.empty());
    EXPECT_FALSE(result.playEnabled);
    EXPECT_FALSE(std::filesystem::exists(m_app / "arena1.bat"));
    EXPECT_EQ(m_list.Entries(), std::vector<std::string>{""});
}

#endif

TEST_F(Commands, FailingStartIsTheBuildCommandsFailure)
{
    // The batch file is made before the start is tried, so it stays on disk when the start fails.
    // The starter's number and text arrive in error unchanged, and play is not enabled.
    BuildCommandResult result = RunBuild(m_context, 0, m_list, Recorder(false));
    EXPECT_FALSE(result.makeBatchError);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->number, ENOENT);
    EXPECT_EQ(result.error->description, "No such file or directory: quake3");
    EXPECT_FALSE(result.playEnabled);
    EXPECT_TRUE(std::filesystem::exists(m_app / "arena1.bat"));
}

TEST_F(Commands, BuildOfAnEntryWithoutADotFailsAtTheLogFile)
{
    // The names of the log and batch files come from the entry's name up to its dot, and this
    // entry has none. As the log file is prepared first, the failure is in error and
    // makeBatchError stays empty.
    m_context.window.entry = "baseq3/maps/arena1";
    m_context.window.useLogging = true;
    BuildCommandResult result = RunBuild(m_context, 7525, m_list, Recorder());
    EXPECT_FALSE(result.makeBatchError);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->number, EINVAL);
    EXPECT_FALSE(result.logFile);
    EXPECT_TRUE(m_started.empty());
}

TEST_F(Commands, EntriesThatBreakQuotingAreRefusedWithoutTouchingAnything)
{
    // The quote would close the quoted map path early, and the "&" behind it would then be read by
    // the command shell as the start of another command. Build, view and play each have to refuse
    // such an entry on their own.
    m_context.window.entry = "baseq3/maps/arena1\" & x.map";
    WriteFile(m_app / "logs" / "build_arena1.log", "old log");
    BuildCommandResult build = RunBuild(m_context, 0, m_list, Recorder());
    ASSERT_TRUE(build.makeBatchError);
    EXPECT_EQ(build.makeBatchError->number, EINVAL);
    // Unlike the failure of an unreadable definition file, a refused entry gives the one error
    // alone, since the command ends before the log file is prepared.
    EXPECT_FALSE(build.error);
    EXPECT_FALSE(build.logFile);
    EXPECT_FALSE(build.playEnabled);

    ViewBatResult view = RunViewBat(m_context, m_list);
    EXPECT_TRUE(view.makeBatchError);
    EXPECT_TRUE(view.batchPath.empty());

    PlayResult play = RunPlay(m_context, Recorder());
    EXPECT_TRUE(play.error);

    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(ReadFile(m_app / "logs" / "build_arena1.log"), "old log");
    // The iterator doesn't go into subfolders, so the logs folder counts as one and the old log in
    // it needs the comparison above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_app.Path()), {}), 3) << "only the two .bdf files and logs";
    EXPECT_EQ(m_list.Entries(), std::vector<std::string>{""});
}

TEST_F(Commands, LogFileOfAnUnsetLogDirLiesInAppFolder)
{
    struct Case {
        std::string logDir;
        std::string logFilename;
        std::string path;
    };
    // An empty folder or a relative one is taken from AppFolder, a full path is used as it is.
    // Each %f is replaced, but %F is not: "%f-%F" gives "arena1-%F.log". An empty file name leaves
    // just ".log".
    const Case cases[] = {
        {"", "%f", m_app.Slashed() + "arena1.log"},
        {"", "", m_app.Slashed() + ".log"},
        {"logs/", "%f-%F", m_app.Slashed() + "logs/arena1-%F.log"},
        {"/var/log/maps/", "build_%f_%f", "/var/log/maps/build_arena1_arena1.log"},
    };
    for (const Case& c : cases) {
        m_context.settings.logDir = c.logDir;
        m_context.settings.logFilename = c.logFilename;
        Result<LogFileInfo> info = LogFileFor(m_context);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info->path, c.path);
        // The name is whatever follows the last slash of the path: for
        // "/var/log/maps/build_arena1_arena1.log" that is "build_arena1_arena1.log".
        EXPECT_EQ(info->name, c.path.substr(c.path.rfind('/') + 1));
    }
}

#ifdef _WIN32
// With the window's separator on Windows: a log folder on a drive is a full
// path whichever separator it is written with, and the log's name is what
// follows the last of either.
TEST_F(Commands, LogFolderOnADriveIsFullWithEitherSeparator)
{
    m_context.separator = '\\';
    m_context.window.entry = "baseq3\\maps\\arena1.map";
    // The separators of the setting are kept as written, even where they differ from the window's.
    // "logs/" has no drive, so it is put behind AppFolder.
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\logs\\", "D:\\logs\\build_arena1.log"},
        {"D:/logs/", "D:/logs/build_arena1.log"},
        {"logs/", m_app.Slashed() + "logs/build_arena1.log"},
    };
    for (const auto& [logDir, path] : cases) {
        SCOPED_TRACE(logDir);
        m_context.settings.logDir = logDir;
        Result<LogFileInfo> info = LogFileFor(m_context);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info->path, path);
        EXPECT_EQ(info->name, "build_arena1.log");
    }
}
#endif

TEST_F(Commands, ViewBatWritesWithTheConfiguredPortAndRecordsTheFile)
{
    m_context.window.useLogging = true;
    // Viewing has no listener to ask for a port, so the number is taken from this setting, which
    // is stored as text and has to be parsed.
    m_context.settings.port = "468";
    ViewBatResult result = RunViewBat(m_context, m_list);
    EXPECT_FALSE(result.makeBatchError);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.logPort, 468);
    EXPECT_EQ(result.batchPath, BatchPath());
    EXPECT_NE(Batch().find("-connect 127.0.0.1:468 " + Map()), std::string::npos);
    EXPECT_EQ(m_list.Entries(), std::vector<std::string>{BatchPath()});

    // The second view writes the same arena1.bat over again, now without -connect. The list must
    // still hold the path once: recording a file twice adds no second entry.
    m_context.window.useLogging = false;
    result = RunViewBat(m_context, m_list);
    EXPECT_EQ(result.logPort, 0);
    EXPECT_EQ(Batch().find("-connect"), std::string::npos);
    EXPECT_EQ(m_list.Entries(), std::vector<std::string>{BatchPath()});
}

TEST_F(Commands, ViewBatWithAPortThatIsNoNumberWritesNothing)
{
    m_context.window.useLogging = true;
    // The whole text has to be a number. A parser that stops at the first other character would
    // accept this as 74 and write a batch file with a port nobody chose.
    m_context.settings.port = "74x";
    ViewBatResult result = RunViewBat(m_context, m_list);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->number, EINVAL);
    EXPECT_TRUE(result.batchPath.empty());
    EXPECT_FALSE(std::filesystem::exists(m_app / "arena1.bat"));
}

TEST_F(Commands, MakeBatchFileWithoutDefinitionFilesStillWrites)
{
    // Missing definition files are no failure: the stages run without switches and there are no
    // custom lines. BSP has no action switch of its own, so its line goes straight from Left() to
    // the map path.
    std::filesystem::remove(m_app / "orvane.bdf");
    std::filesystem::remove(m_app / "custombat.bdf");
    Result<std::string> batch = MakeBatchFile(m_context, 0, m_list);
    ASSERT_TRUE(batch.ok()) << batch.error().description;
    EXPECT_EQ(Batch(), Left() + " " + Map() + "\r\n" + Left() + " -vis " + Map() + "\r\n" + Left() + " -light " +
                           Map() + "\r\n" + Pushd() + "\"/tools/bspc\" -bsp2aas \"" + m_game.Path().string() +
                           "/baseq3/maps/arena1.bsp\"\r\npopd\r\n");
}

TEST_F(Commands, MakeBatchFileIntoAMissingAppFolderFails)
{
    // Writing fails because the folder doesn't exist, and the folder is not created on the way. A
    // path enters the list only after its file was written, so the list stays empty.
    m_context.appFolder = m_app.Slashed() + "gone/";
    Result<std::string> batch = MakeBatchFile(m_context, 0, m_list);
    ASSERT_FALSE(batch.ok());
    EXPECT_EQ(batch.error().number, ENOENT);
    EXPECT_EQ(m_list.Entries(), std::vector<std::string>{""});
}

#ifndef _WIN32
TEST_F(Commands, PlayStartsTheLaunchLineAndReadsTheGameBlockOnlyForAnEmptyGameCmd)
{
    // Unreadable stage command file: it must not be read while GAMECmd is
    // missing or saved with switches.
    std::filesystem::remove(m_app / "orvane.bdf");
    std::filesystem::create_symlink("orvane.bdf", m_app / "orvane.bdf");
    const std::string prefix = "\"" + m_context.settings.gameExe + "\" +set fs_basepath \"" +
                               m_context.settings.gameDir + "\" ";
    PlayResult play = RunPlay(m_context, Recorder());
    EXPECT_FALSE(play.error);
    EXPECT_EQ(play.commandLine, prefix + "+set fs_game baseq3 +devmap \"arena1\"");

    // The saved switches begin with a space and the part before them ends with one, yet the
    // expected line has a single space between them. They go in front of fs_game and the map.
    m_context.settings.gameCmd = " +set developer 1";
    play = RunPlay(m_context, Recorder());
    EXPECT_EQ(play.commandLine, prefix + "+set developer 1 +set fs_game baseq3 +devmap \"arena1\"");

    // Only the empty text sends the command to the GAME block. ReadBuildSettings gives a single
    // space for a value never saved, which keeps the two cases apart.
    m_context.settings.gameCmd = "";
    play = RunPlay(m_context, Recorder());
    ASSERT_TRUE(play.error);
    EXPECT_EQ(play.error->number, ELOOP);
    EXPECT_TRUE(play.commandLine.empty());

    std::filesystem::remove(m_app / "orvane.bdf");
    // This file ends its lines with a bare line feed, unlike the one from SetUp, and has to be
    // read just the same.
    WriteFile(m_app / "orvane.bdf", "GAME\n{\nNormalCmd(+set sv_pure 0)\n}\n");
    play = RunPlay(m_context, Recorder());
    EXPECT_FALSE(play.error);
    EXPECT_EQ(play.commandLine, prefix + "+set sv_pure 0 +set fs_game baseq3 +devmap \"arena1\"");
    // Four runs, three starts: the one that failed to read the definitions never got to the
    // starter.
    EXPECT_EQ(m_started.size(), 3u);
}

#endif

TEST_F(Commands, PlayReportsAFailedStartAndStartsNothingForAnEntryWithoutFolder)
{
    PlayResult play = RunPlay(m_context, Recorder(false));
    ASSERT_TRUE(play.error);
    // The result's command line stays empty after a failed start, although the starter did receive
    // one.
    EXPECT_EQ(play.error->number, ENOENT);
    EXPECT_TRUE(play.commandLine.empty());

    // The failed start above was recorded too, so the list must be emptied before it can show that
    // the next run starts nothing.
    m_started.clear();
    // Without a folder in the entry there is no game to name for fs_game. That is treated as
    // nothing to do, not as an error.
    m_context.window.entry = "arena1.bsp";
    play = RunPlay(m_context, Recorder());
    EXPECT_FALSE(play.error);
    EXPECT_TRUE(play.commandLine.empty());
    EXPECT_TRUE(m_started.empty());
}

// A stage in Custom mode whose options were never saved runs with what its
// options dialog shows: its definitions' defaults, over which the saved
// states of "buildoptions.bdf" go, 8-bit texts byte for byte. A stored
// text, even an empty one, is used as it is, and Normal mode is untouched.
TEST_F(Commands, CustomStagesWithoutAStoredTextRunWithWhatTheirDialogShows)
{
    // The number after an option's switch says whether it is checked by default, and for ChkBtnTxt
    // the default text follows it. NormalCmd stays in some blocks to show that Custom mode passes
    // it over: LIGHT's -fast must come from its check button or not at all.
    WriteFile(m_app / "orvane.bdf",
              "BSP\r\n{\r\nNormalCmd(-meta)\r\nChkButton(Meta,-meta,1)\r\nChkButton(Patch meta,-patchmeta,0)\r\n}\r\n"
              "VIS\r\n{\r\nChkButton(Fast,-fast,1)\r\n}\r\n"
              "LIGHT\r\n{\r\nNormalCmd(-fast)\r\nChkBtnTxt(Lightmaps,-lightmapdir %t,0,,,Folder)\r\nNewColumn\r\n"
              "ChkButton(Shade,-shade %i,1)\r\nChkButton(Fast,-fast,1)\r\n}\r\n"
              "BSPC\r\n{\r\nChkButton(Sides,-forcesidesvisible,1)\r\nChkBtnTxt(Threads,-threads %t,0,2)\r\n}\r\n");
    // A state is found by stage and switch, with "txt" before the switch for its text. The padded
    // "BSP  :" still counts for BSP.
    WriteFile(m_app / "buildoptions.bdf", "LIGHT:-lightmapdir %t,1\r\nLIGHT:-fast,0\r\nLIGHT:txt-lightmapdir %t,caf\xE9\r\n"
                                          "BSP  :-patchmeta,1\r\n");
    m_context.window.modes = {StageMode::Custom, StageMode::Custom, StageMode::Custom, StageMode::Custom};
    // An empty stored text is a choice of no switches, different from no stored text. VIS
    // therefore runs bare although its Fast option is checked by default.
    m_context.settings.commandTexts[static_cast<size_t>(Stage::Vis)] = "";
    // The batch file with these options for BSP, LIGHT and BSPC; VIS runs bare.
    auto batch = [this](const std::string& bsp, const std::string& light, const std::string& bspc) {
        return "echo Building arena1 in " + m_game.Path().string() + "/baseq3/maps/\r\n" + Left() + bsp + " " +
               Map() + "\r\n" + Left() + " -vis " + Map() + "\r\n" + Left() + " -light" + light + " " + Map() +
               "\r\n" + Pushd() + "\"/tools/bspc\" -bsp2aas \"" + m_game.Path().string() +
               "/baseq3/maps/arena1.bsp\"" + bspc + "\r\npopd\r\n";
    };
    // BSP keeps -meta by default and gains -patchmeta from the saved state. LIGHT gets its folder
    // from the saved text and loses -fast to the saved 0, while Shade has no saved state and stays
    // on, its %i written as 1.
    ASSERT_TRUE(MakeBatchFile(m_context, 0, m_list));
    EXPECT_EQ(Batch(), batch(" -meta -patchmeta", " -lightmapdir caf\xE9 -shade 1", " -forcesidesvisible"));

    // Without "buildoptions.bdf" the definitions' defaults alone count.
    std::filesystem::remove(m_app / "buildoptions.bdf");
    // The VIS block has no NormalCmd, so Normal mode gives the same bare line and the helper above
    // still fits.
    m_context.window.modes[static_cast<size_t>(Stage::Vis)] = StageMode::Normal;
    m_context.settings.commandTexts[static_cast<size_t>(Stage::Bspc)] = " -optimize";
    ASSERT_TRUE(MakeBatchFile(m_context, 0, m_list));
    // Back at the defaults, -patchmeta and the lightmap folder are off and -fast is on again. BSPC
    // now has a stored text, which replaces its checked Sides option entirely.
    EXPECT_EQ(Batch(), batch(" -meta", " -shade 1 -fast", " -optimize"));
}

// The text of a saved state goes into the line for "%t": one with a double
// quote can't arrive whole, even where its quotes pair up, so the build is
// refused before anything is written or started, as long as the option is
// checked and its stage's line is written.
TEST_F(Commands, CustomStageNeverSavedWithAQuoteInASavedTextIsRefused)
{
    // The definition itself puts %t in quotes, so the saved text would give -lightmapdir "lm "x"
    // dir", where the inner quotes end and reopen the argument.
    WriteFile(m_app / "orvane.bdf", "LIGHT\r\n{\r\nChkButton(Fast,-fast,1)\r\n"
                                    "ChkBtnTxt(Lightmap folder,-lightmapdir \"%t\",0,,100)\r\n}\r\n");
    m_context.window.modes = {StageMode::None, StageMode::None, StageMode::Custom, StageMode::None};
    WriteFile(m_app / "buildoptions.bdf", "LIGHT:-lightmapdir \"%t\",1\r\nLIGHT:txt-lightmapdir \"%t\",lm \"x\" dir\r\n");
    const BuildCommandResult refused = RunBuild(m_context, 0, m_list, Recorder());
    ASSERT_TRUE(refused.makeBatchError);
    EXPECT_EQ(refused.makeBatchError->number, EINVAL);
    // The message has to name the file and the text, so that the user can find which saved option
    // to change.
    EXPECT_NE(refused.makeBatchError->description.find("buildoptions.bdf"), std::string::npos);
    EXPECT_NE(refused.makeBatchError->description.find("lm \"x\" dir"), std::string::npos);
    EXPECT_TRUE(m_started.empty());
    EXPECT_FALSE(std::filesystem::exists(BatchPath()));

    // A .bsp entry writes no LIGHT line.
    m_context.window.entry = "baseq3/maps/arena1.bsp";
    m_context.window.kind = BuildKind::BspcOnly;
    EXPECT_TRUE(MakeBatchFile(m_context, 0, m_list));
    m_context.window.entry = "baseq3/maps/arena1.map";
    m_context.window.kind = BuildKind::Full;
    // Unchecked, the text stays out of the line.
    WriteFile(m_app / "buildoptions.bdf", "LIGHT:-lightmapdir \"%t\",0\r\nLIGHT:txt-lightmapdir \"%t\",lm \"x\" dir\r\n");
    // With the folder option unchecked, the default of Fast still gives -fast, so the line is "
    // -light -fast " and then the map.
    ASSERT_TRUE(MakeBatchFile(m_context, 0, m_list));
    EXPECT_NE(Batch().find(" -light -fast " + Map()), std::string::npos) << Batch();
}

// A Custom stage's switches that give an option whose field takes a number
// some other text (saved by an older Orvane, by hand, or stored from a
// profile) stop the build with the option named, before anything is written
// or started; where the text stays out of the line nothing is said.
TEST_F(Commands, CustomStageGivingANumberOptionAWordIsRefused)
{
    // The default text makes the difference: Sample size has 16 and so takes numbers, while
    // Lightmap folder has an empty default and takes other text.
    WriteFile(m_app / "orvane.bdf", "LIGHT\r\n{\r\nChkButton(Fast,-fast,1)\r\n"
                                    "ChkBtnTxt(Sample size,-samplesize %t,0,16,30)\r\n"
                                    "ChkBtnTxt(Lightmap folder,-lightmapdir \"%t\",0,,100)\r\n}\r\n");
    m_context.window.modes = {StageMode::None, StageMode::None, StageMode::Custom, StageMode::None};
    struct Case {
        const char* name;
        std::optional<std::string> stored; // LIGHTCmd; none: never saved
        std::string saved;                 // buildoptions.bdf
        std::string message;               // the whole message; empty: the build goes ahead
        std::string inLine;                // then in the LIGHT line
    };
    const std::string savedWord = "LIGHT:-samplesize %t,1\r\nLIGHT:txt-samplesize %t,abc\r\n";
    // Numbers from 0 up pass, fractions such as 0.5 included, and -8 is refused. Two spaces after
    // -samplesize mean an empty field, which is let through. Words inside a quoted folder are part
    // of that folder and must not be taken for the option.
    const Case cases[] = {
        {"never saved, the saved text a word", std::nullopt, savedWord,
         "The LIGHT options saved in buildoptions.bdf give \"Sample size\" the text abc (-samplesize abc), but it "
         "takes a number of 0 or more, as its default 16 is. Give it a number in the LIGHT options dialog and save it "
         "(with a profile chosen, save over the profile too).",
         ""},
        {"stored switches", std::string(" -fast -samplesize abc"), "",
         "The LIGHT switches (LIGHTCmd) give \"Sample size\" the text abc (-samplesize abc), but it takes a number "
         "of 0 or more, as its default 16 is. Give it a number in the LIGHT options dialog and save it (with a "
         "profile chosen, save over the profile too).",
         ""},
        {"stored switches, below 0", std::string(" -samplesize -8"), "", "(-samplesize -8)", ""},
        {"never saved, the option clear", std::nullopt, "LIGHT:-samplesize %t,0\r\nLIGHT:txt-samplesize %t,abc\r\n",
         "", " -light -fast "},
        {"stored switches that leave the saved word out", std::string(" -fast"), savedWord, "", " -light -fast "},
        {"a number", std::string(" -samplesize 0.5"), "", "", " -light -samplesize 0.5 "},
        {"an empty field, as ever", std::string(" -samplesize  -fast"), "", "", " -light -samplesize  -fast "},
        {"the words in a folder", std::string(" -lightmapdir \"x -samplesize abc\""), "", "",
         " -light -lightmapdir \"x -samplesize abc\" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The batch file of an earlier row would make the check that none was written fail, so it
        // is removed each time, as are the recorded starts.
        std::filesystem::remove(BatchPath());
        m_started.clear();
        m_context.settings.commandTexts[static_cast<size_t>(Stage::Light)] = c.stored;
        WriteFile(m_app / "buildoptions.bdf", c.saved);
        const BuildCommandResult result = RunBuild(m_context, 0, m_list, Recorder());
        if (!c.message.empty()) {
            ASSERT_TRUE(result.makeBatchError);
            EXPECT_EQ(result.makeBatchError->number, EINVAL);
            // A message that begins with a bracket is just a part to be found in the description;
            // the others must match in full.
            if (c.message.front() == '(') {
                EXPECT_NE(result.makeBatchError->description.find(c.message), std::string::npos)
                    << result.makeBatchError->description;
            } else {
                EXPECT_EQ(result.makeBatchError->description, c.message);
            }
            EXPECT_TRUE(m_started.empty());
            EXPECT_FALSE(std::filesystem::exists(BatchPath()));
            continue;
        }
        // The text behind << is evaluated only when the check fails, which is when there is an
        // error to read the description from.
        EXPECT_FALSE(result.makeBatchError) << result.makeBatchError->description;
        // The expected switches end in a space and the map path is joined to them, so nothing else
        // can stand between the two.
        EXPECT_NE(Batch().find(c.inLine + Map()), std::string::npos) << Batch();
    }
    // Normal mode doesn't use the switches; a .bsp entry writes no LIGHT line.
    m_context.settings.commandTexts[static_cast<size_t>(Stage::Light)] = " -samplesize abc";
    m_context.window.modes[static_cast<size_t>(Stage::Light)] = StageMode::Normal;
    EXPECT_TRUE(MakeBatchFile(m_context, 0, m_list));
    m_context.window.modes[static_cast<size_t>(Stage::Light)] = StageMode::Custom;
    m_context.window.entry = "baseq3/maps/arena1.bsp";
    m_context.window.kind = BuildKind::BspcOnly;
    EXPECT_TRUE(MakeBatchFile(m_context, 0, m_list));
}

TEST(ReadBuildSettings, ReadsEachValueWithItsReadersDefault)
{
#ifdef _WIN32
    // Settings are kept in a store made for this test, and the product must be set before the
    // first read, so the settings of whoever runs the test are neither read nor changed.
    registrytest::StoreScratch scratch;
    registry::SetSettingsProduct(scratch.Product("Orvane"));
#else
    TempFolder config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
    registry::SetSettingsProduct("Orvane");
#endif
    BuildSettings defaults = ReadBuildSettings();
    // A value never saved has its own default here: a single space, not the empty text, which
    // RunPlay would take as the request to read the GAME block.
    EXPECT_EQ(defaults.gameCmd, " ");
    EXPECT_EQ(defaults.port, "0");
    EXPECT_EQ(defaults.q3map2, "");
    EXPECT_EQ(defaults.baseGame, "baseq3");
    EXPECT_EQ(defaults.logDir, "");
    // Stage switches never saved stay without a value, which a Custom stage needs in order to tell
    // them from switches saved as empty.
    EXPECT_EQ(defaults.commandTexts, PerStage<std::optional<std::string>>{});

    // Each name gets a value of its own, so two settings read the wrong way round would show.
    // GAMECmd is saved as empty on purpose: it has to come back empty and not as its default.
    const std::pair<const char*, const char*> values[] = {
        {"Q3Map2", "/q"}, {"GameDir", "/g"}, {"GameExe", "/g/q3"}, {"CompGame", "wolf"}, {"BaseGame", "baseoa"}, {"BSPCExe", "/b"},
        {"BSPCmd", " -a"}, {"VISCmd", " -b"}, {"LIGHTCmd", " -c"}, {"BSPCCmd", " -d"}, {"GAMECmd", ""},
        {"Port", "7525"}, {"LogDir", "/l/"}, {"LogFilename", "x_%f"},
    };
    for (const auto& [name, value] : values)
        registry::SaveSettingValue(name, value);
    BuildSettings s = ReadBuildSettings();
    EXPECT_EQ(s.q3map2, "/q");
    EXPECT_EQ(s.gameDir, "/g");
    EXPECT_EQ(s.gameExe, "/g/q3");
    EXPECT_EQ(s.compGame, "wolf");
    EXPECT_EQ(s.baseGame, "baseoa");
    EXPECT_EQ(s.bspcExe, "/b");
    EXPECT_EQ(s.commandTexts, (PerStage<std::optional<std::string>>{" -a", " -b", " -c", " -d"}));
    EXPECT_EQ(s.gameCmd, "");
    EXPECT_EQ(s.port, "7525");
    EXPECT_EQ(s.logDir, "/l/");
    EXPECT_EQ(s.logFilename, "x_%f");
}

} // namespace
