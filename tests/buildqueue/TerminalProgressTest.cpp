// What `orvane --build` prints and the exit status it ends with, from the
// maps' states alone.
#include "MapView.h"
#include "TerminalProgress.h"

#include <gtest/gtest.h>

using namespace buildqueue;
using progress::OutcomeKind;

namespace {

// Running `stage`, after the stages of the whole build that come before it.
MapView Running(const std::string& map, const std::string& stage, const std::string& phase,
                std::optional<double> fraction, double seconds = 0)
{
    // Fields not set here keep MapView's defaults, so each test states only what it compares.
    MapView v;
    v.map = map;
    v.state = MapState::Running;
    // The names stand in build order, and a stage's place in this list decides what counts as
    // started: "LIGHT" gives BSP, VIS, LIGHT. A name outside the list would match nothing and
    // leave all four started, which is why the custom "copy" views fill in their list by hand.
    for (const char* name : {"BSP", "VIS", "LIGHT", "BSPC"}) {
        if (stage.empty())
            break;
        // Added before the comparison below, so the running stage is itself in the started list.
        // PlainLines is expected to tell a stage from this list even when the map has moved past
        // it.
        v.started.push_back(name);
        if (stage == name)
            break;
    }
    v.stage = stage;
    v.phase = phase;
    v.fraction = fraction;
    v.seconds = seconds;
    return v;
}

// A map that is over, with all four stages marked as started whatever the outcome, even for
// "Failed at LIGHT". PlainLines compares started lists, so going from a Running view at VIS to
// this one adds LIGHT and BSPC.
MapView Ended(const std::string& map, OutcomeKind outcome, const std::string& title)
{
    MapView v;
    v.map = map;
    v.started = {"BSP", "VIS", "LIGHT", "BSPC"};
    v.state = MapState::Ended;
    v.outcome = outcome;
    v.outcomeTitle = title;
    return v;
}

// Sets nothing but the name: a default MapView is a map still waiting, which the counts in
// CountMaps below confirm.
MapView Waiting(const std::string& map)
{
    MapView v;
    v.map = map;
    return v;
}

// Closes every line with a bar, so one expected string checks the text, the order and the number
// of lines. Two lines "x" and "y" give "x|y|", and no lines give no text at all.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "|";
    return text;
}

} // namespace

// The signal is looked at first: when there is one, the status is 128 plus its number, so 2 gives
// 130 and 15 gives 143 whatever the maps did. Without a signal, a failed, stopped or unbuilt map
// gives 1, a leak gives 2 only if nothing gave 1, and otherwise the status is 0.
TEST(ExitStatus, FromTheMapsOutcomes)
{
    const MapView ok = Ended("a", OutcomeKind::Succeeded, "Build succeeded");
    const MapView warned = Ended("b", OutcomeKind::SucceededWithWarnings, "Build succeeded with 2 warnings");
    const MapView leaked = Ended("c", OutcomeKind::Leaked, "Map leaked");
    const MapView failed = Ended("d", OutcomeKind::Failed, "Failed at LIGHT");
    const MapView stopped = Ended("e", OutcomeKind::Stopped, "Build stopped");
    const MapView notBuilt = NotStartedView("f", "there is no map file f.map");
    struct Case {
        const char* name;
        std::vector<MapView> maps;
        int signal;
        int status;
    };
    // The failure in "a failure wins over a leak" stands after the leak, so a loop that returned
    // at the first bad map would give 2 here and not 1.
    const Case cases[] = {
        {"all built", {ok, warned}, 0, 0},
        {"a leak", {ok, leaked}, 0, 2},
        {"a failure wins over a leak", {leaked, failed, ok}, 0, 1},
        {"stopped from outside counts as failed", {ok, stopped}, 0, 1},
        {"a map that could not start", {ok, notBuilt}, 0, 1},
        {"Ctrl+C", {ok, stopped}, 2, 130},
        {"SIGTERM", {failed}, 15, 143},
        {"no maps", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExitStatus(c.maps, c.signal), c.status);
    }
}

