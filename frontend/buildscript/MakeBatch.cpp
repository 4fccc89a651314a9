/*
 * Assembles a build's batch file as an ordered list of pieces, joins them into text and writes
 * that to disk. MakeBatchPieces checks the input, prepares the parts that the stage lines share
 * and appends the pieces in the order they run. Each piece carries its role, stage and slot next
 * to its text; BatchText uses the text alone.
 */
#include "MakeBatch.h"

#include "GenerateExecLine.h"
#include "MapEntry.h"
#include "TextFile.h"
#include "ThreadShare.h"
#include "ValueQuoting.h"

namespace build {
namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

Result<std::vector<BatchPiece>> MakeBatchPieces(const BatchInput& in)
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
    const std::string mapPath = MapPath(in.entry, in.gameDir, in.separator);

    std::string left = Quoted(in.q3map2) + " -fs_basepath " + Quoted(in.gameDir) + " -fs_game " + Quoted(*mod);
    if (!in.compGame.empty())
        left += " -game " + Quoted(in.compGame);

    const std::string plainMapArgument = Quoted(mapPath);
    std::string mapArgument = plainMapArgument;
    // Joined to the map argument, "-connect" lands behind the stage's switches and before the
    // path. BSPC's argument is made from the plain one and so doesn't get it.
    if (in.logPort > 0 && in.useLogging)
        mapArgument = "-connect 127.0.0.1:" + std::to_string(in.logPort) + " " + mapArgument;
    // The compiled map beside the source: the extension and closing quote
    // give way to bsp".
    std::string bspcMapArgument = plainMapArgument;
    // Relies on a three-letter extension: the last four characters of a quoted path ending in
    // q3dm1.map are map and the quote, and the result ends in q3dm1.bsp and a quote.
    bspcMapArgument.replace(bspcMapArgument.size() - 4, 4, "bsp\"");

    // The stage's switches, each after a space: the command text in Custom
    // mode, else the normal command.
    auto stageOptions = [&](Stage stage) {
        size_t i = static_cast<size_t>(stage);
        // A Custom text is used as it stands and must bring its own leading space, whereas a
        // normal command gets one below. An empty normal command adds nothing.
        if (in.modes[i] == StageMode::Custom)
            return WithThreads(in.commandTexts[i], in.threads);
        const std::string& normal = in.normalCommands[i];
        return WithThreads(normal.empty() ? std::string() : " " + normal, in.threads);
    };
    auto stageLine = [&](Stage stage, const std::string& switchWord) {
        return left + switchWord + stageOptions(stage) + " " + mapArgument;
    };

    std::vector<BatchPiece> pieces;
    auto write = [&pieces](BatchPieceRole role, Stage stage, const std::string& line, int slot = -1) {
        pieces.push_back(BatchPiece{role, stage, slot, line});
    };
    auto writeSlot = [&](Stage stage, size_t slot) {
        // An empty slot gives no piece, as BatchText would turn it into a blank line.
        if (!in.customLines[slot].empty())
            write(BatchPieceRole::Custom, stage, in.customLines[slot], static_cast<int>(slot));
    };

    if (in.kind == BuildKind::Full) {
        const std::pair<Stage, const char*> stages[] = {
            {Stage::Bsp, ""}, {Stage::Vis, " -vis"}, {Stage::Light, " -light"}};
        for (const auto& [stage, switchWord] : stages) {
            size_t i = static_cast<size_t>(stage);
            // Leaving here drops the stage's custom lines and its pause along with its command.
            if (in.modes[i] == StageMode::None)
                continue;
            writeSlot(stage, 2 * i);
            write(BatchPieceRole::Stage, stage, stageLine(stage, switchWord));
            writeSlot(stage, 2 * i + 1);
            if (in.pauseAfter[i])
                write(BatchPieceRole::Pause, stage, "Pause");
        }
    }

    const size_t bspc = static_cast<size_t>(Stage::Bspc);
    // Stands outside the test of the build kind, so BSPC can follow a full build or run alone.
    if (in.bspcAvailable && in.modes[bspc] != StageMode::None) {
        writeSlot(Stage::Bspc, 6);
        write(BatchPieceRole::Stage, Stage::Bspc,
              Quoted(in.bspcExe) + " -bsp2aas " + bspcMapArgument + stageOptions(Stage::Bspc));
        writeSlot(Stage::Bspc, 7);
        if (in.pauseAfter[bspc])
            write(BatchPieceRole::Pause, Stage::Bspc, "Pause");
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
        // The empty line that GenerateExecLine gives when ModFolder fails can't come back here,
        // since ModFolder has already succeeded for the same entry and separator.
        Result<std::string> launch = GenerateExecLine(exec);
        if (!launch)
            return launch.error();
        write(BatchPieceRole::Game, Stage::Bspc, *launch);
    }
    return pieces;
}

std::string BatchText(const std::vector<BatchPiece>& pieces)
{
    std::string text;
    for (const BatchPiece& piece : pieces) {
        text += piece.text;
        text += "\r\n";
    }
    return text;
}

Result<std::string> MakeBatch(const BatchInput& in)
{
    Result<std::vector<BatchPiece>> pieces = MakeBatchPieces(in);
    if (!pieces)
        return pieces.error();
    return BatchText(*pieces);
}

std::string BatchPath(const std::string& appFolder, const std::string& mapName)
{
    return appFolder + mapName + ".bat";
}

Result<std::string> WriteBatch(const std::string& batchPath, const std::string& text, MadeBatchList& list)
{
    platform::WriteResult written = platform::WriteFileAtomically(batchPath, text);
    if (!written.ok)
        return BuildError{written.errorNumber, written.errorText + ": " + batchPath};
    // Reached only after a successful write, so a failed one adds no path to the list. The list
    // takes the plain path, the caller gets it quoted.
    list.Add(batchPath);
    return Quoted(batchPath);
}

} // namespace build
