/*
 * Turns the text pieces of a batch file into numbered lines and progress rows, so that a line
 * number reported by the runner leads to its row. Pieces go through AddPiece one after another;
 * line numbers and row indexes come from the current sizes of the plan's two lists, so pieces have
 * to be added in the order of the file. A skipped stage adds a row but no lines, which leaves the
 * numbering alone.
 */
#include "BatchPlan.h"

#include "BatchSyntax.h"
#include "BuildPlan.h"
#include "TextFile.h"

namespace build {

// The pointer goes into the lines vector, so adding further pieces to the plan can leave it
// dangling.
const PlannedLine* BatchPlan::Line(int number) const
{
    // Number 0 has to be refused here, as number - 1 would otherwise index before the first line.
    if (number < 1 || static_cast<size_t>(number) > lines.size())
        return nullptr;
    return &lines[static_cast<size_t>(number - 1)];
}

int BatchPlan::RowOfLine(int number) const
{
    const PlannedLine* line = Line(number);
    return line ? line->row : -1;
}

const char* CustomSlotName(int slot)
{
    // The names stand in pairs matching AddStagePieces: slot 2 * stage goes before the stage, 2 *
    // stage + 1 after it. Slot 5 is thus POSTLIGHT.
    static const char* const names[] = {"PREBSP", "POSTBSP", "PREVIS", "POSTVIS",
                                        "PRELIGHT", "POSTLIGHT", "PREBSPC", "POSTBSPC"};
    if (slot < 0 || slot >= 8)
        return "";
    return names[slot];
}

void AddPiece(BatchPlan& plan, const BatchPiece& piece, bool streams)
{
    // Each piece is followed by CR LF, so it starts a line of its own and
    // splits exactly as the runner splits the whole file.
    std::vector<std::string> split = platform::SplitLines(piece.text + "\r\n");
    int stageRow = -1;
    for (std::string& text : split) {
        PlannedLine line;
        line.number = static_cast<int>(plan.lines.size()) + 1;
        line.stage = piece.stage;
        line.slot = piece.slot;
        const platform::BatchLineKind kind = platform::ClassifyBatchLine(text).kind;
        switch (piece.role) {
        case BatchPieceRole::Stage:
            line.role = kind == platform::BatchLineKind::Nothing ? BatchLineRole::Nothing : BatchLineRole::Stage;
            break;
        case BatchPieceRole::Game:
            line.role = kind == platform::BatchLineKind::Nothing ? BatchLineRole::Nothing : BatchLineRole::Game;
            break;
        case BatchPieceRole::Folder:
            line.role = kind == platform::BatchLineKind::Nothing ? BatchLineRole::Nothing : BatchLineRole::Folder;
            break;
        case BatchPieceRole::Pause:
        case BatchPieceRole::Custom:
            switch (kind) {
            case platform::BatchLineKind::Nothing:
                line.role = BatchLineRole::Nothing;
                break;
            case platform::BatchLineKind::Remark:
            case platform::BatchLineKind::Echo:
                line.role = BatchLineRole::Echo;
                break;
            case platform::BatchLineKind::Pause:
                line.role = BatchLineRole::Pause;
                break;
            case platform::BatchLineKind::Command:
                line.role = BatchLineRole::Custom;
                break;
            }
            break;
        }
        if (line.role == BatchLineRole::Stage) {
            if (stageRow < 0) {
                PlanRow row;
                row.kind = PlanRowKind::Stage;
                row.stage = piece.stage;
                row.name = StageKey(piece.stage);
                row.streams = streams;
                row.firstLine = line.number;
                stageRow = static_cast<int>(plan.rows.size());
                plan.rows.push_back(row);
            }
            plan.rows[static_cast<size_t>(stageRow)].lastLine = line.number;
            line.row = stageRow;
        } else if (line.role == BatchLineRole::Custom) {
            PlanRow row;
            row.kind = PlanRowKind::Custom;
            row.stage = piece.stage;
            row.slot = piece.slot;
            row.name = std::string(platform::ClassifyBatchLine(text).text);
            row.firstLine = row.lastLine = line.number;
            line.row = static_cast<int>(plan.rows.size());
            // Line numbers start at 1, so 0 still means that no game line was found; if the launch
            // line is split, its first part keeps the number.
            plan.rows.push_back(row);
        } else if (line.role == BatchLineRole::Game && plan.gameLine == 0) {
            plan.gameLine = line.number;
        }
        // The move comes last because the classification and the row name above still read text.
        line.text = std::move(text);
        plan.lines.push_back(std::move(line));
    }
}

void AddSkippedRow(BatchPlan& plan, Stage stage, const std::string& reason)
{
    // firstLine and lastLine stay 0, so no line leads to this row; it holds the stage's place
    // among the rows.
    PlanRow row;
    row.kind = PlanRowKind::Stage;
    row.stage = stage;
    row.name = StageKey(stage);
    row.skipped = reason;
    plan.rows.push_back(std::move(row));
}

BatchPlan PlanOfPieces(const std::vector<BatchPiece>& pieces, bool logging)
{
    BatchPlan plan;
    for (const BatchPiece& piece : pieces)
        AddPiece(plan, piece, logging && piece.stage != Stage::Bspc);
    return plan;
}

Result<BatchPlan> MakeBatchPlan(const BatchInput& input)
{
    Result<BuildPlan> plan = MakeBuildPlan(input);
    if (!plan)
        return plan.error();
    return BatchPlanOfPlan(*plan);
}

} // namespace build