// Each map in one count, so that a summary adds up: a map stopped while it
// ran is neither failed nor built, and one stopped before it started is
// neither stopped nor failed, while one that could not start did fail; a
// map with nothing to build (a .bsp entry beside its .map, BSPC at None)
// did not fail either.
TEST(CountMaps, EachMapInOneCount)
{
    MapView nothing = NotStartedView("k", "Nothing to build: every stage of k.bsp is None");
    // Set apart from the reason text, because NotStartedView is also used for maps that failed to
    // start. This flag is what moves the map from those counts to "nothing".
    nothing.nothingToBuild = true;
    const std::vector<MapView> maps = {
        Ended("a", OutcomeKind::Succeeded, "Build succeeded"),
        Ended("b", OutcomeKind::SucceededWithWarnings, "Build succeeded with 2 warnings"),
        Ended("c", OutcomeKind::Leaked, "Map leaked"),
        Ended("d", OutcomeKind::Failed, "Failed at LIGHT"),
        Ended("e", OutcomeKind::Stopped, "Build stopped"),
        NotStartedView("f", "there is no map file f.map"),
        NotStartedView("g", kStoppedBeforeStart),
        NotStartedView("h", kStoppedBeforeStart),
        Running("i", "VIS", "", std::nullopt),
        Waiting("j"),
        nothing,
    };
    // The eight expected counts add up to the eleven maps in the list: 2 + 1 + 2 + 1 + 2 + 1 + 1 +
    // 1 = 11. A new kind of map needs its own count, or the sum no longer holds.
    const MapCounts counts = CountMaps(maps);
    EXPECT_EQ(counts.built, 2);
    EXPECT_EQ(counts.leaked, 1);
    // Map d failed while it ran, and map f had no map file to start from.
    EXPECT_EQ(counts.failed, 2);
    EXPECT_EQ(counts.stopped, 1);
    // Maps g and h, told from f by the reason kStoppedBeforeStart. Changing how that reason is
    // compared would move them into the failed count.
    EXPECT_EQ(counts.notStarted, 2);
    EXPECT_EQ(counts.building, 1);
    EXPECT_EQ(counts.waiting, 1);
    EXPECT_EQ(counts.nothing, 1);
    EXPECT_FALSE(WentWrong(maps[6])) << "stopped before it started: nothing went wrong";
    EXPECT_FALSE(WentWrong(maps[10])) << "nothing to build: nothing went wrong";
    // WentWrong and ExitStatus differ on purpose here: the same map counts as no failure in a
    // summary, yet the status is 1 because it was not built.
    EXPECT_EQ(ExitStatus({maps[0], maps[10]}, 0), 1) << "a map not built is not a success for a script";
    EXPECT_TRUE(WentWrong(maps[5]));
    EXPECT_EQ(ExitStatus({maps[0], maps[6]}, 2), 130) << "after Ctrl+C as ever";
}

