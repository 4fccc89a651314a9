/*
 * Writes the command script that compiles a map. MakeBatch checks the entry, then builds the text
 * in running order: the stage lines of a full build, the bspc line and, if wanted, the game's
 * launch line, with custom lines and pauses around the compile steps. A failed check or launch
 * line returns its error instead of a partial script. WriteBatch then saves the text, records the
 * path in the list and returns it quoted.
 */
#include "MakeBatch.h"

#include "GenerateExecLine.h"
#include "MapEntry.h"
#include "TextFile.h"

namespace build {
namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

Result<std::string> MakeBatch(const BatchInput& in)
{
    // Quoted escapes nothing, so the entry is checked before any part of it goes between quotes.
    if (std::optional<BuildError> bad = CheckEntryQuoting(in.entry))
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

    // Kept without the -connect option, because the bspc line is made from the path alone.
    const std::string plainMapArgument = Quoted(mapPath);
    std::string mapArgument = plainMapArgument;
    if (in.logPort > 0 && in.useLogging)
        mapArgument = "-connect 127.0.0.1:" + std::to_string(in.logPort) + " " + mapArgument;
    // The compiled map beside the source: the extension and closing quote
    // give way to bsp".
    std::string bspcMapArgument = plainMapArgument;
    // For a path ending in a.map, the last four characters are m, a, p and the quote, so the end
    // becomes a.bsp and a quote; this relies on a three-letter extension.
    bspcMapArgument.replace(bspcMapArgument.size() - 4, 4, "bsp\"");

    auto normalPart = [&](Stage stage) {
        const std::string& normal = in.normalCommands[static_cast<size_t>(stage)];
        return normal.empty() ? std::string() : normal + " ";
    };
    auto stageLine = [&](Stage stage, const std::string& switchWord) {
        size_t i = static_cast<size_t>(stage);
        // Custom text follows the switch with no space added, so it has to bring its own; normal
        // options get one here.
        if (in.modes[i] == StageMode::Custom)
            return left + switchWord + in.commandTexts[i] + " " + mapArgument;
        return left + switchWord + " " + normalPart(stage) + mapArgument;
    };

    std::string text;
    auto writeLine = [&text](const std::string& line) {
        text += line;
        text += "\r\n";
    };
    auto writeSlot = [&](size_t slot) {
        if (!in.customLines[slot].empty())
            writeLine(in.customLines[slot]);
    };

    if (in.kind == BuildKind::Full) {
        const std::pair<Stage, const char*> stages[] = {
            {Stage::Bsp, ""}, {Stage::Vis, " -vis"}, {Stage::Light, " -light"}};
        for (const auto& [stage, switchWord] : stages) {
            size_t i = static_cast<size_t>(stage);
            if (in.modes[i] == StageMode::None)
                continue;
            // A stage has two slots, before and after its line: index 1 uses slots 2 and 3.
            writeSlot(2 * i);
            writeLine(stageLine(stage, switchWord));
            writeSlot(2 * i + 1);
            if (in.pauseAfter[i])
                writeLine("Pause");
        }
    }

    const size_t bspc = static_cast<size_t>(Stage::Bspc);
    // Stands outside the test for a full build, so this line is written for other kinds too.
    if (in.bspcAvailable && in.modes[bspc] != StageMode::None) {
        writeSlot(6);
        std::string line = Quoted(in.bspcExe) + " -bsp2aas " + bspcMapArgument;
        if (in.modes[bspc] == StageMode::Custom) {
            line += in.commandTexts[bspc];
        } else if (!in.normalCommands[bspc].empty()) {
            line += " " + in.normalCommands[bspc];
        }
        writeLine(line);
        writeSlot(7);
        if (in.pauseAfter[bspc])
            writeLine("Pause");
    }

    if (in.playAfterBuild) {
        ExecLineInput exec;
        exec.separator = in.separator;
        exec.entry = in.entry;
        exec.gameExe = in.gameExe;
        exec.gameDir = in.gameDir;
        exec.gameCmd = in.gameCmd;
        exec.gameNormalCommand = in.gameNormalCommand;
        Result<std::string> launch = GenerateExecLine(exec);
        if (!launch)
            return launch.error();
        writeLine(*launch);
    }
    return text;
}

std::string BatchPath(const std::string& appFolder, const std::string& mapName)
{
    // No separator is put in, so appFolder must end with one.
    return appFolder + mapName + ".bat";
}

Result<std::string> WriteBatch(const std::string& batchPath, const std::string& text, MadeBatchList& list)
{
    platform::WriteResult written = platform::WriteFileAtomically(batchPath, text);
    if (!written.ok)
        return BuildError{written.errorNumber, written.errorText + ": " + batchPath};
    // Listed only after the write succeeded, so a failed one leaves the list as it was.
    list.Add(batchPath);
    return Quoted(batchPath);
}

} // namespace build
