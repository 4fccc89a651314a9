// Fuzz target: the readers of the stage command file ("orvane.bdf") and the
// custom batch file ("custombat.bdf"). The input is a file's content; it is
// read both ways, and a batch file is made from what was read, whose lines
// must be the lines that the batch plan predicts.

#include "FuzzSupport.h"

#include "BatchPlan.h"
#include "BatchSyntax.h"
#include "DefinitionFiles.h"
#include "MakeBatch.h"
#include "MapEntry.h"
#include "TextFile.h"

#include <string>
#include <vector>

namespace {

// Either character counts, so a lone CR is a break too.
bool HoldsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Line breaks only as CR LF pairs.
bool OnlyCrLfBreaks(std::string_view text)
{
    // Each CR needs an LF after it and each LF a CR before it: "\r\n" passes, while "\n\r" fails
    // at its first character. The position is tested first, so neither neighbour is read outside
    // the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The text is lowered first, so "%N" and "%D" are found as well.
bool HoldsPlaceholder(std::string_view text)
{
    const std::string lower = text::LowerCase(text);
    return lower.find("%n") != std::string::npos || lower.find("%d") != std::string::npos;
}

// Makes the batch text and its plan from the same input and compares them line by line. Both must
// succeed or both must fail.
void CheckBatchAgainstPlan(const build::BatchInput& input)
{
    build::Result<std::string> text = build::MakeBatch(input);
    build::Result<build::BatchPlan> plan = build::MakeBatchPlan(input);
    FUZZ_CHECK(text.ok() == plan.ok());
    // The check above has tied the two results together, so past this return the plan holds a
    // value as well and may be dereferenced.
    if (!text)
        return;
    const std::vector<std::string> lines = platform::SplitLines(*text);
    FUZZ_CHECK(lines.size() == plan->lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const build::PlannedLine& planned = plan->lines[i];
        // Plan numbers start at 1 while the index starts at 0, so lines[0] is planned as number 1.
        FUZZ_CHECK(planned.number == static_cast<int>(i) + 1);
        FUZZ_CHECK(planned.text == lines[i]);
        const platform::BatchLineKind kind = platform::ClassifyBatchLine(lines[i]).kind;
        // This holds in both directions: a line planned as Nothing must classify so, and no other
        // role may. The role checks below go one way only, so a Command line may have a role other
        // than Custom.
        FUZZ_CHECK((planned.role == build::BatchLineRole::Nothing) == (kind == platform::BatchLineKind::Nothing));
        if (planned.role == build::BatchLineRole::Pause)
            FUZZ_CHECK(kind == platform::BatchLineKind::Pause);
        if (planned.role == build::BatchLineRole::Custom)
            FUZZ_CHECK(kind == platform::BatchLineKind::Command);
        if (planned.role == build::BatchLineRole::Echo)
            FUZZ_CHECK(kind == platform::BatchLineKind::Echo || kind == platform::BatchLineKind::Remark);
        // A negative row marks a line that belongs to no row. For the others the index is checked
        // before it is used, and the line must lie within its row's first and last lines, both
        // inclusive.
        if (planned.row >= 0) {
            FUZZ_CHECK(static_cast<std::size_t>(planned.row) < plan->rows.size());
            const build::PlanRow& row = plan->rows[static_cast<std::size_t>(planned.row)];
            FUZZ_CHECK(row.firstLine <= planned.number && planned.number <= row.lastLine);
        }
    }
    // Rows are checked on their own too, since the loop above reaches only those that some line
    // points to. Each must span at least one line of the file.
    for (const build::PlanRow& row : plan->rows)
        FUZZ_CHECK(1 <= row.firstLine && row.firstLine <= row.lastLine &&
                   row.lastLine <= static_cast<int>(lines.size()));
    // Zero stands for no game line, which is free for that use because line numbers start at 1.
    // Line() is given the number, not an index.
    if (plan->gameLine != 0)
        FUZZ_CHECK(plan->Line(plan->gameLine)->role == build::BatchLineRole::Game);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same lines go to all three parsers below, whichever of the two files the input
    // resembles.
    const std::vector<std::string> lines = platform::SplitLines(std::string(fuzz::Text(data, size)));

    const build::NormalCommandTable commands = build::ParseStageCommands(lines);
    for (const std::string& command : commands) {
        FUZZ_CHECK(!HoldsLineBreak(command));
        // A parsed command wrapped in NormalCmd( ) again must be read back unchanged.
        FUZZ_CHECK(build::NormalCommandOf("NormalCmd(" + command + ")") == command);
    }
    const std::string gameCommand = build::ParseGameNormalCommand(lines);
    FUZZ_CHECK(!HoldsLineBreak(gameCommand));

    // The map's name and folder as the build passes them; neither holds a
    // placeholder, so none may be left afterwards.
    const std::string mapName = "box";
    // This must equal the folder derived from input.entry and input.gameDir, which is checked
    // before the batch is made. Changing one of them means changing the others.
    const std::string mapFolder = "/home/q3/baseq3/maps/";
    const build::CustomLineTable custom = build::ParseCustomBatch(lines, mapName, mapFolder);
    for (const std::string& slot : custom) {
        // A slot may hold several lines, so breaks are allowed here, unlike in the commands above.
        FUZZ_CHECK(OnlyCrLfBreaks(slot));
        FUZZ_CHECK(!HoldsPlaceholder(slot));
    }

    build::BatchInput input;
    input.separator = '/';
    input.entry = "baseq3/maps/box.map";
    input.q3map2 = "/opt/q3map2/q3map2";
    input.gameDir = "/home/q3";
    input.bspcExe = "/opt/bspc/bspc";
    input.gameExe = "/home/q3/quake3";
    input.gameCmd.clear(); // the GAME block's command is used
    // Every stage starts in Normal mode, with the parsed commands and custom lines handed over
    // alongside.
    input.modes.fill(build::StageMode::Normal);
    input.pauseAfter.fill(true);
    input.bspcAvailable = true;
    input.playAfterBuild = true;
    input.useLogging = true;
    input.logPort = 27960;
    input.normalCommands = commands;
    input.customLines = custom;
    input.gameNormalCommand = gameCommand;
    FUZZ_CHECK(build::MapFolder(build::MapPath(input.entry, input.gameDir, '/'), '/') == mapFolder);
    CheckBatchAgainstPlan(input);
    // The second pass changes only the build kind and the play flag; the parsed commands, custom
    // lines and pauses stay as they were, so the same content is tried in a BSPC-only plan.
    input.kind = build::BuildKind::BspcOnly;
    input.playAfterBuild = false;
    CheckBatchAgainstPlan(input);
    return 0;
}