// PlainLines gets its lines by comparing two views of one map, with no memory of its own. Whatever
// happened between the two views must therefore be readable from the later one, which is what the
// started list is for.
TEST(PlainLines, TellWhatChanged)
{
    struct Case {
        const char* name;
        MapView before;
        MapView now;
        std::string lines;
    };
    // BSP's line has ended, its stream not yet, and VIS has started.
    MapView bspEnding = Running("box", "BSP", "FloodEntities", 0.5);
    // The shown stage stays BSP while the started list already holds VIS. The new entry alone must
    // produce the line, and BSP's unchanged phase and fraction must not be told again.
    bspEnding.started.push_back("VIS");
    // A custom line run twice.
    MapView copyOnce = Running("box", "", "", std::nullopt);
    // Running was called without a stage, so the list is empty until it is filled here. This view
    // holds two entries of one name and the next holds three, so only the length of the list shows
    // that the line ran again.
    copyOnce.started = {"copy", "copy"};
    copyOnce.stage = "copy";
    copyOnce.phase = "Copying";
    // Stage and phase stay the same as in the copied view. The phase is still expected again after
    // the stage line, since a new run starts its phases afresh.
    MapView copyTwice = copyOnce;
    copyTwice.started.push_back("copy");
    // Percentages are told in whole tenths, rounded down: 0.42 reads 40%, going from 0.35 to 0.41
    // passes a tenth, and going from 0.41 to 0.49 does not. A new stage or phase counts from zero
    // again, so 0.3 is news after 0.9 in the phase before, while 0.05 has not reached the first
    // tenth. Within one view the order is stages, then phase, then percentage, and an ended map
    // closes with its outcome.
    const Case cases[] = {
        {"nothing yet", Waiting("box"), Waiting("box"), ""},
        {"started, no row yet", Waiting("box"), Running("box", "", "", std::nullopt), ""},
        {"a stage starts", Waiting("box"), Running("box", "BSP", "", std::nullopt), "box: BSP|"},
        {"a stage starts in a phase and far on", Running("box", "VIS", "B", 1.0),
         Running("box", "LIGHT", "Lightmaps", 0.42), "box: LIGHT|box: LIGHT Lightmaps|box: LIGHT 40%|"},
        {"stages that ran in between are told too", Waiting("box"), Running("box", "LIGHT", "", std::nullopt),
         "box: BSP|box: VIS|box: LIGHT|"},
        {"and those of a map that ended in between", Running("box", "VIS", "", 0.5),
         Ended("box", OutcomeKind::Succeeded, "Build succeeded"), "box: LIGHT|box: BSPC|box: Build succeeded|"},
        {"a tenth passed", Running("box", "LIGHT", "P", 0.35), Running("box", "LIGHT", "P", 0.41),
         "box: LIGHT 40%|"},
        {"within the same tenth", Running("box", "LIGHT", "P", 0.41), Running("box", "LIGHT", "P", 0.49), ""},
        {"a new phase starts from nothing", Running("box", "VIS", "A", 0.9), Running("box", "VIS", "B", 0.05),
         "box: VIS B|"},
        {"a new phase already on", Running("box", "VIS", "A", 0.9), Running("box", "VIS", "B", 0.3),
         "box: VIS B|box: VIS 30%|"},
        {"the end", Running("box", "BSPC", "", std::nullopt), Ended("box", OutcomeKind::Leaked, "Map leaked"),
         "box: Map leaked|"},
        {"the end told once", Ended("box", OutcomeKind::Leaked, "Map leaked"),
         Ended("box", OutcomeKind::Leaked, "Map leaked"), ""},
        {"could not start", Waiting("box"), NotStartedView("box", "no runner"), "box: Not built: no runner|"},
        // The compiler opens each stage with a phase of its name: told once.
        {"a phase that repeats the stage's name", Waiting("box"), Running("box", "BSP", "BSP", std::nullopt),
         "box: BSP|"},
        {"in any case", Running("box", "BSP", "BSP", std::nullopt), Running("box", "VIS", "Vis", std::nullopt),
         "box: VIS|"},
        {"and further on", Running("box", "LIGHT", "Light", std::nullopt), Running("box", "LIGHT", "light", 0.2),
         "box: LIGHT 20%|"},
        {"its next phase is news", Running("box", "BSP", "BSP", std::nullopt),
         Running("box", "BSP", "FloodEntities", std::nullopt), "box: BSP FloodEntities|"},
        {"a stage waiting for its stream while the next starts is no news", Running("box", "BSP", "FloodEntities", 0.5),
         bspEnding, "box: VIS|"},
        {"a line of the same name again is", copyOnce, copyTwice, "box: copy|box: copy Copying|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Joined(PlainLines(c.before, c.now)), c.lines);
    }
}

TEST(ProgressBars, OneLineEachForTheRunningMaps)
{
    // One map of each sort: running with a known fraction, ended, running without a fraction, and
    // two waiting. The names differ in length to show the padding.
    const std::vector<MapView> maps = {Running("box", "LIGHT", "Lightmaps", 0.4, 12.5),
                                       Ended("arena", OutcomeKind::Succeeded, "Build succeeded"),
                                       Running("longer_map", "VIS", "", std::nullopt, 3), Waiting("w1"),
                                       Waiting("w2")};
    const std::vector<std::string> lines = ProgressBars(maps, 100);
    // Two bars and one line for both waiting maps; the ended map gets none. An assertion that
    // stops the test, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    // The name is padded to the ten characters of "longer_map" and one space follows, so the stage
    // starts in the twelfth column of both bars. The stage is padded to the five letters of LIGHT
    // in the same way.
    EXPECT_EQ(lines[0].rfind("box        LIGHT [", 0), 0u) << lines[0];
    // Seconds are cut, not rounded: 12.5 shows as 0:12.
    EXPECT_NE(lines[0].find("]  40%  0:12  Lightmaps"), std::string::npos) << lines[0];
    const std::size_t open = lines[0].find('[');
    const std::size_t close = lines[0].find(']');
    const std::string bar = lines[0].substr(open + 1, close - open - 1);
    // The filled part is rounded down to whole cells, as the integer division does here: a bar of
    // 52 cells at 0.4 has 208 / 10 = 20 marks.
    EXPECT_EQ(std::count(bar.begin(), bar.end(), '#'), static_cast<long>(bar.size() * 4 / 10));
    EXPECT_NE(lines[1].find("longer_map VIS   ["), std::string::npos) << lines[1];
    // A phase without a fraction shows dots in place of the percentage, so an unknown amount is
    // not mistaken for 0%.
    EXPECT_NE(lines[1].find("]  ...  0:03"), std::string::npos) << "a phase without dots: " << lines[1];
    EXPECT_EQ(lines[2], "2 maps wait to start");
    // Each line must stay shorter than the terminal, at most 79 characters at width 80. A line
    // that wrapped would take two rows, and Redraw, which goes up by a number of lines, would then
    // leave part of the old bars standing.
    for (int width : {20, 40, 80}) {
        for (const std::string& line : ProgressBars(maps, width))
            EXPECT_LT(line.size(), static_cast<std::size_t>(std::max(width, 20))) << "never wraps at " << width;
    }
}

// The first argument is how many lines the last drawing left on the screen. The sequence goes up
// that many rows, returns to the first column and erases down to the end of the screen before
// writing anything new.
TEST(Redraw, ReplacesTheBarsInPlace)
{
    // With nothing drawn yet there is no cursor movement at all. Terminals commonly take a count
    // of 0 as 1, so sending it would erase the line above.
    EXPECT_EQ(Redraw(0, {}, {"bar"}), "\r\x1b[Jbar\n");
    // Lasting lines go before the bars. The next call goes up by the number of bars only, so these
    // stay above and are not erased.
    EXPECT_EQ(Redraw(2, {"box: Build succeeded"}, {"bar"}), "\x1b[2A\r\x1b[Jbox: Build succeeded\nbar\n");
    EXPECT_EQ(Redraw(1, {}, {}), "\x1b[1A\r\x1b[J");
}

TEST(OutcomeLine, NamesTheLogAndWhereItWentWrongTheOutput)
{
    // A build with warnings still succeeded, so the output path is left out although it was passed
    // in.
    EXPECT_EQ(OutcomeLine(Ended("box", OutcomeKind::SucceededWithWarnings, "Build succeeded with 2 warnings"),
                          "/l/box.log", "/a/box.out"),
              "box: Build succeeded with 2 warnings (log /l/box.log)");
    EXPECT_EQ(OutcomeLine(Ended("box", OutcomeKind::Failed, "Failed at LIGHT"), "/l/box.log", "/a/box.out"),
              "box: Failed at LIGHT (log /l/box.log, output /a/box.out)");
    EXPECT_EQ(OutcomeLine(NotStartedView("x", "there is no map file x.map"), "", ""),
              "x: Not built: there is no map file x.map");
}

TEST(ViewOf, TheNewestRowThatRuns)
{
    build::BatchPlan plan;
    for (const char* name : {"BSP", "VIS"}) {
        build::PlanRow row;
        row.name = name;
        row.streams = true;
        // The row is pushed further down, so the list is still empty in the first round: BSP
        // first, then VIS.
        row.stage = plan.rows.empty() ? build::Stage::Bsp : build::Stage::Vis;
        // Line numbers count from 1 and are taken before the push: 0 + 1 for BSP, 1 + 1 for VIS.
        // The row index below is taken after the push, so it counts from 0. Moving either push
        // breaks the link between a line and its row.
        row.firstLine = row.lastLine = static_cast<int>(plan.rows.size()) + 1;
        plan.rows.push_back(row);
        build::PlannedLine line;
        line.number = row.firstLine;
        line.role = build::BatchLineRole::Stage;
        line.row = static_cast<int>(plan.rows.size()) - 1;
        plan.lines.push_back(line);
    }
    progress::BuildProgress model(plan, "box", nullptr);
    report::RunnerEvent e;
    e.kind = report::RunnerEventKind::LineStart;
    e.line = 1;
    model.RunnerEvent(e);
    model.ConnectionOpened(); // BSP's stream, still open when its line ends
    e.kind = report::RunnerEventKind::LineEnd;
    model.RunnerEvent(e);
    e.kind = report::RunnerEventKind::LineStart;
    e.line = 2;
    model.RunnerEvent(e);
    // Checks the premise: BSP must still be running beside VIS. If the model had closed the row
    // already, the next check would pass without having to choose between two running rows.
    ASSERT_EQ(model.Rows()[0].state, progress::RowState::Running);
    EXPECT_EQ(ViewOf("box", model, false).stage, "VIS");
}

TEST(ViewOf, TheRowThatRuns)
{
    build::BatchPlan plan;
    for (const char* name : {"BSP", "VIS"}) {
        build::PlanRow row;
        row.name = name;
        // As in the test above, numbers start at 1 and row indexes at 0. These rows do not set
        // streams, so a line's end is enough to finish its row.
        row.firstLine = row.lastLine = static_cast<int>(plan.rows.size()) + 1;
        plan.rows.push_back(row);
        build::PlannedLine line;
        line.number = row.firstLine;
        line.role = build::BatchLineRole::Stage;
        line.row = static_cast<int>(plan.rows.size()) - 1;
        plan.lines.push_back(line);
    }
    progress::TimePoint now{};
    // The model reads the time through a reference to a local variable, so the test decides how
    // much time passes and can compare seconds exactly. The variable is declared before the model
    // and so outlives it.
    progress::BuildProgress model(plan, "box", [&now] { return now; });
    report::RunnerEvent e;
    e.kind = report::RunnerEventKind::LineStart;
    e.line = 1;
    model.RunnerEvent(e);
    now += std::chrono::seconds(3);
    // The clock has moved but no event has come, so the tick lets the model take in the new time
    // before the view is made.
    model.Tick();
    MapView view = ViewOf("box", model, false);
    EXPECT_EQ(view.state, MapState::Running);
    EXPECT_EQ(view.stage, "BSP");
    EXPECT_DOUBLE_EQ(view.seconds, 3.0);
    e.kind = report::RunnerEventKind::LineEnd;
    model.RunnerEvent(e);
    e.kind = report::RunnerEventKind::BatchEnd;
    model.RunnerEvent(e);
    view = ViewOf("box", model, true);
    EXPECT_EQ(view.state, MapState::Ended);
    EXPECT_EQ(view.outcomeTitle, "Build succeeded");
    // The clock has not moved since the tick, so the total equals the three seconds seen while BSP
    // ran.
    EXPECT_DOUBLE_EQ(view.totalSeconds, 3.0);
}
