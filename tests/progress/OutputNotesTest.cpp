// What an outcome says of the compiled map's files: a new .bsp beside the
// .aas of an older one, when BSPC did not run.

#include "OutputNotes.h"

#include <gtest/gtest.h>

using namespace progress;
using mapview::LinFileState;

namespace {

// The size is the same in each state made here, so two states differ only by time and inode. The
// default inode 1 stands for the file that was there before; the cases pass 2 or 3 for one written
// anew.
LinFileState File(std::int64_t modified, std::uint64_t inode = 1)
{
    LinFileState state;
    state.exists = true;
    state.modified = modified;
    state.size = 100;
    state.inode = inode;
    return state;
}

// The row's kind keeps its default, which BspcRan must take for a stage's row; the last check
// below changes just that field.
ProgressRow Row(build::Stage stage, RowState state)
{
    ProgressRow row;
    row.name = build::StageKey(stage);
    row.stage = stage;
    row.state = state;
    return row;
}

} // namespace

TEST(OutputNotes, AnAasOlderThanTheNewBspWhenBspcDidNotRun)
{
    const LinFileState none;
    const LinFileState oldAas = File(1000);
    const LinFileState oldBsp = File(1000);
    const LinFileState newBsp = File(5000, 2);
    struct Case {
        const char* name;
        // In order: the .bsp before and after the run, then the .aas before and after it.
        OutputFiles files;
        bool bspcRan;
        bool noted;
    };
    // The tie is what needs care. An .aas left untouched at 1000 is noted even beside a .bsp of
    // 1000, but one with a new inode at 5000 beside a .bsp of 5000 is not; with a new inode at
    // 3000 it is older and noted again.
    const Case cases[] = {
        {"a new .bsp, the old .aas", {oldBsp, newBsp, oldAas, oldAas}, false, true},
        {"the first .bsp beside an .aas of elsewhere", {none, newBsp, oldAas, oldAas}, false, true},
        {"BSPC ran", {oldBsp, newBsp, oldAas, File(6000, 3)}, true, false},
        {"no new .bsp (up to date, or BSP failed before writing)", {oldBsp, oldBsp, oldAas, oldAas}, false, false},
        {"no .aas", {oldBsp, newBsp, none, none}, false, false},
        // In the same tick of a coarse clock as the .bsp: still not its own.
        {"the old .aas as new as the .bsp by the clock", {oldBsp, File(1000, 2), oldAas, oldAas}, false, true},
        {"an .aas a line of the user's made after the .bsp", {oldBsp, newBsp, oldAas, File(5000, 3)}, false, false},
        {"an .aas a line of the user's made before the .bsp", {oldBsp, newBsp, oldAas, File(3000, 3)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> note = StaleBotAreasNote(c.files, c.bspcRan, "box");
        EXPECT_EQ(note.has_value(), c.noted);
        // The check above doesn't end the test when it fails, so the text is read only if there is
        // one.
        if (note) {
            EXPECT_EQ(*note, "The bots' areas are out of date: BSPC did not run, and box.aas is older than box.bsp");
        }
    }
}

TEST(OutputNotes, BspcRanWhenItsRowStarted)
{
    using build::Stage;
    EXPECT_FALSE(BspcRan({Row(Stage::Bsp, RowState::Done), Row(Stage::Light, RowState::Done)}));
    for (RowState state : {RowState::Waiting, RowState::Skipped, RowState::NotStarted})
        EXPECT_FALSE(BspcRan({Row(Stage::Bsp, RowState::Done), Row(Stage::Bspc, state)})) << static_cast<int>(state);
    // A failed or stopped run counts too: the stage had started, whatever became of it.
    for (RowState state : {RowState::Running, RowState::Done, RowState::DoneWithWarnings, RowState::Failed,
                           RowState::Stopped})
        EXPECT_TRUE(BspcRan({Row(Stage::Bsp, RowState::Done), Row(Stage::Bspc, state)})) << static_cast<int>(state);
    // A line of the user's own named BSPC is not the stage.
    ProgressRow custom = Row(Stage::Bspc, RowState::Done);
    // The same row as a stage's would count, as the loop above shows for Done, so the kind alone
    // decides here.
    custom.kind = build::PlanRowKind::Custom;
    EXPECT_FALSE(BspcRan({custom}));
}
