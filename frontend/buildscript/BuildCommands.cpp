#include "BuildCommands.h"

#include "BatchSyntax.h"
#include "DefinitionFiles.h"
#include "GenerateExecLine.h"
#include "MakeBatch.h"
#include "MapEntry.h"
#include "OptionFiles.h"
#include "Registry.h"
#include "SavedOptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace build {
namespace {

BuildError StartError(const platform::StartResult& started)
{
    return BuildError{started.errorNumber, started.errorText};
}

std::string ReplaceExact(std::string text, std::string_view from, std::string_view to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

// The command text of a stage whose options were never saved: the one its
// options dialog shows and would store, from the stage command file's
// definitions and the saved option states. A missing or unreadable
// "buildoptions.bdf" gives the definitions' defaults, as in the dialog. A
// text with a double quote is refused, as the dialog refuses it: put in
// for "%t" it can't arrive whole, even where its quotes pair up.
Result<std::string> UnsavedCommandText(const std::string& appFolder, const std::vector<std::string>& stageFile,
                                       Stage stage)
{
    const char* key = StageKey(stage);
    const std::vector<options::OptionState> states = options::RestoredStates(
        options::ReadStageDefinitions(stageFile, key),
        options::ReadSavedEntries(appFolder + options::SavedOptionsFileName, key));
    for (const options::OptionState& s : states) {
        if (s.hasTextField && s.checked && !platform::FitsBetweenQuotes(s.text))
            return BuildError{EINVAL, "The text of the " + std::string(key) + " option " + s.switchText + " in " +
                                          options::SavedOptionsFileName +
                                          " holds a double quote, which can't stand in a command line: " + s.text +
                                          ". Open the " + key + " options dialog, change the text and save it."};
    }
    return options::BuildCommandText(states);
}

// Everything the batch file is made from: the context, the definition files
// and the custom lines. Reads files, writes none.
Result<BatchInput> BatchInputFor(const CommandContext& context, int logPort)
{
    const WindowState& window = context.window;
    const BuildSettings& settings = context.settings;
    const char sep = context.separator;
    if (std::optional<BuildError> bad = CheckEntryQuoting(window.entry))
        return *bad;

    // The stage command file is read once for the stage commands and, when
    // the launch line needs it, the GAME block.
    Result<std::vector<std::string>> stageFile = ReadDefinitionLines(context.appFolder + StageCommandFileName);
    if (!stageFile)
        return stageFile.error();
    Result<std::string> mapName = MapName(window.entry, sep);
    if (!mapName)
        return mapName.error();
    const std::string mapPath = MapPath(window.entry, settings.gameDir, sep);
    Result<CustomLineTable> custom =
        ReadCustomBatchFile(context.appFolder + CustomBatchFileName, *mapName, MapFolder(mapPath, sep));
    if (!custom)
        return custom.error();

    BatchInput in;
    in.separator = sep;
    in.entry = window.entry;
    in.q3map2 = settings.q3map2;
    in.gameDir = settings.gameDir;
    in.compGame = settings.compGame;
    in.bspcExe = settings.bspcExe;
    in.gameExe = settings.gameExe;
    // A stage whose line this build doesn't write can't fail it.
    auto lineWritten = [&window](size_t i) {
        return i == static_cast<size_t>(Stage::Bspc) ? window.bspcAvailable : window.kind == BuildKind::Full;
    };
    for (size_t i = 0; i < in.commandTexts.size(); ++i) {
        if (settings.commandTexts[i])
            in.commandTexts[i] = *settings.commandTexts[i];
        else if (window.modes[i] == StageMode::Custom && lineWritten(i)) {
            Result<std::string> unsaved = UnsavedCommandText(context.appFolder, *stageFile, static_cast<Stage>(i));
            if (!unsaved)
                return unsaved.error();
            in.commandTexts[i] = *unsaved;
        }
    }
    in.gameCmd = settings.gameCmd;
    in.modes = window.modes;
    in.pauseAfter = window.pauseAfter;
    in.bspcAvailable = window.bspcAvailable;
    in.kind = window.kind;
    in.playAfterBuild = window.playAfterBuild;
    in.useLogging = window.useLogging;
    in.gameRemoteConsole = context.gameRemoteConsole;
    in.logPort = logPort;
    in.threads = context.threads;
    in.normalCommands = ParseStageCommands(*stageFile);
    in.customLines = *custom;
    if (window.playAfterBuild && UsesGameNormalCommand(settings.gameCmd))
        in.gameNormalCommand = ParseGameNormalCommand(*stageFile);
    return in;
}

} // namespace

BuildSettings ReadBuildSettings()
{
    BuildSettings s;
    s.q3map2 = registry::GetSettingValue("Q3Map2", "");
    s.gameDir = registry::GetSettingValue("GameDir", "");
    s.gameExe = registry::GetSettingValue("GameExe", "");
    s.compGame = registry::GetSettingValue("CompGame", "");
    s.bspcExe = registry::GetSettingValue("BSPCExe", "");
    for (int i = 0; i < StageCount; ++i)
        s.commandTexts[static_cast<size_t>(i)] =
            registry::ReadSettingValue(std::string(StageKey(static_cast<Stage>(i))) + "Cmd");
    s.gameCmd = registry::GetSettingValue("GAMECmd", " ");
    s.port = registry::GetSettingValue("Port", "0");
    s.logDir = registry::GetSettingValue("LogDir", "");
    s.logFilename = registry::GetSettingValue("LogFilename", "");
    return s;
}

Result<std::string> FileName(const CommandContext& context)
{
    if (!context.fileName.empty())
        return context.fileName;
    return MapName(context.window.entry, context.separator);
}

std::optional<std::string> NothingToBuild(const CommandContext& context)
{
    // The game line alone is no build, so it is left out; whatever keeps
    // the batch file from being made is told when the build makes it.
    CommandContext probe = context;
    probe.window.playAfterBuild = false;
    Result<BatchInput> in = BatchInputFor(probe, 0);
    if (!in)
        return std::nullopt;
    Result<BatchPlan> plan = MakeBatchPlan(*in);
    if (!plan || !plan->rows.empty())
        return std::nullopt;
    const WindowState& window = context.window;
    const std::string file = FileNamePart(window.entry, context.separator);
    const size_t bspc = static_cast<size_t>(Stage::Bspc);
    if (!window.bspcAvailable && window.modes[bspc] != StageMode::None)
        return "Nothing to build: BSPC is the only stage of " + file +
               " that is not None, and no BSPC is set in Directory Options";
    return "Nothing to build: every stage of " + file + " is None";
}

Result<std::string> MakeBatchFile(const CommandContext& context, int logPort, MadeBatchList& list, BatchPlan* plan)
{
    Result<BatchInput> in = BatchInputFor(context, logPort);
    if (!in)
        return in.error();
    Result<std::vector<BatchPiece>> pieces = MakeBatchPieces(*in);
    if (!pieces)
        return pieces.error();
    Result<std::string> fileName = FileName(context);
    if (!fileName)
        return fileName.error();
    Result<std::string> written = WriteBatch(BatchPath(context.appFolder, *fileName), BatchText(*pieces), list);
    if (written && plan)
        *plan = PlanOfPieces(*pieces, in->useLogging && in->logPort > 0);
    return written;
}

Result<LogFileInfo> LogFileFor(const CommandContext& context)
{
    Result<std::string> fileName = FileName(context);
    if (!fileName)
        return fileName.error();
    std::string folder = context.settings.logDir;
    if (!IsFullPath(folder, context.separator))
        folder = context.appFolder + folder;
    LogFileInfo info;
    info.path = folder + ReplaceExact(context.settings.logFilename, "%f", *fileName) + ".log";
    info.name = FileNamePart(info.path, context.separator);
    return info;
}

Result<LogFileInfo> PrepareLogFile(const CommandContext& context)
{
    Result<LogFileInfo> info = LogFileFor(context);
    if (!info)
        return info;
    struct stat st {};
    if (::lstat(info->path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (::unlink(info->path.c_str()) != 0) {
            int err = errno;
            return BuildError{err, std::string(std::strerror(err)) + ": " + info->path};
        }
    }
    return info;
}

BuildCommandResult RunBuild(const CommandContext& context, int listenerPort, MadeBatchList& list,
                            const ProgramStarter& start)
{
    BuildCommandResult result;
    if (std::optional<BuildError> bad = CheckEntryQuoting(context.window.entry)) {
        result.makeBatchError = *bad;
        return result;
    }
    // Before the log file goes: a build that would run nothing leaves the
    // last build's log and batch file as they are.
    if (std::optional<std::string> nothing = NothingToBuild(context)) {
        result.nothingToBuild = *nothing;
        return result;
    }
    if (listenerPort >= 0) {
        result.logPort = listenerPort;
        Result<LogFileInfo> log = PrepareLogFile(context);
        if (!log) {
            result.error = log.error();
            return result;
        }
        result.logFile = *log;
    }
    BatchPlan plan;
    Result<std::string> batch = MakeBatchFile(context, result.logPort, list, &plan);
    if (!batch) {
        // What starting the empty quoted path the generator gives back would
        // report; it is not started.
        result.makeBatchError = batch.error();
        result.error = BuildError{ENOENT, std::strerror(ENOENT)};
        return result;
    }
    result.batchCommand = *batch;
    result.plan = std::move(plan);
    platform::StartResult started = start(*batch);
    if (!started.ok) {
        result.error = StartError(started);
        return result;
    }
    result.playEnabled = true;
    return result;
}

BuildCommandResult RunBuild(const CommandContext& context, int listenerPort, MadeBatchList& list)
{
    return RunBuild(context, listenerPort, list,
                    [](const std::string& commandLine) { return platform::StartProgram(commandLine); });
}

ViewBatResult RunViewBat(const CommandContext& context, MadeBatchList& list)
{
    ViewBatResult result;
    if (context.window.useLogging) {
        std::optional<long> port = registry::ParseSettingInt(context.settings.port);
        if (!port) {
            result.error = BuildError{EINVAL, "The Port setting is not a whole number: " + context.settings.port};
            return result;
        }
        result.logPort = static_cast<int>(std::clamp<long>(*port, INT_MIN, INT_MAX));
    }
    Result<std::string> batch = MakeBatchFile(context, result.logPort, list);
    if (!batch) {
        result.makeBatchError = batch.error();
        return result;
    }
    result.batchPath = BatchPath(context.appFolder, *FileName(context));
    return result;
}

Result<std::string> PlayCommandLine(const CommandContext& context)
{
    ExecLineInput in;
    in.separator = context.separator;
    in.entry = context.window.entry;
    in.gameExe = context.settings.gameExe;
    in.gameDir = context.settings.gameDir;
    in.gameCmd = context.settings.gameCmd;
    in.remoteConsole = context.gameRemoteConsole;
    if (std::optional<BuildError> bad = CheckEntryQuoting(in.entry))
        return *bad;
    if (UsesGameNormalCommand(in.gameCmd)) {
        Result<std::string> game = ReadGameNormalCommand(context.appFolder + StageCommandFileName);
        if (!game)
            return game.error();
        in.gameNormalCommand = *game;
    }
    return GenerateExecLine(in);
}

PlayResult RunPlay(const CommandContext& context, const ProgramStarter& start)
{
    PlayResult result;
    Result<std::string> line = PlayCommandLine(context);
    if (!line) {
        result.error = line.error();
        return result;
    }
    if (line->empty())
        return result;
    platform::StartResult started = start(*line);
    if (!started.ok) {
        result.error = StartError(started);
        return result;
    }
    result.commandLine = *line;
    return result;
}

PlayResult RunPlay(const CommandContext& context)
{
    return RunPlay(context, [](const std::string& commandLine) { return platform::StartProgram(commandLine); });
}

} // namespace build
