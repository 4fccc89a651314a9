#pragma once

#include "BuildError.h"
#include "BuildTypes.h"
#include "MakeBatch.h"

#include <string>
#include <vector>

namespace build {

// What one line of the batch file is, as the batch runner will treat it.
enum class BatchLineRole {
    Stage,   // the command line of a stage: BSP, VIS, LIGHT (Q3Map2) or BSPC
    Custom,  // a line of a custom slot that runs a program or a file command
    Pause,   // a Pause, after a stage or in a custom slot
    Echo,    // an echo or rem line (of a custom slot)
    Game,    // the game launch line (Play after build)
    Folder,  // the pushd and popd around BSPC's line: no row of its own
    Nothing, // an empty line or a label: the runner neither shows nor runs it
};

// One line of the batch file. Line numbers count from 1 and are the numbers
// the batch runner reports: the file split at CR LF, a lone CR or a lone LF.
struct PlannedLine {
    int number = 0;
    BatchLineRole role = BatchLineRole::Nothing;
    Stage stage = Stage::Bsp; // the stage whose part of the file holds it (not for Game)
    int slot = -1;            // custom lines, pauses and echoes of a custom slot: 0..7
    int row = -1;             // index into BatchPlan::rows, -1 for lines without a row
    std::string text;         // the line as written
};

// A row of the build's progress: one per stage line, one per custom line
// that runs something. Echo, rem, pause and empty lines, and the game line,
// have no row.
enum class PlanRowKind { Stage, Custom };

struct PlanRow {
    PlanRowKind kind = PlanRowKind::Stage;
    Stage stage = Stage::Bsp;
    int slot = -1;         // Custom: the slot, 0..7
    std::string name;      // Stage: the stage key ("BSP", "VIS", "LIGHT", "BSPC"); Custom: the line
    bool streams = false;  // a Q3Map2 stage that connects back with its feedback stream
    int firstLine = 0;     // the row's lines (a setting holding a line break can
    int lastLine = 0;      // split one command over several); 0 for a skipped stage
    // A stage the plan skips: why, as its row shows it ("skipped
    // (unchanged)"). It has no lines: the batch file leaves it out.
    std::string skipped;
};

// The batch file's lines and rows, made by the same code that writes the
// batch file, so the numbers always match the file.
struct BatchPlan {
    std::vector<PlannedLine> lines; // every line of the file, in order
    std::vector<PlanRow> rows;      // in the order they run
    int gameLine = 0;               // the game launch line's number, 0 when none

    // The line with that number, or nullptr.
    const PlannedLine* Line(int number) const;
    // The row of a line, -1 when the line has none or doesn't exist.
    int RowOfLine(int number) const;
};

// The keyword of a custom slot ("PREBSP" ... "POSTBSPC"), empty for others.
const char* CustomSlotName(int slot);

// The plan of the batch file that MakeBatch writes for the same input.
Result<BatchPlan> MakeBatchPlan(const BatchInput& input);

// The plan of the given pieces (see MakeBatchPieces).
BatchPlan PlanOfPieces(const std::vector<BatchPiece>& pieces, bool logging);

// Adds the piece's lines to the plan, and a row for each that runs; a
// stage's row streams when `streams`.
void AddPiece(BatchPlan& plan, const BatchPiece& piece, bool streams);

// Adds the row of a stage left out of the batch file, with why.
void AddSkippedRow(BatchPlan& plan, Stage stage, const std::string& reason);

} // namespace build
