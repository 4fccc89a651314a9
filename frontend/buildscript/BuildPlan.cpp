/*
 * Makes the plan of a build from its input and turns that plan into batch text or into numbered
 * lines and rows. MakeBuildPlan checks the input, works out the shared paths and switches and then
 * appends the stages in running order, followed by the game line. Both outputs are derived from
 * the finished plan through AddStagePieces and GamePiece, which is what keeps the line numbers in
 * step with the written file. A stage marked as skipped stays in the plan but yields no text.
 */
#include "BuildPlan.h"

#include "BaseGame.h"
#include "GenerateExecLine.h"
#include "MapEntry.h"
#include "ThreadShare.h"
#include "ValueQuoting.h"

namespace build {
namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A stage's pieces of the batch file: its custom lines before, its line, its
// custom lines after and its pause.
void AddStagePieces(const PlannedStage& planned, std::vector<BatchPiece>& pieces)
{
    const Stage stage = planned.stage;
    // Two slots belong to a stage: the stage with value 2 has slot 4 before it and slot 5 after
    // it.
    const int slot = 2 * static_cast<int>(stage);
    if (!planned.customBefore.empty())
        pieces.push_back(BatchPiece{BatchPieceRole::Custom, stage, slot, planned.customBefore});
    // pushd and popd enclose just the stage line, so the custom lines on both sides run in the
    // folder the batch file was in.
    if (!planned.folder.empty())
        pieces.push_back(BatchPiece{BatchPieceRole::Folder, stage, -1, "pushd " + Quoted(planned.folder)});
    pieces.push_back(BatchPiece{BatchPieceRole::Stage, stage, -1, StageLine(planned.command)});
    if (!planned.folder.empty())
        pieces.push_back(BatchPiece{BatchPieceRole::Folder, stage, -1, "popd"});
    if (!planned.customAfter.empty())
        pieces.push_back(BatchPiece{BatchPieceRole::Custom, stage, slot + 1, planned.customAfter});
    if (planned.pauseAfter)
        pieces.push_back(BatchPiece{BatchPieceRole::Pause, stage, -1, "Pause"});
}

BatchPiece GamePiece(const std::string& line)
{
    // The stage is a mere filler here, because a game line belongs to no stage; slot -1 likewise
    // marks that it is not a custom line.
    return BatchPiece{BatchPieceRole::Game, Stage::Bspc, -1, line};
}

} // namespace

// The parts bring their own leading space, so they can be joined directly. With switchesAfterMap
// the result looks like ' -bsp2aas "/q/maps/box.bsp" -x'; otherwise the map path comes last, after
// the switches and the optional -connect.
std::string StageArguments(const StageCommand& command)
{
    const std::string switches = WithThreads(command.switches, command.threads);
    if (command.switchesAfterMap)
        return command.gameSwitches + command.action + " " + command.mapPath + switches;
    std::string arguments = command.gameSwitches + command.action + switches + " ";
    if (command.connectPort > 0)
        arguments += "-connect 127.0.0.1:" + std::to_string(command.connectPort) + " ";
    return arguments + command.mapPath;
}

std::string StageLine(const StageCommand& command)
{
    // No space is added between the two, as the arguments begin with one: from gameSwitches for
    // the Q3Map2 stages, from the action for BSPC.
    return command.program + StageArguments(command);
}

