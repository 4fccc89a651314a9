#pragma once

#include "BatchPlan.h"
#include "BuildError.h"
#include "BuildTypes.h"
#include "GenerateExecLine.h"
#include "MadeBatchList.h"
#include "Process.h"

#include <functional>
#include <optional>
#include <string>

// The Build, View .Bat and Play commands without their window: the main
// window fills a CommandContext from its controls and the settings, calls
// one of the Run functions and shows what comes back.
namespace build {

struct BuildPlan;
struct ChoiceRecord;

// The stored settings the commands read, each with its reader's default.
struct BuildSettings {
    std::string q3map2;
    std::string gameDir;
    std::string gameExe;
    std::string compGame;
    std::string bspcExe;
    std::string baseGame;               // BaseGame: the compiler's -fs_basegame, "baseq3" by default
    // BSPCmd, VISCmd, LIGHTCmd, BSPCCmd; nothing for a stage whose options
    // were never saved (MakeBatchFile then uses the text its definitions
    // and saved option states make).
    PerStage<std::optional<std::string>> commandTexts;
    std::string gameCmd = " ";          // GAMECmd, default one space
    std::string port = "0";             // Port, with View .Bat's default "0"
    std::string logDir;                 // LogDir
    std::string logFilename;            // LogFilename
};

// Reads BuildSettings from the settings store.
BuildSettings ReadBuildSettings();

// The main window's controls as the commands read them.
struct WindowState {
    std::string entry;                  // selected entry of lstMaps
    PerStage<StageMode> modes{};        // optBSP, optVIS, optLIGHT, optBSPC
    PerStage<bool> pauseAfter{};        // chkPauseAfterBSP ... chkPauseAfterBSPC
    bool bspcAvailable = false;         // the "BSPC" frame is enabled
    BuildKind kind = BuildKind::Full;   // from cmdBuild's caption
    bool playAfterBuild = false;        // chkPlayAfterBuild
    bool useLogging = false;            // chkUseLogging
};

struct CommandContext {
    std::string appFolder;              // ends in the separator
    char separator = '/';
    WindowState window;
    BuildSettings settings;
    int threads = 0;                    // "-threads" for the stages that take it; 0: as chosen
    // The name of the map's own files (batch file, the runner's output, "%f"
    // of the log) where a run keeps it apart from a map of the same name
    // (see KeepMapsApart); empty: the map's name.
    std::string fileName;
    // The window's game starts: what lets Orvane reach the game through its
    // remote console, on the game line of the batch file and Play's line.
    std::optional<GameRemoteConsole> gameRemoteConsole;
};

// The name of the map's own files: fileName, else the map's name.
Result<std::string> FileName(const CommandContext& context);

// Why a build of the entry would run nothing, no stage and no custom line
// (custom lines go only round a stage that runs, and the game launch line
// alone builds nothing): "Nothing to build: every stage of box.bsp is None".
// Such a build must touch nothing: not the last build's log, not its batch
// file. nullopt when something would run, or when the batch file can't be
// made (the build then tells why).
std::optional<std::string> NothingToBuild(const ChoiceRecord& record);
// The same with the context's record read first (see ChoiceRecord.h).
std::optional<std::string> NothingToBuild(const CommandContext& context);

// Starts a command line; platform::StartProgram in the program, a recorder
// in tests.
using ProgramStarter = std::function<platform::StartResult(const std::string& commandLine)>;

// Makes the batch text of the record's build (see BuildPlan.h), writes
// AppFolder + FileName + ".bat", records it in the list and returns the
// quoted path. A stage in Custom mode whose command text was never stored
// runs with the text its options dialog would store unchanged (its
// definitions in the stage command file and its saved states in
// "buildoptions.bdf"). A failure is for the "MakeBatch error" message box.
// With `plan`, the plan of the file written is stored there (see
// BatchPlan.h).
// A change of the build's plan made before its batch file is written (a
// build that redoes only what changed); none leaves the full plan.
using PlanChange = std::function<BuildPlan(BuildPlan)>;

Result<std::string> MakeBatchFile(const ChoiceRecord& record, int logPort, MadeBatchList& list,
                                  BatchPlan* plan = nullptr, const PlanChange& change = {});
// The same with the context's record read first.
Result<std::string> MakeBatchFile(const CommandContext& context, int logPort, MadeBatchList& list,
                                  BatchPlan* plan = nullptr);

// Writes the batch file of a plan made from the context's record, changed
// or not, as MakeBatchFile writes it.
Result<std::string> WritePlanBatch(const CommandContext& context, const BuildPlan& plan, MadeBatchList& list,
                                   BatchPlan* lines = nullptr);

// The map's log file: LogDir, LogFilename with "%f" (exact case) replaced by
// FileName (the map name unless a run keeps the map apart), ".log". A LogDir that is not a full path counts from
// AppFolder, so an unset LogDir never points at whatever folder the program
// was started from.
struct LogFileInfo {
    std::string path; // for lblFile's tag
    std::string name; // the part after the last separator, for its caption
};
Result<LogFileInfo> LogFileFor(const CommandContext& context);

// LogFileFor, and a fresh log at that path: an existing file there is
// deleted and an empty one made, so the build's log is there to view from
// its start. A folder where none can be made is no failure here: the
// listener tells when it can't write what comes.
Result<LogFileInfo> PrepareLogFile(const CommandContext& context);

struct BuildCommandResult {
    std::optional<std::string> nothingToBuild; // see NothingToBuild: nothing was touched or started
    int logPort = 0;                          // the new LogPort
    std::optional<LogFileInfo> logFile;       // prepared: set lblFile and cmdView
    std::optional<BuildError> makeBatchError; // show "MakeBatch error" first
    std::optional<BuildError> error;          // then "cmdBuild error"
    std::string batchCommand;                 // the quoted batch path started
    std::optional<BatchPlan> plan;            // the lines and rows of the batch file, once written
    bool playEnabled = false;                 // enable cmdPlay
};

// Build after the listener step. listenerPort: 0 when "Use Logging" is
// clear, the port listened on, or negative when no port was found. Only a
// build that listens prepares its log file: otherwise nothing would be
// written into it, so LogPort stays 0 and the last build's log stays as it
// was. An entry that can't be
// quoted is refused with the MakeBatch failure alone and touches nothing;
// so is a build that would run nothing, with nothingToBuild. Every step
// takes the record's choices: no file is read again.
BuildCommandResult RunBuild(const ChoiceRecord& record, int listenerPort, MadeBatchList& list,
                            const ProgramStarter& start, const PlanChange& change = {});
// The same with the context's record read first.
BuildCommandResult RunBuild(const CommandContext& context, int listenerPort, MadeBatchList& list,
                            const ProgramStarter& start);
BuildCommandResult RunBuild(const CommandContext& context, int listenerPort, MadeBatchList& list);

struct ViewBatResult {
    int logPort = 0;                          // the new LogPort
    std::optional<BuildError> makeBatchError; // show "MakeBatch error"
    std::optional<BuildError> error;          // the Port setting is no number
    std::string batchPath;                    // unquoted; open it in the text editor
};

// View .Bat: LogPort from the Port setting when logging, the batch file
// written and recorded exactly as for a build. On a failure nothing is to
// be opened.
ViewBatResult RunViewBat(const CommandContext& context, MadeBatchList& list);

struct PlayResult {
    std::optional<BuildError> error; // for the "cmdPlay error" message box
    std::string commandLine;         // what was started; empty when nothing was
};

// Play's launch line (see GenerateExecLine), with the GAME block's normal
// command read from AppFolder when the options need it; empty for an entry
// without a separator.
Result<std::string> PlayCommandLine(const CommandContext& context);

// Play: the game launch line started as a program. An empty launch line
// (entry without a separator) starts nothing and is no error.
PlayResult RunPlay(const CommandContext& context, const ProgramStarter& start);
PlayResult RunPlay(const CommandContext& context);

} // namespace build
