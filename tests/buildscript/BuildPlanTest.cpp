/*
 * Checks the plan of a build as a value: how it is made from the input, changed for a shorter
 * build, and turned into batch text, numbered lines with rows, and lines fit for comparing two
 * builds. Most tests begin with one full input, alter it or pass its plan through change
 * functions, and compare the results with lines written out by hand. A change takes a plan and
 * gives back a new one, so changes can be chained and a plan that was copied in stays as it was.
 * The text and the numbered lines are derived separately from the same plan, and the tests hold
 * the two together line by line.
 */
#include "BuildPlan.h"

#include "PlanChanges.h"

#include <gtest/gtest.h>

#include <functional>

using namespace build;

namespace {

// The expected texts below are built on the paths that Input() sets: /q, /g, and m as the entry's
// first folder. A change to one side needs the same change on the other.
const std::string Q3 = "\"/q\" -fs_basepath \"/g\" -fs_game \"m\"";
const std::string Map = "\"/g/m/maps/box.map\"";
const std::string Bsp = "\"/g/m/maps/box.bsp\"";
// BSPC runs in the map's folder.
const std::string kPushd = "pushd \"/g/m/maps\"";

// A Q3Map2 line with the stage's action and switches, logging on port 468.
std::string Q3Line(const std::string& switches)
{
    // The switches bring their own leading space and include the stage's action, as in " -light
    // -fast -filter". The port is the one Input() sets, so this fits only plans with logging on.
    return Q3 + switches + " -connect 127.0.0.1:468 " + Map;
}

std::string BspcLine(const std::string& action, const std::string& switches)
{
    // BSPC differs from Q3Map2 in two ways: its switches follow the file, and it gets no -connect
    // even when logging is on.
    return "\"/b\"" + action + " " + Bsp + switches;
}

// Every stage on, a line that runs a program in each custom slot, a pause
// after each stage, logging and the game line.
BatchInput Input()
{
    BatchInput in;
    in.separator = '/';
    in.entry = "m/maps/box.map";
    in.q3map2 = "/q";
    in.gameDir = "/g";
    in.bspcExe = "/b";
    in.gameExe = "/g/q3";
    in.bspcAvailable = true;
    // LIGHT is the one Custom stage, so its switches come from commandTexts, while the Normal
    // stages take theirs from normalCommands. Both sources are thereby covered by a single plan.
    in.modes = {StageMode::Normal, StageMode::Normal, StageMode::Custom, StageMode::Normal};
    in.commandTexts[static_cast<size_t>(Stage::Light)] = " -fast -filter";
    in.normalCommands = {"-meta", "", "", "-forcesidesvisible"};
    // Two slots for each stage, before and after, in the order of the stages. Slot 0 comes before
    // BSP, slot 1 after it, and slot 7 after BSPC.
    in.customLines = {"tool prebsp",   "tool postbsp",   "tool previs",   "tool postvis",
                      "tool prelight", "tool postlight", "tool prebspc",  "tool postbspc"};
    in.pauseAfter = {true, true, true, true};
    in.playAfterBuild = true;
    in.useLogging = true;
    in.logPort = 468;
    return in;
}

BuildPlan PlanOf(const BatchInput& in)
{
    Result<BuildPlan> plan = MakeBuildPlan(in);
    EXPECT_TRUE(plan) << plan.error().description;
    // After a failure the test goes on with an empty plan, so it reports differing lines instead
    // of reading a value that isn't there.
    return plan ? *plan : BuildPlan{};
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    // The line break at the end of the text makes no empty last line, but an empty line in between
    // is kept: "a\r\n\r\nb\r\n" gives "a", "" and "b".
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        // Without a further line break the length is far too large, and substr cuts it to the rest
        // of the text.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// Each row as "name first-last", "name first" for a row of one line, or
// "name skipped (...)"; a stage row that streams ends in " ~".
std::vector<std::string> Rows(const BatchPlan& plan)
{
    std::vector<std::string> rows;
    for (const PlanRow& row : plan.rows) {
        std::string text = row.name + " ";
        // A skipped row stands for no line of the batch file, so its reason is shown where the
        // line numbers would be.
        if (!row.skipped.empty())
            text += row.skipped;
        else
            text += std::to_string(row.firstLine) +
                    (row.lastLine == row.firstLine ? std::string() : "-" + std::to_string(row.lastLine));
        rows.push_back(text + (row.streams ? " ~" : ""));
    }
    return rows;
}

// A plan made by hand: its text, lines and rows, the way the runner and the
// progress will see them.
TEST(BuildPlan, TextLinesAndRowsOfAPlan)
{
    BuildPlan plan;
    PlannedStage bsp;
    bsp.stage = Stage::Bsp;
    // The stage's own -threads 8 gives way to the 2 that the run hands out, and the port follows
    // it. The last field decides whether the switches go behind the file, as BSPC below needs.
    bsp.command = {"\"/q\"", " -fs_basepath \"/g\"", "", " -meta -threads 8", 2, 7525, "\"/g/box.map\"", false};
    // One slot can hold several lines. These four cover an echo, an empty line, a remark and a
    // program to run, of which the program alone gets a row.
    bsp.customBefore = "echo start\r\n\r\nrem note\r\ncp a b";
    bsp.customAfter = "pause";
    bsp.pauseAfter = true;
    PlannedStage light;
    light.stage = Stage::Light;
    light.command = {"\"/q\"", " -fs_basepath \"/g\"", " -light", "", 0, 0, "\"/g/box.map\"", false};
    // A reason in this field is what makes a stage skipped. Its line and its custom lines leave
    // the batch text, but the command is still there and StageLine can give it.
    light.skipped = "skipped (unchanged)";
    light.customBefore = "cp skipped too";
    PlannedStage bspc;
    bspc.stage = Stage::Bspc;
    bspc.command = {"\"/b\"", "", " -reach", " -forcesidesvisible", 2, 0, "\"/g/box.bsp\"", true};
    plan.stages = {bsp, light, bspc};
    plan.gameLine = "\"/g/q3\" +devmap \"box\"";

    EXPECT_EQ(StageArguments(bsp.command),
              " -fs_basepath \"/g\" -meta -threads 2 -connect 127.0.0.1:7525 \"/g/box.map\"");
    EXPECT_EQ(StageArguments(bspc.command), " -reach \"/g/box.bsp\" -forcesidesvisible -threads 2");
    EXPECT_EQ(StageLine(light.command), "\"/q\" -fs_basepath \"/g\" -light \"/g/box.map\"");

    // "pause" in small letters is the custom line after BSP, "Pause" the one pauseAfter adds. Both
    // are kept, in that order.
    EXPECT_EQ(BatchTextOfPlan(plan), "echo start\r\n"
                                     "\r\n"
                                     "rem note\r\n"
                                     "cp a b\r\n"
                                     "\"/q\" -fs_basepath \"/g\" -meta -threads 2 -connect 127.0.0.1:7525 "
                                     "\"/g/box.map\"\r\n"
                                     "pause\r\n"
                                     "Pause\r\n"
                                     "\"/b\" -reach \"/g/box.bsp\" -forcesidesvisible -threads 2\r\n"
                                     "\"/g/q3\" +devmap \"box\"\r\n");
    const BatchPlan lines = BatchPlanOfPlan(plan);
    EXPECT_EQ(Rows(lines), (std::vector<std::string>{"cp a b 4", "BSP 5 ~", "LIGHT skipped (unchanged)", "BSPC 8"}));
    std::vector<BatchLineRole> roles;
    for (const PlannedLine& line : lines.lines)
        roles.push_back(line.role);
    using R = BatchLineRole;
    EXPECT_EQ(roles, (std::vector<R>{R::Echo, R::Nothing, R::Echo, R::Custom, R::Stage, R::Pause, R::Pause, R::Stage,
                                    R::Game}));
    EXPECT_EQ(lines.gameLine, 9);
    EXPECT_EQ(lines.lines[3].slot, 0);
    EXPECT_EQ(lines.lines[5].slot, 1);
    // Rows are counted from 0 and the skipped LIGHT row counts as well, so BSPC is row 3.
    EXPECT_EQ(lines.RowOfLine(8), 3);
}

// The changes a shorter build makes, each applied to the plan of the full
// build: the batch file's lines, and the rows the progress shows with the
// lines they stand for.
TEST(BuildPlan, ChangesOfThePlan)
{
    using Change = std::function<BuildPlan(BuildPlan)>;
    const Change skipVis = [](BuildPlan p) { return SkipStage(std::move(p), Stage::Vis); };
    const Change skipLight = [](BuildPlan p) { return SkipStage(std::move(p), Stage::Light); };
    const Change onlyEnts = [](BuildPlan p) { return AddStageSwitch(std::move(p), Stage::Bsp, "-onlyents"); };
    const Change reach = [](BuildPlan p) { return ReachInsteadOfBsp2aas(std::move(p)); };
    // The base game is a parameter because it decides whether the line names one with
    // -fs_basegame.
    auto fixAas = [](const char* baseGame) {
        return Change([baseGame](BuildPlan p) { return FixAasInsteadOfBspc(std::move(p), baseGame); });
    };
    // Q3Map2 with the BSP stage's game switches, no port, no thread share, no
    // switch of BSPC's, in BSPC's place and folder.
    const std::string fixAasLine = Q3 + " -fixaas " + Bsp;
    const BuildPlan full = PlanOf(Input());
    // If the plan had no game line, this text would show up in the comparison instead of an empty
    // optional being read.
    const std::string game = full.gameLine.value_or("<no game line>");

    // The changes are applied from left to right, and the lines and rows are what the plan must
    // give after the last one.
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::vector<std::string> lines;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"the full build",
         {},
         {"tool prebsp", Q3Line(" -meta"), "tool postbsp", "Pause", "tool previs", Q3Line(" -vis"), "tool postvis",
          "Pause", "tool prelight", Q3Line(" -light -fast -filter"), "tool postlight", "Pause", "tool prebspc",
          kPushd, BspcLine(" -bsp2aas", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "tool previs 5", "VIS 6 ~", "tool postvis 7",
          "tool prelight 9", "LIGHT 10 ~", "tool postlight 11", "tool prebspc 13", "BSPC 15", "tool postbspc 17"}},
        {"VIS and LIGHT skipped: their custom lines and pauses go with them, BSP's pause stays",
         {skipVis, skipLight},
         {"tool prebsp", Q3Line(" -meta"), "tool postbsp", "Pause", "tool prebspc",
          kPushd, BspcLine(" -bsp2aas", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "VIS skipped (unchanged)", "LIGHT skipped (unchanged)",
          "tool prebspc 5", "BSPC 7", "tool postbspc 9"}},
        {"BSP with -onlyents after its own switches, before the map path",
         {onlyEnts},
         {"tool prebsp", Q3Line(" -meta -onlyents"), "tool postbsp", "Pause", "tool previs", Q3Line(" -vis"),
          "tool postvis", "Pause", "tool prelight", Q3Line(" -light -fast -filter"), "tool postlight", "Pause",
          "tool prebspc", kPushd, BspcLine(" -bsp2aas", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "tool previs 5", "VIS 6 ~", "tool postvis 7",
          "tool prelight 9", "LIGHT 10 ~", "tool postlight 11", "tool prebspc 13", "BSPC 15", "tool postbspc 17"}},
        {"BSPC with -reach in place of -bsp2aas",
         {reach},
         {"tool prebsp", Q3Line(" -meta"), "tool postbsp", "Pause", "tool previs", Q3Line(" -vis"), "tool postvis",
          "Pause", "tool prelight", Q3Line(" -light -fast -filter"), "tool postlight", "Pause", "tool prebspc",
          kPushd, BspcLine(" -reach", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "tool previs 5", "VIS 6 ~", "tool postvis 7",
          "tool prelight 9", "LIGHT 10 ~", "tool postlight 11", "tool prebspc 13", "BSPC 15", "tool postbspc 17"}},
        {"entities only: BSP -onlyents, VIS and LIGHT skipped, BSPC -reach",
         {skipVis, skipLight, onlyEnts, reach},
         {"tool prebsp", Q3Line(" -meta -onlyents"), "tool postbsp", "Pause", "tool prebspc",
          kPushd, BspcLine(" -reach", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "VIS skipped (unchanged)", "LIGHT skipped (unchanged)",
          "tool prebspc 5", "BSPC 7", "tool postbspc 9"}},
        {"lights changed: BSP -onlyents, VIS skipped, LIGHT, BSPC -reach",
         {skipVis, onlyEnts, reach},
         {"tool prebsp", Q3Line(" -meta -onlyents"), "tool postbsp", "Pause", "tool prelight",
          Q3Line(" -light -fast -filter"), "tool postlight", "Pause", "tool prebspc",
          kPushd, BspcLine(" -reach", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "VIS skipped (unchanged)", "tool prelight 5", "LIGHT 6 ~",
          "tool postlight 7", "tool prebspc 9", "BSPC 11", "tool postbspc 13"}},
        {"entities only, the routes kept: Q3Map2 -fixaas in BSPC's place",
         {skipVis, skipLight, onlyEnts, fixAas("")},
         {"tool prebsp", Q3Line(" -meta -onlyents"), "tool postbsp", "Pause", "tool prebspc", kPushd, fixAasLine,
          "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "VIS skipped (unchanged)", "LIGHT skipped (unchanged)",
          "tool prebspc 5", "BSPC 7", "tool postbspc 9"}},
        {"-fixaas with the base game of the settings; baseq3 in any case is the default, named nowhere",
         {skipVis, skipLight, fixAas("baseoa")},
         {"tool prebsp", Q3Line(" -meta"), "tool postbsp", "Pause", "tool prebspc", kPushd,
          Q3 + " -fs_basegame \"baseoa\" -fixaas " + Bsp, "popd", "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "VIS skipped (unchanged)", "LIGHT skipped (unchanged)",
          "tool prebspc 5", "BSPC 7", "tool postbspc 9"}},
        {"-fixaas with baseq3 named as the base game",
         {skipVis, skipLight, fixAas("BaseQ3")},
         {"tool prebsp", Q3Line(" -meta"), "tool postbsp", "Pause", "tool prebspc", kPushd, fixAasLine, "popd",
          "tool postbspc", "Pause", game},
         {"tool prebsp 1", "BSP 2 ~", "tool postbsp 3", "VIS skipped (unchanged)", "LIGHT skipped (unchanged)",
          "tool prebspc 5", "BSPC 7", "tool postbspc 9"}},
        {"the first stage skipped, with another reason",
         {[](BuildPlan p) { return SkipStage(std::move(p), Stage::Bsp, "skipped (kept)"); }, skipLight},
         {"tool previs", Q3Line(" -vis"), "tool postvis", "Pause", "tool prebspc",
          kPushd, BspcLine(" -bsp2aas", " -forcesidesvisible"), "popd", "tool postbspc", "Pause", game},
         {"BSP skipped (kept)", "tool previs 1", "VIS 2 ~", "tool postvis 3", "LIGHT skipped (unchanged)",
          "tool prebspc 5", "BSPC 7", "tool postbspc 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so no change carries over into the next case.
        BuildPlan plan = full;
        for (const Change& change : c.changes)
            plan = change(std::move(plan));
        EXPECT_EQ(TextLines(BatchTextOfPlan(plan)), c.lines);
        const BatchPlan lines = BatchPlanOfPlan(plan);
        EXPECT_EQ(Rows(lines), c.rows);
        // The game line is the last one in each case, so its number equals the number of lines.
        EXPECT_EQ(lines.gameLine, static_cast<int>(c.lines.size()));
        // The sizes must agree before the loop below indexes both vectors, hence the check that
        // ends the test.
        ASSERT_EQ(lines.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(lines.lines[i].text, c.lines[i]) << "line " << i + 1;
    }
}

// A switch added goes before the thread share and the feedback port; a
// change that finds nothing to change leaves the plan as it was.
TEST(BuildPlan, ChangesWithAThreadShareAndChangesThatDontApply)
{
    BatchInput in = Input();
    in.threads = 2;
    // Custom lines, pauses and the game line are off, which leaves the stage lines and BSPC's
    // folder lines: six in all, with BSPC at index 4.
    in.customLines = {};
    in.pauseAfter = {};
    in.playAfterBuild = false;
    BuildPlan plan = ReachInsteadOfBsp2aas(AddStageSwitch(PlanOf(in), Stage::Bsp, "-onlyents"));
    EXPECT_EQ(TextLines(BatchTextOfPlan(plan)),
              (std::vector<std::string>{Q3Line(" -meta -onlyents -threads 2"), Q3Line(" -vis -threads 2"),
                                        Q3Line(" -light -fast -filter -threads 2"),
                                        kPushd, BspcLine(" -reach", " -forcesidesvisible -threads 2"), "popd"}));

    const std::string before = BatchTextOfPlan(plan);
    // The same changes a second time, and -fast, which LIGHT already has from its own switches.
    // Adding a switch twice would make an unchanged build look changed when lines are compared.
    plan = AddStageSwitch(std::move(plan), Stage::Bsp, "-onlyents");
    plan = AddStageSwitch(std::move(plan), Stage::Light, "-fast");
    plan = ReachInsteadOfBsp2aas(std::move(plan));
    EXPECT_EQ(BatchTextOfPlan(plan), before) << "a switch already there is not added again";
    // The plan is copied into the call, and BSPC is already at -reach there, so the replacement
    // works whichever action the line had before.
    EXPECT_EQ(TextLines(BatchTextOfPlan(FixAasInsteadOfBspc(plan, "baseoa"))).at(4),
              Q3 + " -fs_basegame \"baseoa\" -fixaas " + Bsp)
        << "-fixaas takes no thread share";

    in.modes[static_cast<size_t>(Stage::Bspc)] = StageMode::None;
    in.modes[static_cast<size_t>(Stage::Vis)] = StageMode::None;
    const BuildPlan without = PlanOf(in);
    // Each of these four changes aims at VIS or BSPC, and the plan holds neither of them.
    const BuildPlan changed = AddStageSwitch(
        SkipStage(FixAasInsteadOfBspc(ReachInsteadOfBsp2aas(without), "baseoa"), Stage::Vis), Stage::Bspc, "-x");
    EXPECT_EQ(BatchTextOfPlan(changed), BatchTextOfPlan(without));
    EXPECT_EQ(Rows(BatchPlanOfPlan(changed)), (std::vector<std::string>{"BSP 1 ~", "LIGHT 2 ~"}))
        << "no row for a stage the plan doesn't hold";
}

// The lines a record of the last build compares: the port and the thread
// share a run gives are gone, and nothing else.
TEST(BuildPlan, ComparableLinesLeaveOutThePortAndTheThreadShareOnly)
{
    // The user's own -threads 8 in the LIGHT switches belongs to the stage and must stay. Only the
    // share added for a run is left out, even when it takes the place of the 8 in the batch file.
    const PerStage<std::optional<std::string>> expected = {
        Q3 + " -meta " + Map, Q3 + " -vis " + Map, Q3 + " -light -fast -threads 8 -filter " + Map,
        BspcLine(" -bsp2aas", " -forcesidesvisible")};
    struct Case {
        int threads;
        bool logging;
        int port;
    };
    // The last case has a port but logging off, so the batch file must not hold -connect, either.
    // Two cases differ in the port alone and must compare as equal.
    const Case cases[] = {{0, false, 0}, {0, true, 468}, {3, true, 468}, {3, true, 7525}, {2, false, 468}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << c.threads << ", port " << c.port);
        BatchInput in = Input();
        in.commandTexts[static_cast<size_t>(Stage::Light)] = " -fast -threads 8 -filter";
        in.threads = c.threads;
        in.useLogging = c.logging;
        in.logPort = c.port;
        const BuildPlan plan = PlanOf(in);
        EXPECT_EQ(ComparableStageLines(plan), expected);
        // The batch file does hold what the comparable lines leave out.
        const std::string text = BatchTextOfPlan(plan);
        // Both checks go either way: the text has to be there when logging or a thread share is
        // on, and missing when it is off. Otherwise the comparison above could pass with nothing
        // left out.
        EXPECT_EQ(text.find("-connect 127.0.0.1:" + std::to_string(c.port)) != std::string::npos, c.logging);
        EXPECT_EQ(text.find("-threads " + std::to_string(c.threads)) != std::string::npos, c.threads > 0);
    }

    BatchInput in = Input();
    in.commandTexts[static_cast<size_t>(Stage::Light)] = " -fast";
    in.modes[static_cast<size_t>(Stage::Vis)] = StageMode::None;
    // LIGHT is skipped but keeps its comparable line, while VIS at None has no value. A skipped
    // stage can thus still be compared at the next build.
    const BuildPlan plan = SkipStage(AddStageSwitch(PlanOf(in), Stage::Bsp, "-onlyents"), Stage::Light);
    EXPECT_EQ(ComparableStageLines(plan),
              (PerStage<std::optional<std::string>>{Q3 + " -meta -onlyents " + Map, std::nullopt,
                                                    Q3 + " -light -fast " + Map, expected[3]}))
        << "a stage left out has none; a skipped stage and the plan's own changes stay";
}

} // namespace
