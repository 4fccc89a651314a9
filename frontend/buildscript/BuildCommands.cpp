/*
 * Carries out the build and play commands: it gathers the choices into a record, makes a plan from
 * it, writes the batch file and hands the resulting command line to a starter given by the caller.
 * The overloads taking a context read the record once and pass it on, so the check for an empty
 * build and the batch file rest on the same choices. RunBuild does its refusals before it touches
 * the log or the batch file, and PlayCommandLine builds the game line without a batch file.
 */
#include "BuildCommands.h"

#include "BuildPlan.h"
#include "ChoiceRecord.h"
#include "DefinitionFiles.h"
#include "GenerateExecLine.h"
#include "MakeBatch.h"
#include "FileStatus.h"
#include "MapEntry.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace build {
namespace {

BuildError StartError(const platform::StartResult& started)
{
    return BuildError{started.errorNumber, started.errorText};
}

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again: "%f_%f" with "box" becomes "box_box". The pattern must not be empty, or
// find would match at the same spot without end.
std::string ReplaceExact(std::string text, std::string_view from, std::string_view to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

} // namespace

Result<std::string> FileName(const CommandContext& context)
{
    if (!context.fileName.empty())
        return context.fileName;
    return MapName(context.window.entry, context.separator);
}

std::optional<std::string> NothingToBuild(const ChoiceRecord& record)
{
    // The game line alone is no build, so it is left out; whatever keeps
    // the batch file from being made is told when the build makes it.
    ChoiceRecord probe = record;
    probe.context.window.playAfterBuild = false;
    // Port 0 is enough here, since the port affects whether a row streams and not whether it
    // exists.
    Result<BuildPlan> plan = MakeBuildPlan(probe, 0);
    // A plan that can't be made also gives nullopt, so that RunBuild goes on to MakeBatchFile and
    // reports the real error there.
    if (!plan || !BatchPlanOfPlan(*plan).rows.empty())
        return std::nullopt;
    const WindowState& window = record.context.window;
    const std::string file = FileNamePart(window.entry, record.context.separator);
    const size_t bspc = static_cast<size_t>(Stage::Bspc);
    if (!window.bspcAvailable && window.modes[bspc] != StageMode::None)
        return "Nothing to build: BSPC is the only stage of " + file +
               " that is not None, and no BSPC is set in Directory Options";
    return "Nothing to build: every stage of " + file + " is None";
}

std::optional<std::string> NothingToBuild(const CommandContext& context)
{
    return NothingToBuild(ReadChoiceRecord(context));
}

Result<std::string> MakeBatchFile(const ChoiceRecord& record, int logPort, MadeBatchList& list, BatchPlan* plan,
                                  const PlanChange& change)
{
    Result<BuildPlan> built = MakeBuildPlan(record, logPort);
    if (!built)
        return built.error();
    // The change gets the plan by move and its result is what is written; the lines stored in plan
    // therefore describe the changed build, not the full one.
    return WritePlanBatch(record.context, change ? change(std::move(*built)) : *built, list, plan);
}

Result<std::string> MakeBatchFile(const CommandContext& context, int logPort, MadeBatchList& list, BatchPlan* plan)
{
    return MakeBatchFile(ReadChoiceRecord(context), logPort, list, plan);
}

Result<std::string> WritePlanBatch(const CommandContext& context, const BuildPlan& plan, MadeBatchList& list,
                                   BatchPlan* lines)
{
    Result<std::string> fileName = FileName(context);
    if (!fileName)
        return fileName.error();
    Result<std::string> written = WriteBatch(BatchPath(context.appFolder, *fileName), BatchTextOfPlan(plan), list);
    // Filled only after a successful write, so on failure the caller's plan keeps what it held.
    if (written && lines)
        *lines = BatchPlanOfPlan(plan);
    return written;
}

// Works out the path without touching the disk. With the app folder "/app/", LogDir "logs/",
// LogFilename "%f" and the file name "box" the path is "/app/logs/box.log". Folder and name are
// joined as they are, so LogDir has to bring its own trailing separator.
Result<LogFileInfo> LogFileFor(const CommandContext& context)
{
    Result<std::string> fileName = FileName(context);
    if (!fileName)
        return fileName.error();
    std::string folder = context.settings.logDir;
    // The log folder is a path of the system's (a drive's on Windows), not
    // an entry.
    if (!IsFullPath(folder, context.separator) && !std::filesystem::path(folder).is_absolute())
        folder = context.appFolder + folder;
    LogFileInfo info;
    info.path = folder + ReplaceExact(context.settings.logFilename, "%f", *fileName) + ".log";
    info.name = FileNamePart(info.path, context.separator);
    // Windows takes '/' between folders too, as a log folder may be written.
    if (context.separator == '\\')
        info.name = FileNamePart(info.name, '/');
    return info;
}

Result<LogFileInfo> PrepareLogFile(const CommandContext& context)
{
    Result<LogFileInfo> info = LogFileFor(context);
    if (!info)
        return info;
    const platform::FileStatus status = platform::LinkStatusOf(info->path);
    // A directory at that path is left in place; anything else found there is removed, and a
    // failed removal ends the call before a new file is made.
    if (status.Found() && status.kind != platform::FileKind::Directory) {
        if (const int err = platform::RemoveFile(info->path))
            return BuildError{err, std::string(std::strerror(err)) + ": " + info->path};
    }
    platform::CreateEmptyFileIfAbsent(info->path);
    return info;
}

// The order of steps decides what a refused build leaves behind: entry check, check for an empty
// build, log file, batch file, start. Each failure returns at once, with the fields set so far
// telling how far the build came.
BuildCommandResult RunBuild(const ChoiceRecord& record, int listenerPort, MadeBatchList& list,
                            const ProgramStarter& start, const PlanChange& change)
{
    const CommandContext& context = record.context;
    BuildCommandResult result;
    if (std::optional<BuildError> bad = CheckEntryQuoting(context.window.entry)) {
        result.makeBatchError = *bad;
        return result;
    }
    // Before the log file goes: a build that would run nothing leaves the
    // last build's log and batch file as they are.
    if (std::optional<std::string> nothing = NothingToBuild(record)) {
        result.nothingToBuild = *nothing;
        return result;
    }
    // Zero and negative ports both skip this block: logPort stays 0, no log file is prepared, and
    // the build still runs, without a connection.
    if (listenerPort > 0) {
        result.logPort = listenerPort;
        Result<LogFileInfo> log = PrepareLogFile(context);
        if (!log) {
            result.error = log.error();
            return result;
        }
        result.logFile = *log;
    }
    BatchPlan plan;
    Result<std::string> batch = MakeBatchFile(record, result.logPort, list, &plan, change);
    // The log file has already been replaced by now if the build listens. Both errors are set, as
    // the window shows them one after the other.
    if (!batch) {
        // What starting the empty quoted path the generator gives back would
        // report; it is not started.
        result.makeBatchError = batch.error();
        result.error = BuildError{ENOENT, std::strerror(ENOENT)};
        return result;
    }
    result.batchCommand = *batch;
    // Stored before the start, so a build whose start fails still returns the plan of the file
    // that was written.
    result.plan = std::move(plan);
    platform::StartResult started = start(*batch);
    if (!started.ok) {
        result.error = StartError(started);
        return result;
    }
    result.playEnabled = true;
    return result;
}

BuildCommandResult RunBuild(const CommandContext& context, int listenerPort, MadeBatchList& list,
                            const ProgramStarter& start)
{
    return RunBuild(ReadChoiceRecord(context), listenerPort, list, start);
}

// Puts together the same ExecLineInput as MakeBuildPlan does for the batch file's game line, but
// straight from the settings and without a record. The two need to stay in step if a field is
// added.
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
    // The stage command file is read only when the game options call for the normal command, so a
    // missing file doesn't stop a launch that has no use for it.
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
    // Returns with neither an error nor a command line, which is how the caller tells that nothing
    // was started.
    if (line->empty())
        return result;
    platform::StartResult started = start(*line);
    if (!started.ok) {
        result.error = StartError(started);
        return result;
    }
    // Set after the start has succeeded, so a failed start reports its error with an empty
    // commandLine.
    result.commandLine = *line;
    return result;
}

} // namespace build