// Any failure returns an error in place of a partial plan. The checks of entry and values come
// first, before paths and switches are put together from them.
Result<BuildPlan> MakeBuildPlan(const BatchInput& in)
{
    if (std::optional<BuildError> bad = CheckEntryQuoting(in.entry))
        return *bad;
    if (std::optional<BuildError> bad = CheckBatchValues(in))
        return *bad;
    Result<std::string> mapName = MapName(in.entry, in.separator);
    if (!mapName)
        return mapName.error();
    Result<std::string> mod = ModFolder(in.entry, in.separator);
    if (!mod)
        return mod.error();
    const std::string mapPath = Quoted(MapPath(in.entry, in.gameDir, in.separator));

    std::string gameSwitches = " -fs_basepath " + Quoted(in.gameDir) + " -fs_game " + Quoted(*mod);
    const std::string baseGame = BaseGameSwitchValue(in.baseGame);
    if (!baseGame.empty())
        gameSwitches += " -fs_basegame " + Quoted(baseGame);
    if (!in.compGame.empty())
        gameSwitches += " -game " + Quoted(in.compGame);
    // Port 0 stands for no connection: StageArguments then leaves out -connect, and
    // BatchPlanOfPlan marks the stage's row as not streaming.
    const int connectPort = in.logPort > 0 && in.useLogging ? in.logPort : 0;
    // The compiled map beside the source: the extension and closing quote
    // give way to bsp".
    std::string bspPath = mapPath;
    // The last four characters are the extension and the quote, so '"/q/maps/box.map"' becomes
    // '"/q/maps/box.bsp"'. This counts on a three-letter extension.
    bspPath.replace(bspPath.size() - 4, 4, "bsp\"");

    // The stage's switches, each after a space: the command text in Custom
    // mode, else the normal command.
    auto switchesOf = [&in](size_t i) {
        // A custom text is taken as it stands and has to start with its own space, while a normal
        // command gets one below unless it is empty.
        if (in.modes[i] == StageMode::Custom)
            return in.commandTexts[i];
        const std::string& normal = in.normalCommands[i];
        return normal.empty() ? std::string() : " " + normal;
    };
    // The map's folder without the separator after it, which a root ("/",
    // "C:\") keeps; empty for a map path without a folder.
    const std::string mapFile = MapPath(in.entry, in.gameDir, in.separator);
    const std::size_t lastSeparator = mapFile.find_last_of(std::string("/") + in.separator);
    std::string mapFolder;
    if (lastSeparator != std::string::npos) {
        mapFolder = mapFile.substr(0, lastSeparator);
        // "/box.map" would leave an empty folder and "C:\box.map" would leave "C:", which on
        // Windows means the current folder of that drive. Putting the separator back gives "/" and
        // "C:\".
        if (mapFolder.empty() || mapFolder.back() == ':')
            mapFolder += mapFile[lastSeparator];
    }
    BuildPlan plan;
    // Completes a stage with what depends on its index alone. It overwrites switches and threads,
    // so callers set the other command fields and leave these two.
    auto add = [&](Stage stage, StageCommand command) {
        const size_t i = static_cast<size_t>(stage);
        command.switches = switchesOf(i);
        command.threads = in.threads;
        PlannedStage planned;
        planned.stage = stage;
        planned.command = std::move(command);
        planned.customBefore = in.customLines[2 * i];
        planned.customAfter = in.customLines[2 * i + 1];
        planned.pauseAfter = in.pauseAfter[i];
        plan.stages.push_back(std::move(planned));
    };

    if (in.kind == BuildKind::Full) {
        // The order is the running order: VIS and LIGHT work on the file that BSP compiles. BSP
        // has no action switch of its own, hence the empty string.
        const std::pair<Stage, const char*> stages[] = {
            {Stage::Bsp, ""}, {Stage::Vis, " -vis"}, {Stage::Light, " -light"}};
        for (const auto& [stage, action] : stages) {
            if (in.modes[static_cast<size_t>(stage)] == StageMode::None)
                continue;
            StageCommand command;
            command.program = Quoted(in.q3map2);
            command.gameSwitches = gameSwitches;
            command.action = action;
            command.connectPort = connectPort;
            command.mapPath = mapPath;
            add(stage, std::move(command));
        }
    }

    // Stands outside the check for a full build, so BSPC is planned for the other build kinds too,
    // provided it is available and its mode is not None.
    if (in.bspcAvailable && in.modes[static_cast<size_t>(Stage::Bspc)] != StageMode::None) {
        StageCommand command;
        command.program = Quoted(in.bspcExe);
        command.action = " -bsp2aas";
        command.mapPath = bspPath;
        command.switchesAfterMap = true;
        add(Stage::Bspc, std::move(command));
        // Has to follow add directly, since back() must be the BSPC stage just appended.
        plan.stages.back().folder = mapFolder;
    }

    if (in.playAfterBuild) {
        ExecLineInput exec;
        exec.separator = in.separator;
        exec.entry = in.entry;
        exec.gameExe = in.gameExe;
        exec.gameDir = in.gameDir;
        exec.gameCmd = in.gameCmd;
        exec.gameNormalCommand = in.gameNormalCommand;
        exec.remoteConsole = in.gameRemoteConsole;
        // A launch line that can't be made fails the whole plan, even when the stages themselves
        // are fine.
        Result<std::string> launch = GenerateExecLine(exec);
        if (!launch)
            return launch.error();
        plan.gameLine = *launch;
    }
    return plan;
}

Result<BuildPlan> MakeBuildPlan(const ChoiceRecord& record, int logPort)
{
    Result<BatchInput> in = BatchInputOf(record, logPort);
    if (!in)
        return in.error();
    return MakeBuildPlan(*in);
}

std::vector<BatchPiece> PiecesOfPlan(const BuildPlan& plan)
{
    std::vector<BatchPiece> pieces;
    for (const PlannedStage& planned : plan.stages) {
        if (planned.skipped.empty())
            AddStagePieces(planned, pieces);
    }
    if (plan.gameLine)
        pieces.push_back(GamePiece(*plan.gameLine));
    return pieces;
}

std::string BatchTextOfPlan(const BuildPlan& plan)
{
    return BatchText(PiecesOfPlan(plan));
}

// Walks the plan in the same order as PiecesOfPlan and must keep doing so: a piece added in one
// and not the other would shift the line numbers that follow. Skipped stages are handled in the
// same loop so that their rows fall between those of their neighbours.
BatchPlan BatchPlanOfPlan(const BuildPlan& plan)
{
    BatchPlan lines;
    for (const PlannedStage& planned : plan.stages) {
        if (!planned.skipped.empty()) {
            AddSkippedRow(lines, planned.stage, planned.skipped);
            continue;
        }
        std::vector<BatchPiece> pieces;
        AddStagePieces(planned, pieces);
        for (const BatchPiece& piece : pieces)
            AddPiece(lines, piece, planned.command.connectPort > 0);
    }
    if (plan.gameLine)
        AddPiece(lines, GamePiece(*plan.gameLine), false);
    return lines;
}

} // namespace build
