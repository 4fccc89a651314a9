// The build progress model, driven by scripts of runner reports, stream
// events and clock steps.

#include "BatchPlan.h"
#include "BuildPlan.h"
#include "BuildProgress.h"
#include "ReportProtocol.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace progress;
using build::BatchPlan;

namespace {

// The plan of a full build: 1 BSP, 2 VIS, 3 LIGHT, 4 "copy" (POSTLIGHT),
// 5 Pause (after LIGHT), 6 BSPC, 7 the game line. BSPC runs where the batch
// file does, without the pushd and popd of its folder around it, unless
// `bspcFolder` (then 6 pushd, 7 BSPC, 8 popd, 9 the game line).
BatchPlan FullPlan(bool logging = true, bool bspcFolder = false)
{
    build::BatchInput in;
    in.separator = '/';
    in.entry = "baseq3/maps/box.map";
    in.q3map2 = "/bin/q3map2";
    in.gameDir = "/games/q3";
    in.bspcExe = "/bin/bspc";
    in.gameExe = "/games/q3/quake3";
    in.modes = {build::StageMode::Normal, build::StageMode::Normal, build::StageMode::Normal,
                build::StageMode::Normal};
    in.pauseAfter = {false, false, true, false};
    in.bspcAvailable = true;
    in.playAfterBuild = true;
    in.useLogging = logging;
    in.logPort = 7525;
    // Index 5 is the custom line slot that follows LIGHT. PlanOfAFullBuild finds the same 5 again
    // as the slot of the fourth row.
    in.customLines[5] = "copy a b";
    // The result is dereferenced at once, so the input has to stay one that yields a plan.
    build::BuildPlan plan = *build::MakeBuildPlan(in);
    // BSPC is the last stage of the plan, and its folder is what brings the pushd and popd lines.
    // With the folder cleared the batch has 7 lines, with it 9. If another stage became the last
    // one, this would clear the wrong folder.
    if (!bspcFolder)
        plan.stages.back().folder.clear();
    return build::BatchPlanOfPlan(plan);
}

// The leak trail file beside the map when the build starts: none, or one
// left from an earlier build.
enum class LinBefore { None, Stale };

// Runs a script of steps, one per line:
//   ask N | start N | pause N | resume N | end N [CODE | sig S] | done | gone | stop
//   conn (a compiler connects; stream steps go to the last one)
//   phase NAME | progress F | warn | error | leak (without its trail) |
//   leaktrail (with it) | clean | unclean | close [ID] | text WORD (WORD and a line feed)
//   lin (the compiler writes box.lin) | linrm (box.lin is deleted)
//   tick MS (the clock moves on MS milliseconds, then Tick)
// At the end, when the progress wants the trail file's trail, it gets one
// of three points from "box.lin", as the session would read it.
struct Played {
    // One entry per row in plan order, joined by blanks. A row name may hold blanks itself, as
    // "copy a b" does, so tests compare the whole string or search it for a piece such as
    // "VIS:skipped".
    std::string rows;                 // "BSP:done VIS:failed ..."
    std::string outcome;              // Outcome::Text()
    std::string answers;              // "1+ 7- game": line and run (+) or skip (-), and the game due
    // Taken once, after the last step. A script has to end its build with done or gone to get
    // anything here, since a running build gives no history.
    std::vector<StageTiming> history;
    std::string console;              // "BSP 1-1 after 6, LIGHT 3-3 none": console output asked for
    std::string logLines;             // RowLogText of each row that has one, joined by " | "
    std::string leaks;                // "1 leak, trail from box.lin": MAP LEAKED problems and the trail's source
};

// `consoleErrors`: what the kept console output of a stage's first line
// tells of, as FindConsoleError reads it.
Played Play(const std::string& script, BatchPlan plan = FullPlan(), bool stopAtLeak = false,
            LinBefore before = LinBefore::None, bool gameElsewhere = false,
            const std::map<int, std::string>& consoleErrors = {})
{
    // The progress reads this local clock by reference and it moves only on a tick step. A stage
    // without a tick between its start and its end therefore lasts exactly 0 seconds, which is why
    // so many expected log lines say 0:00.
    TimePoint now{};
    BuildProgress progress(std::move(plan), "box", [&now] { return now; });
    // The probe goes by the first line of the stage and ignores the stage itself and the last
    // line. An entry {6, "leaked"} thus speaks for BSPC in the seven-line plan. An empty string
    // means the console told of no error.
    progress.SetConsoleErrorProbe([&consoleErrors](build::Stage, int firstLine, int) {
        auto found = consoleErrors.find(firstLine);
        return found == consoleErrors.end() ? std::string() : found->second;
    });
    progress.SetStopAtLeak(stopAtLeak);
    progress.SetGameStartedElsewhere(gameElsewhere);
    // The state of the pretended trail file. Left at its default it means there is no file, which
    // is also what linrm goes back to.
    mapview::LinFileState lin;
    if (before == LinBefore::Stale)
        lin = {true, 1000, 60, 7, 1};
    // The callback reads the variable at the time of the call, so a later lin or linrm step is
    // seen by the progress. The second argument is the state before the build, against which a
    // file has to differ to count as this build's. That is how a stale file stays without effect.
    progress.WatchLeakFile([&lin] { return lin; }, lin);
    // Ids stay in this list after a close. A stream step therefore goes to the connection opened
    // last, whether or not it is closed already, and a new conn step is what moves the target on.
    std::vector<int> connections;
    std::string answers;
    std::string console;
    std::istringstream lines(script);
    std::string line;
    // Steps are split at semicolons, not at line ends, so the scripts can be put together from
    // string pieces. A piece that has others after it must end with a semicolon, or its last step
    // and the next one run together.
    while (std::getline(lines, line, ';')) {
        std::istringstream words(line);
        std::string word;
        // Empty steps are normal: Stage() with nothing inside gives "phase P;;clean", and the
        // piece between the two semicolons has no word.
        if (!(words >> word))
            continue;
        // Both events are made anew for each step, so nothing carries over from the step before.
        // "end 5" without a code keeps the default exit code, and an event whose step sets no
        // place or points has none.
        report::RunnerEvent e;
        feedback::StageEvent s;
        // Set for the steps that are stream events, so that these are sent in one place below.
        // Runner reports and session calls are made in their own branches and must not be sent a
        // second time.
        bool stream = false;
        if (word == "ask" || word == "start" || word == "pause" || word == "resume" || word == "end") {
            words >> e.line;
            // The chain ends in LineEnd without a test of its own. A word added to the condition
            // above needs its own arm here, or it would be taken for an end.
            e.kind = word == "ask"     ? report::RunnerEventKind::Ask
                     : word == "start" ? report::RunnerEventKind::LineStart
                     : word == "pause" ? report::RunnerEventKind::PauseStart
                     : word == "resume" ? report::RunnerEventKind::PauseEnd
                                        : report::RunnerEventKind::LineEnd;
            std::string code;
            // The code is optional. "end 1 1" is exit status 1, while "end 1 sig 11" sets the
            // signaled flag and puts the signal's number in the same code field.
            if (words >> code) {
                if (code == "sig") {
                    e.signaled = true;
                    words >> e.code;
                } else {
                    // A word that is not a number makes std::stoi throw, so a misspelt code breaks
                    // the test instead of passing as 0.
                    e.code = std::stoi(code);
                }
            }
            progress.RunnerEvent(e);
        } else if (word == "hello") {
            e.kind = report::RunnerEventKind::Hello;
            words >> e.pid >> e.pgid;
            progress.RunnerEvent(e);
        } else if (word == "done") {
            e.kind = report::RunnerEventKind::BatchEnd;
            progress.RunnerEvent(e);
        } else if (word == "gone") {
            // The runner vanishes without a BatchEnd report. A row that still runs then comes out
            // as stopped, whereas done with a line still open makes that row failed.
            progress.RunnerGone();
        } else if (word == "stop") {
            progress.Stop();
        } else if (word == "conn") {
            connections.push_back(progress.ConnectionOpened());
        } else if (word == "close") {
            // With no connection yet, 999 takes the place of an id, so that a script can send an
            // event or a close that belongs to no connection.
            int id = connections.empty() ? 999 : connections.back();
            // When the step names no id the read fails at the end of the text and leaves the
            // variable as it was, so a plain "close" closes the last connection. "close 42"
            // replaces it, to close one that was never opened.
            words >> id;
            progress.ConnectionClosed(id);
        } else if (word == "tick") {
            int ms = 0;
            words >> ms;
            // The clock moves before Tick, so that Tick sees the new time. Two steps of 500 and
            // 600 give it a look at 500 ms and another at 1100 ms.
            now += std::chrono::milliseconds(ms);
            progress.Tick();
        } else if (word == "lin") {
            // Truncated and written anew: the same file, of a new time and size.
            lin = {true, lin.modified + 5000, 90, 7, 1};
        } else if (word == "linrm") {
            lin = {};
        } else {
            // Every word not taken above lands here, an unknown one included. It is then reported
            // as a failure, and the script still goes on.
            stream = true;
            if (word == "phase") {
                s.kind = feedback::StageEventKind::Phase;
                words >> s.text;
            } else if (word == "progress") {
                s.kind = feedback::StageEventKind::Progress;
                words >> s.fraction;
            } else if (word == "warn") {
                s.kind = feedback::StageEventKind::Warning;
            } else if (word == "error") {
                s.kind = feedback::StageEventKind::Error;
                // The banner stands alone in the text and the warning before it is in the detail.
                // This is the form in which the headline has to fall back on the detail, "Script
                // file missing".
                s.text = "************ ERROR ************";
                s.detail = "Script file missing";
            } else if (word == "error12") {
                // As the real compiler sends a map it can't parse: the error after the banner.
                s.kind = feedback::StageEventKind::Error;
                s.text = "************ ERROR ************\nLine 12 is incomplete\nFile location be: /g/box.map";
                // The detail is filled in although the text has a message of its own, so that the
                // tests show the message wins over the warning before it.
                s.detail = "WARNING: Couldn't find image for shader textures/NULL";
            } else if (word == "leak") {
                // The leak has a first point but no trail, so a trail can come only from the file.
                // It is the same point as in leaktrail and in the file's trail below, so one
                // expected note fits all three.
                s.kind = feedback::StageEventKind::Leak;
                s.point = feedback::Point3{128, 280, 128};
            } else if (word == "leaktrail") {
                s.kind = feedback::StageEventKind::Leak;
                s.place = feedback::PlaceKind::Trail;
                // Two points, against three in the file's trail, and no source name. An empty
                // source is how the result below tells the stream's trail from the file's.
                s.points = {{128, 280, 128}, {0, 0, 192}};
                s.point = s.points.front();
            } else if (word == "clean") {
                s.kind = feedback::StageEventKind::CleanEnd;
            } else if (word == "unclean") {
                s.kind = feedback::StageEventKind::UncleanEnd;
            } else if (word == "text") {
                s.kind = feedback::StageEventKind::Text;
                words >> s.text;
                // The line feed counts in the size of the streamed text: "text Q3Map" gives 5 + 1
                // = 6 characters, which shows up as "after 6" in the console requests.
                s.text += "\n";
            } else {
                // ADD_FAILURE does not leave the function. The test is marked as failed, an event
                // of default kind is sent, and the remaining steps run.
                ADD_FAILURE() << "unknown step " << word;
            }
        }
        if (stream)
            progress.StreamEvent(connections.empty() ? 999 : connections.back(), s);
        // Answers are taken after each step, not once at the end, so the string keeps the order in
        // which they came. An answer that was held back appears after the step that released it.
        // One step can release several: when ask 2 and ask 3 wait for a stream, its close gives
        // "2- 3-".
        for (auto [number, run] : progress.TakeAnswers())
            answers += (answers.empty() ? "" : " ") + std::to_string(number) + (run ? "+" : "-");
        // Asked after the answers of the same step, so the game stands right behind the answer
        // that made it due, as in "7- game 7-". Taking it also clears it, otherwise each later
        // step would add another.
        if (progress.TakeGameDue())
            answers += " game";
        // "after N" means the stream brought N characters before it broke off, and the log needs
        // what follows them. "none" means that no stream came for these lines, so the whole
        // console output is wanted.
        for (const ConsoleRequest& request : progress.TakeConsoleRequests()) {
            console += (console.empty() ? "" : ", ") + request.stage + " " + std::to_string(request.firstLine) + "-" +
                       std::to_string(request.lastLine) +
                       (request.streamed ? " after " + std::to_string(request.text.Size()) : " none");
        }
    }
    // Asked once after the whole script, because the trail file matters only when the stream
    // brought no trail. In a build without a leak nothing is wanted and the problems stay without
    // one.
    if (progress.LeakTrailWanted()) {
        mapview::LeakTrail file;
        file.points = {{128, 280, 128}, {64, 0, 160}, {0, 0, 192}};
        file.source = "box.lin";
        progress.TakeLeakTrailFile(file);
    }
    Played result;
    // This adds up the occurrences in the groups, not the groups. A leak reported by both the
    // stream and the file would show as "2 leaks" even if the two were merged into one group. The
    // prefix test is needed because a leak known from the file has more text behind "MAP LEAKED".
    std::size_t leaks = 0;
    for (const mapview::ProblemGroup& group : progress.Problems().Groups())
        leaks += group.text.starts_with("MAP LEAKED") ? group.count : 0;
    // No trail at all reads "nowhere", a trail with an empty source reads "the stream", and any
    // other gives its source, here "box.lin".
    const std::optional<mapview::LeakTrail>& trail = progress.Problems().Leak();
    result.leaks = std::to_string(leaks) + (leaks == 1 ? " leak" : " leaks") + ", trail from " +
                   (!trail ? "nowhere" : trail->source.empty() ? "the stream" : trail->source);
    for (const ProgressRow& row : progress.Rows())
        result.rows += (result.rows.empty() ? "" : " ") + row.name + ":" + RowStateText(row);
    result.outcome = progress.GetOutcome().Text();
    result.answers = answers;
    result.history = progress.TakeHistory();
    result.console = console;
    for (const ProgressRow& row : progress.Rows()) {
        const std::string text = RowLogText(row);
        // A row that has nothing to tell yet has an empty log text and is left out, so the joined
        // string has no empty parts.
        if (!text.empty())
            result.logLines += (result.logLines.empty() ? "" : " | ") + text;
    }
    return result;
}

// One Q3Map2 stage, line N, streaming cleanly with the extra steps inside.
std::string Stage(int line, const std::string& inside = "", int code = 0)
{
    // The stream closes before the line ends, so nothing is left to wait for when the next line is
    // asked for. Scripts that need the other order spell out their steps. Stage(2).substr(6) cuts
    // off "ask 2;" for scripts that have already asked, which works for line numbers of one digit.
    // "clean" is sent whatever the exit code is.
    return "ask " + std::to_string(line) + ";start " + std::to_string(line) + ";conn;phase P;" + inside +
           ";clean;close;end " + std::to_string(line) + " " + std::to_string(code) + ";";
}

std::string Line(int line, int code = 0)
{
    return "ask " + std::to_string(line) + ";start " + std::to_string(line) + ";end " + std::to_string(line) + " " +
           std::to_string(code) + ";";
}

const std::string kPause = "ask 5;start 5;pause 5;resume 5;end 5 0;";
// The same note is expected whether the leak was told by the stream or by the file, and whether
// the later stages failed or not. A leak takes the headline from the failures that follow it.
const std::string kLeakNote =
    "Map leaked. First leak point (128 280 128). The compiler wrote the leak trail next to the map as box.lin; "
    "Show map draws it over the map";

// Pins the numbering the scripts rely on. If this test fails, failures in the others may be
// nothing more than shifted line numbers.
TEST(BuildProgress, PlanOfAFullBuild)
{
    const BatchPlan withFolder = FullPlan(true, true);
    ASSERT_EQ(withFolder.lines.size(), 9u);
    EXPECT_EQ(withFolder.lines[5].text, "pushd \"/games/q3/baseq3/maps\"");
    EXPECT_EQ(withFolder.lines[5].role, build::BatchLineRole::Folder);
    EXPECT_EQ(withFolder.lines[7].text, "popd");
    EXPECT_EQ(withFolder.RowOfLine(6), -1);
    EXPECT_EQ(withFolder.RowOfLine(7), 4);
    EXPECT_EQ(withFolder.RowOfLine(8), -1);
    BatchPlan plan = FullPlan();
    // Asserted, not just expected, because the checks below index into the vectors.
    ASSERT_EQ(plan.lines.size(), 7u);
    EXPECT_EQ(plan.gameLine, 7);
    ASSERT_EQ(plan.rows.size(), 5u);
    EXPECT_EQ(plan.rows[3].name, "copy a b");
    EXPECT_EQ(plan.rows[3].slot, 5);
    EXPECT_EQ(plan.RowOfLine(5), -1);
    // LIGHT can have a stream, so its end may have to wait for one. BSPC has none, which is why
    // later tests see its console output asked for even after a clean run.
    EXPECT_TRUE(plan.rows[2].streams);
    EXPECT_FALSE(plan.rows[4].streams);
}

// A script and what the progress makes of it.
struct ScriptCase {
    const char* name;
    std::string script;
    std::string rows;
    std::string outcome;
    std::string answers;
};

// Each case plays one script and compares rows, headline and answers. A row counts as skipped once
// its line was asked for and refused; a line that was never asked for leaves its row at "not
// started". So a script that stops asking early ends with both kinds of rows.
TEST(BuildProgress, ScriptsOfWholeBuilds)
{
    using Case = ScriptCase;
    // Nothing connects for BSPC, so its row follows the reports of the runner alone.
    const std::string bspc = Line(6);
    // After a compiler stage that failed, every line the runner asks for is skipped.
    const std::string after1 = "ask 2;ask 3;ask 4;ask 5;ask 6;ask 7;done";
    // The reason names the stage that failed, not the row just before. The pause and the game line
    // are refused as well, but have no row that could say so.
    const std::string skipped1 = " VIS:skipped: BSP failed LIGHT:skipped: BSP failed copy a b:skipped: BSP failed "
                                 "BSPC:skipped: BSP failed";
    const Case cases[] = {
        {"all well", Stage(1) + Stage(2) + Stage(3) + Line(4) + kPause + bspc + Line(7) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"warnings add up", Stage(1, "warn") + Stage(2) + Stage(3, "warn;warn") + Line(4) + kPause + bspc + Line(7) +
                                "done",
         "BSP:done with 1 warning VIS:done LIGHT:done with 2 warnings copy a b:done BSPC:done",
         "Build succeeded with 3 warnings", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"a level-3 error fails the stage though it exits 0, and ends the build",
         Stage(1) + Stage(2) + Stage(3, "error") + "ask 4;ask 5;ask 6;ask 7;done",
         "BSP:done VIS:done LIGHT:failed copy a b:skipped: LIGHT failed BSPC:skipped: LIGHT failed",
         "Failed at LIGHT: Script file missing", "1+ 2+ 3+ 4- 5- 6- 7-"},
        {"a non-zero exit fails", Stage(1, "", 1) + after1, "BSP:failed" + skipped1, "Failed at BSP: Exit code 1",
         "1+ 2- 3- 4- 5- 6- 7-"},
        {"a signal fails", "ask 1;start 1;conn;phase P;end 1 sig 11;unclean;close;" + after1, "BSP:failed" + skipped1,
         "Failed at BSP: Q3Map2 crashed (signal 11)", "1+ 2- 3- 4- 5- 6- 7-"},
        {"a failing BSPC skips what follows it", Stage(1) + Stage(2) + Stage(3) + Line(4) + kPause + Line(6, 1) +
                                                      "ask 7;done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:failed", "Failed at BSPC: Exit code 1",
         "1+ 2+ 3+ 4+ 5+ 6+ 7-"},
        {"BSPC ended by a signal", Stage(1) + Stage(2) + Stage(3) + Line(4) + kPause +
                                       "ask 6;start 6;end 6 sig 11;ask 7;done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:failed", "Failed at BSPC: BSPC crashed (signal 11)",
         "1+ 2+ 3+ 4+ 5+ 6+ 7-"},
        {"a leak, and the stages after it fail", Stage(1, "warn;leak") + Stage(2, "error", 1) + Stage(3, "error", 1) +
                                                      Line(4) + kPause + Line(6, 1) + "ask 7;done",
         "BSP:leaked VIS:failed LIGHT:failed copy a b:done BSPC:failed", kLeakNote, "1+ 2+ 3+ 4+ 5+ 6+ 7-"},
        {"a failing custom line skips only the game line",
         Stage(1) + Stage(2) + Stage(3) + Line(4, 1) + kPause + bspc + "ask 7;done",
         "BSP:done VIS:done LIGHT:done copy a b:failed BSPC:done", "Failed at copy a b: Exit code 1",
         "1+ 2+ 3+ 4+ 5+ 6+ 7-"},
        {"stop while LIGHT runs", Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;progress 0.3;stop;ask 4;gone",
         "BSP:done VIS:done LIGHT:stopped copy a b:not started BSPC:not started", "Build stopped", "1+ 2+ 3+ 4-"},
        {"stop after a failure still says where it failed", Stage(1, "error") + "ask 2;stop;gone",
         "BSP:failed VIS:skipped: BSP failed LIGHT:not started copy a b:not started BSPC:not started",
         "Failed at BSP: Script file missing", "1+ 2-"},
        {"the runner dies in the middle", Stage(1) + "ask 2;start 2;conn;gone",
         "BSP:done VIS:stopped LIGHT:not started copy a b:not started BSPC:not started", "Build stopped", "1+ 2+"},
        {"a connection while no Q3Map2 stage runs belongs to no row",
         Stage(1) + Stage(2) + Stage(3) + Line(4) + kPause + "ask 6;start 6;conn;error;end 6 0;ask 7;done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"an error that comes after the line's end: the next line waits for it, and is skipped",
         Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;end 3 0;ask 4;ask 7;error;unclean;close;done",
         "BSP:done VIS:done LIGHT:failed copy a b:skipped: LIGHT failed BSPC:not started",
         "Failed at LIGHT: Script file missing", "1+ 2+ 3+ 4- 7-"},
        {"a stream that closes well after the line's end lets the next line run",
         Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;end 3 0;ask 4;clean;close;" + Line(4).substr(6) + kPause +
             bspc + Line(7) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"a stream that never closes: the grace period ends it",
         Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;clean;end 3 0;ask 7;tick 500;tick 600;done",
         "BSP:done VIS:done LIGHT:done copy a b:not started BSPC:not started", "Build succeeded", "1+ 2+ 3+ 7+"},
        {"a compiler that connects before its START", "ask 1;conn;start 1;phase P;clean;close;end 1 0;" + Stage(2) +
                                                          Stage(3) + Line(4) + kPause + bspc + Line(7) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"a stage that connects twice",
         "ask 1;start 1;conn;phase P;clean;close;conn;warn;error;close;end 1 0;" + after1, "BSP:failed" + skipped1,
         "Failed at BSP: Script file missing", "1+ 2- 3- 4- 5- 6- 7-"},
        {"reports for unknown lines and after the end", Stage(1) + "start 99;end 99 1;ask 99;end 0 3;done;" +
                                                            Stage(2) + "ask 3;conn;warn;close",
         "BSP:done VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Build succeeded",
         "1+ 99+"},
        {"a stage that never connects ends when the grace period is over",
         "close 42;ask 1;start 1;end 1 0;done;tick 1100",
         "BSP:done VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Build succeeded", "1+"},
        {"a stream taken after its line ended goes to its own stage",
         "ask 1;start 1;end 1 0;ask 2;start 2;conn;warn;clean;close;conn;phase P;clean;close;end 2 0;" + Stage(3) +
             Line(4) + kPause + bspc + Line(7) + "done",
         "BSP:done with 1 warning VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded with 1 warning",
         "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"an end without its start", "end 1 0;conn;clean;close;" + Stage(2) + "done",
         "BSP:done VIS:done LIGHT:not started copy a b:not started BSPC:not started", "Build succeeded", "2+"},
        {"the runner ends without ending a line", "ask 1;start 1;done",
         "BSP:failed VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Failed at BSP", "1+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played run = Play(c.script);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.answers, c.answers);
    }
}

// The headline of a failed build says what went wrong, in the compiler's
// words: the level-3 message after its banner, or the warning just before a
// banner alone; when the stream said nothing, the console's error; then a
// signal or the exit status. BSPC's console alone tells that it failed
// when it exits 0.
TEST(BuildProgress, AFailedStageSaysWhy)
{
    struct Case {
        const char* name;
        std::string script;
        bool logging;
        std::map<int, std::string> console;
        std::string outcome;
        std::string rows;
    };
    // The compiler lines come without streams, so the cases that use this piece play a plan
    // without logging.
    const std::string upToBspc = Line(1) + Line(2) + Line(3) + Line(4) + kPause;
    const std::string failedBsp = "BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed "
                                  "copy a b:skipped: BSP failed BSPC:skipped: BSP failed";
    const std::string after1 = "ask 2;ask 3;ask 4;ask 5;ask 6;ask 7;done";
    const std::string bspcRows = "BSP:done VIS:done LIGHT:done copy a b:done BSPC:";
    const Case cases[] = {
        {"the message after the banner, not the warning before it", Stage(1, "warn;error12", 1) + after1, true, {},
         "Failed at BSP: Line 12 is incomplete", failedBsp},
        {"a banner alone: the warning before it", Stage(1, "error", 1) + after1, true, {},
         "Failed at BSP: Script file missing", failedBsp},
        {"the stream's word goes before the console's", Stage(1, "error12", 1) + after1, true,
         {{1, "from the console"}}, "Failed at BSP: Line 12 is incomplete", failedBsp},
        {"no stream: the console's error", Line(1, 1) + after1, false, {{1, "Line 12 is incomplete"}},
         "Failed at BSP: Line 12 is incomplete", failedBsp},
        {"a stream that stopped early: the console's error",
         "ask 1;start 1;conn;phase P;unclean;close;end 1 1;" + after1, true, {{1, "Line 12 is incomplete"}},
         "Failed at BSP: Line 12 is incomplete", failedBsp},
        {"a crash with nothing said", "ask 1;start 1;conn;phase P;unclean;close;end 1 sig 11;" + after1, true, {},
         "Failed at BSP: Q3Map2 crashed (signal 11)", failedBsp},
        {"a crash without logging", Line(1) .substr(0, 14) + "end 1 sig 11;" + after1, false, {},
         "Failed at BSP: Q3Map2 crashed (signal 11)", failedBsp},
        {"the console's error of a stage that went well is nothing", Line(1) + Line(2) + Line(3) + Line(4) + kPause +
                                                                          Line(6) + Line(7) + "done",
         false, {{1, "Line 12 is incomplete"}}, "Build succeeded",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done"},
        {"BSPC found no .bsp: failed though it exits 0", upToBspc + Line(6) + "ask 7;done", false,
         {{6, "no files found"}}, "Failed at BSPC: no files found", bspcRows + "failed"},
        {"BSPC's own ERROR with exit 1", upToBspc + Line(6, 1) + "ask 7;done", false, {{6, "leaked"}},
         "Failed at BSPC: leaked", bspcRows + "failed"},
        {"BSPC crashed", upToBspc + "ask 6;start 6;end 6 sig 11;ask 7;done", false, {},
         "Failed at BSPC: BSPC crashed (signal 11)", bspcRows + "failed"},
        {"a custom line's console is not read", Line(1) + Line(2) + Line(3) + Line(4, 1) + kPause + Line(6) +
                                                     "ask 7;done",
         false, {{4, "no files found"}}, "Failed at copy a b: Exit code 1",
         "BSP:done VIS:done LIGHT:done copy a b:failed BSPC:done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played run = Play(c.script, FullPlan(c.logging), false, LinBefore::None, false, c.console);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.rows, c.rows);
    }
    // The live log's line of the row says it as well, and the problem list
    // has the error without the banner.
    const Played broken = Play(Stage(1, "warn;error12", 1) + after1);
    // The log lines are joined in row order, so the part before the first separator is BSP's.
    EXPECT_EQ(broken.logLines.substr(0, broken.logLines.find(" | ")),
              "BSP: failed in 0:00 (Line 12 is incomplete)");
    // Played keeps no problem texts, so this part drives a progress of its own. One connection and
    // one error event are enough to fill the list.
    TimePoint now{};
    BuildProgress progress(FullPlan(), "box", [&now] { return now; });
    const int id = progress.ConnectionOpened();
    feedback::StageEvent error;
    error.kind = feedback::StageEventKind::Error;
    error.text = "************ ERROR ************\nLine 12 is incomplete\nFile location be: /g/box.map";
    progress.StreamEvent(id, error);
    ASSERT_EQ(progress.Problems().Groups().size(), 1u);
    EXPECT_EQ(progress.Problems().Groups()[0].text, "Line 12 is incomplete\nFile location be: /g/box.map");
}

// A failed stage's answers: the lines after it are skipped, and so are the
// ones asked for while its stream might still tell of an error; a leak
// without Stop at a leak lets the stages after it run (and fail) as before.
TEST(BuildProgress, AFailedStageEndsTheBuild)
{
    using Case = ScriptCase;
    const Case cases[] = {
        {"a line asked for while the stage's stream is open waits, then is skipped",
         "ask 1;start 1;conn;phase P;end 1 1;ask 2;ask 3;unclean;close;ask 4;ask 5;ask 6;ask 7;done",
         "BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed copy a b:skipped: BSP failed BSPC:skipped: "
         "BSP failed",
         "Failed at BSP: Exit code 1", "1+ 2- 3- 4- 5- 6- 7-"},
        {"a stream that never closes holds the answer no longer than the grace period",
         "ask 1;start 1;conn;phase P;end 1 0;ask 2;tick 500;tick 600;" + Stage(2).substr(6) + Stage(3) + Line(4) +
             kPause + Line(6) + Line(7) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"BSPC's folder lines are skipped with it", Stage(1) + Stage(2) + Stage(3, "", 1) +
                                                       "ask 4;ask 5;ask 6;ask 7;ask 8;ask 9;done",
         "BSP:done VIS:done LIGHT:failed copy a b:skipped: LIGHT failed BSPC:skipped: LIGHT failed",
         "Failed at LIGHT: Exit code 1", "1+ 2+ 3+ 4- 5- 6- 7- 8- 9-"},
        {"and run with it", Stage(1) + Stage(2) + Stage(3) + Line(4) + kPause + Line(6) + Line(7) + Line(8) +
                                Line(9) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+ 8+ 9+"},
        {"after a leak, without stop at a leak, the stages go on",
         Stage(1, "leak") + Stage(2, "error", 1) + Stage(3, "error", 1) + Line(4) + kPause + Line(6, 1) +
             "ask 7;done",
         "BSP:leaked VIS:failed LIGHT:failed copy a b:done BSPC:failed", kLeakNote, "1+ 2+ 3+ 4+ 5+ 6+ 7-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool folder = std::string(c.answers).find("9") != std::string::npos;
        Played run = Play(c.script, FullPlan(true, folder));
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.answers, c.answers);
    }
}

// The window starts the game itself: the runner's game line is skipped
// where it would run, and only then is the game due, once.
TEST(BuildProgress, TheGameStartedByTheWindow)
{
    struct Case {
        const char* name;
        std::string script;
        std::string answers;
    };
    const std::string bspc = Line(6);
    const Case cases[] = {
        {"a build that went well", Stage(1) + Stage(2) + Stage(3) + Line(4) + kPause + bspc + "ask 7;done",
         "1+ 2+ 3+ 4+ 5+ 6+ 7- game"},
        {"a failed stage", Stage(1, "", 1) + "ask 2;ask 3;ask 4;ask 5;ask 6;ask 7;done", "1+ 2- 3- 4- 5- 6- 7-"},
        {"a leak", Stage(1, "leak") + Stage(2) + Stage(3) + Line(4) + kPause + bspc + "ask 7;done",
         "1+ 2+ 3+ 4+ 5+ 6+ 7-"},
        {"the line waits for a stream still open, then the game is due",
         Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;end 3 0;ask 7;clean;close;done", "1+ 2+ 3+ 7- game"},
        {"an error that comes late", Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;end 3 0;ask 7;error;close;done",
         "1+ 2+ 3+ 7-"},
        {"stopped", Stage(1) + "stop;ask 7;gone", "1+ 7-"},
        {"asked twice", Stage(1) + "ask 7;ask 7;done", "1+ 7- game 7-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument says that the window starts the game. Without it the game line would
        // be answered with a plain "7+" in the good cases.
        EXPECT_EQ(Play(c.script, FullPlan(), false, LinBefore::None, true).answers, c.answers);
    }
    // Without it the runner runs the line, and nothing is due.
    EXPECT_EQ(Play(Stage(1) + "ask 7;done").answers, "1+ 7+");
}

// A stage's exit status tells how it went, not the end of its stream: the
// compiler stops sending text it can't encode (a map path that is not plain
// ASCII) and never says "Disconnecting", though it builds the map. Whenever
// the stream stopped early, or never came, the log asks for the stage's
// console output, after the text the stream did bring.
TEST(BuildProgress, AStreamThatStopsEarly)
{
    struct Case {
        const char* name;
        std::string script;
        bool stopAtLeak;
        std::string rows;
        std::string outcome;
        std::string answers;
        std::string console;
    };
    const std::string rest = Stage(2) + Stage(3) + Line(4) + kPause + Line(6);
    const std::string restRows = " VIS:done LIGHT:done copy a b:done BSPC:done";
    const std::string all = "1+ 2+ 3+ 4+ 5+ 6+ 7+";
    const std::string skipRest = "ask 2;ask 3;ask 4;ask 5;ask 6;ask 7;done";
    // Rows skipped because of a leak carry no reason, while those skipped after a failure name the
    // failed stage. The two strings keep these apart.
    const std::string skipped = " VIS:skipped LIGHT:skipped copy a b:skipped BSPC:skipped";
    const std::string failRows = " VIS:skipped: BSP failed LIGHT:skipped: BSP failed copy a b:skipped: BSP failed "
                                 "BSPC:skipped: BSP failed";
    const std::string failAnswers = "1+ 2- 3- 4- 5- 6- 7-";
    // With exit 0 a stream that broke off counts as one warning on top of the compiler's own, so
    // two warn steps give 3. A failed, leaked or stopped row keeps its state instead. BSP's
    // request has the size of the text received, 6 for "Q3Map" and its line feed and 0 when no
    // text came. BSPC's "6-6 none" appears when BSPC ran, so the skipped builds lack it, and a
    // stopped stage asks for nothing.
    const Case cases[] = {
        {"exit 0: a warning, and the game starts",
         "ask 1;start 1;conn;phase P;text Q3Map;unclean;close;end 1 0;" + rest + Line(7) + "done", false,
         "BSP:done with 1 warning" + restRows, "Build succeeded with 1 warning", all,
         "BSP 1-1 after 6, BSPC 6-6 none"},
        {"exit 0 after warnings of its own: one more",
         "ask 1;start 1;conn;phase P;warn;warn;unclean;close;end 1 0;" + rest + Line(7) + "done", false,
         "BSP:done with 3 warnings" + restRows, "Build succeeded with 3 warnings", all,
         "BSP 1-1 after 0, BSPC 6-6 none"},
        {"the end of the stream comes after the line's: the game waits for it, then starts",
         Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;end 3 0;ask 4;ask 7;unclean;close;done", false,
         "BSP:done VIS:done LIGHT:done with 1 warning copy a b:not started BSPC:not started",
         "Build succeeded with 1 warning", "1+ 2+ 3+ 4+ 7+", "LIGHT 3-3 after 0"},
        {"exit 1: failed", "ask 1;start 1;conn;phase P;unclean;close;end 1 1;" + skipRest, false,
         "BSP:failed" + failRows, "Failed at BSP: Exit code 1", failAnswers, "BSP 1-1 after 0"},
        {"a signal: failed", "ask 1;start 1;conn;phase P;unclean;close;end 1 sig 11;" + skipRest, false,
         "BSP:failed" + failRows, "Failed at BSP: Q3Map2 crashed (signal 11)", failAnswers, "BSP 1-1 after 0"},
        {"a level-3 error before the end: failed", "ask 1;start 1;conn;error;unclean;close;end 1 0;" + skipRest,
         false, "BSP:failed" + failRows, "Failed at BSP: Script file missing", failAnswers, "BSP 1-1 after 0"},
        {"a leak from the stream: leaked, with exit 0",
         "ask 1;start 1;conn;phase P;leaktrail;unclean;close;end 1 0;" + skipRest, true, "BSP:leaked" + skipped,
         kLeakNote, "1+ 2- 3- 4- 5- 6- 7-", "BSP 1-1 after 0"},
        {"a leak from the stream: leaked, with exit 1",
         "ask 1;start 1;conn;phase P;leaktrail;unclean;close;end 1 1;" + skipRest, true, "BSP:leaked" + skipped,
         kLeakNote, "1+ 2- 3- 4- 5- 6- 7-", "BSP 1-1 after 0"},
        {"a leak from the trail file alone, the stream empty: leaked",
         "ask 1;start 1;conn;lin;unclean;close;end 1 0;" + skipRest, true, "BSP:leaked" + skipped, kLeakNote,
         "1+ 2- 3- 4- 5- 6- 7-", "BSP 1-1 after 0"},
        {"a clean stream: nothing more to ask for, but BSPC's console", Stage(1, "text Q3Map") + rest + Line(7) +
                                                                           "done",
         false, "BSP:done" + restRows, "Build succeeded", all, "BSPC 6-6 none"},
        {"no stream at all: as the exit status says, and its whole output asked for",
         "ask 1;start 1;end 1 0;tick 1100;" + rest + Line(7) + "done", false, "BSP:done" + restRows,
         "Build succeeded", all, "BSP 1-1 none, BSPC 6-6 none"},
        {"stopped while it runs: its stream's end tells nothing",
         "ask 1;start 1;conn;phase P;stop;unclean;close;end 1 sig 15;gone", false,
         "BSP:stopped VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Build stopped",
         "1+", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stop at a leak is on just for the leak cases. They expect every line after BSP to be
        // refused, even with exit status 0.
        Played run = Play(c.script, FullPlan(), c.stopAtLeak);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.answers, c.answers);
        EXPECT_EQ(run.console, c.console);
    }

    // The warning says what it is, in the live log's line and in the
    // build's problems.
    const Played early = Play("ask 1;start 1;conn;phase P;unclean;close;tick 2000;end 1 0;" + rest + Line(7) + "done");
    // The clock moves after the stream has closed and before the line ends, so 0:02 shows that a
    // stage's time runs to the end of its line and not to the end of its stream.
    EXPECT_EQ(early.logLines.substr(0, early.logLines.find(" | ")),
              "BSP: done with 1 warning in 0:02 (the compiler's feedback stopped early)");
    ASSERT_FALSE(early.history.empty());
    // The compiler sent no warning here. The early end of the stream alone turns the kept outcome
    // from "done" into "warnings".
    EXPECT_EQ(early.history[0].outcome, "warnings");
    TimePoint now{};
    BuildProgress progress(FullPlan(), "box", [&now] { return now; });
    report::RunnerEvent e;
    e.kind = report::RunnerEventKind::LineStart;
    e.line = 1;
    progress.RunnerEvent(e);
    const int id = progress.ConnectionOpened();
    feedback::StageEvent unclean;
    unclean.kind = feedback::StageEventKind::UncleanEnd;
    progress.StreamEvent(id, unclean);
    progress.ConnectionClosed(id);
    // The same report is used again: the line is still 1 and the code still the default, so this
    // ends BSP without a failure. That is the case in which a broken stream gives a warning.
    e.kind = report::RunnerEventKind::LineEnd;
    progress.RunnerEvent(e);
    // One problem in all: the broken stream is listed once, though both its unclean end and its
    // close were reported.
    ASSERT_EQ(progress.Problems().Groups().size(), 1u);
    EXPECT_EQ(progress.Problems().Groups()[0].stage, "BSP");
    EXPECT_EQ(progress.Problems().Count(mapview::Severity::Warning), 1u);
    EXPECT_EQ(progress.Rows()[0].note, kFeedbackStoppedEarly);
}

// The runner keeps the output of the compiler stages' lines, which tell
// what went wrong and which the log may need, with logging or without, and
// of no other line.
TEST(BuildProgress, TheRunnerKeepsTheOutputOfTheCompilerStagesOnly)
{
    for (bool logging : {true, false}) {
        BuildProgress progress(FullPlan(logging), "box", nullptr);
        std::string kept;
        for (int line = 1; line <= 8; ++line)
            kept += progress.KeepOutput(line) ? std::to_string(line) : "";
        EXPECT_EQ(kept, "1236") << logging;
    }
}

// Stop ends the row that runs; the rows whose lines never ran say so, in
// the rows, the live log's lines and the timings history (which keeps the
// stages that ran).
TEST(BuildProgress, AStopTellsStoppedRowsFromRowsThatNeverStarted)
{
    struct Case {
        const char* name;
        std::string script;
        std::string rows;
        std::string outcome;
        std::string history;
        std::string logLines;
    };
    // In the first case LIGHT runs for one second before the stop, yet its log text has no time;
    // the history still keeps the stage. In the fourth VIS has ended when the stop comes and only
    // its stream is open, so it stays done with its warning and is not turned into stopped.
    const Case cases[] = {
        {"while LIGHT runs", Stage(1) + Stage(2) + "ask 3;start 3;conn;phase P;progress 0.4;tick 1000;stop;gone",
         "BSP:done VIS:done LIGHT:stopped copy a b:not started BSPC:not started", "Build stopped",
         "BSP:done VIS:done LIGHT:stopped",
         "BSP: done in 0:00 | VIS: done in 0:00 | LIGHT: stopped | copy a b: not started | BSPC: not started"},
        {"between two rows", Stage(1) + "ask 2;stop;gone",
         "BSP:done VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Build stopped",
         "BSP:done", "BSP: done in 0:00 | VIS: not started | LIGHT: not started | copy a b: not started | "
                     "BSPC: not started"},
        {"before the first line", "ask 1;stop;gone",
         "BSP:not started VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Build stopped",
         "", "BSP: not started | VIS: not started | LIGHT: not started | copy a b: not started | BSPC: not started"},
        {"while a stage that ended waits for its stream: it keeps what it came to",
         Stage(1) + "ask 2;start 2;conn;phase P;warn;end 2 0;stop;clean;close;gone",
         "BSP:done VIS:done with 1 warning LIGHT:not started copy a b:not started BSPC:not started",
         "Build stopped", "BSP:done VIS:warnings",
         "BSP: done in 0:00 | VIS: done with 1 warning in 0:00 | LIGHT: not started | copy a b: not started | "
         "BSPC: not started"},
        {"the runner ends from outside while LIGHT runs", Stage(1) + Stage(2) + "ask 3;start 3;gone",
         "BSP:done VIS:done LIGHT:stopped copy a b:not started BSPC:not started", "Build stopped",
         "BSP:done VIS:done LIGHT:stopped",
         "BSP: done in 0:00 | VIS: done in 0:00 | LIGHT: stopped | copy a b: not started | BSPC: not started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played run = Play(c.script);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.outcome, c.outcome);
        std::string history;
        // The history holds rows that ran, a stopped one included. A stop before the first line
        // leaves it empty.
        for (const StageTiming& timing : run.history)
            history += (history.empty() ? "" : " ") + timing.stage + ":" + timing.outcome;
        EXPECT_EQ(history, c.history);
        EXPECT_EQ(run.logLines, c.logLines);
    }
}

TEST(BuildProgress, StopAtALeakSkipsEveryLaterLine)
{
    using Case = ScriptCase;
    const std::string skipRest = "ask 2;ask 3;ask 4;ask 5;ask 6;ask 7;done";
    const Case cases[] = {
        {"the stream has told of the leak before the line ends", Stage(1, "leak") + skipRest,
         "BSP:leaked VIS:skipped LIGHT:skipped copy a b:skipped BSPC:skipped", kLeakNote, "1+ 2- 3- 4- 5- 6- 7-"},
        {"the leak comes after the line ended: the next answer waits for it",
         "ask 1;start 1;conn;phase P;end 1 0;ask 2;leak;clean;close;ask 3;ask 4;ask 5;ask 6;ask 7;done",
         "BSP:leaked VIS:skipped LIGHT:skipped copy a b:skipped BSPC:skipped", kLeakNote, "1+ 2- 3- 4- 5- 6- 7-"},
        {"no leak: the held answer runs the line once the stream has closed",
         "ask 1;start 1;conn;phase P;end 1 0;ask 2;clean;close;start 2;conn;clean;close;end 2 0;" + Stage(3) +
             Line(4) + kPause + Line(6) + Line(7) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"a stream that never closes holds the answer no longer than the grace period",
         "ask 1;start 1;conn;phase P;clean;end 1 0;ask 2;tick 500;tick 600;" + Stage(2).substr(6) + Stage(3) +
             Line(4) + kPause + Line(6) + Line(7) + "done",
         "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done", "Build succeeded", "1+ 2+ 3+ 4+ 5+ 6+ 7+"},
        {"a failure is no leak: the lines after it are skipped as after any failure",
         Stage(1, "error") + skipRest,
         "BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed copy a b:skipped: BSP failed BSPC:skipped: "
         "BSP failed",
         "Failed at BSP: Script file missing", "1+ 2- 3- 4- 5- 6- 7-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played run = Play(c.script, FullPlan(), true);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.answers, c.answers);
        // This also matches "VIS:skipped: BSP failed", so the check covers skips after a failure
        // as well as after a leak. In runs without a skip the expectation below holds for any
        // stage.
        const bool skipped = c.rows.find("VIS:skipped") != std::string::npos;
        for (const StageTiming& timing : run.history)
            EXPECT_TRUE(!skipped || timing.stage == "BSP") << "a skipped stage has no time to keep";
    }
}

// A leak is known from the stream's "MAP LEAKED" and from the leak trail
// file the BSP stage writes, and is one leak either way.
TEST(BuildProgress, ALeakFromTheStreamOrTheTrailFile)
{
    struct Case {
        const char* name;
        std::string script;
        bool logging;
        bool stopAtLeak;
        LinBefore before;
        std::string rows;
        std::string outcome;
        std::string answers;
        std::string leaks;
    };
    const std::string skipRest = "ask 2;ask 3;ask 4;ask 5;ask 6;ask 7;done";
    const std::string skipped = "BSP:leaked VIS:skipped LIGHT:skipped copy a b:skipped BSPC:skipped";
    const std::string allSkipped = "1+ 2- 3- 4- 5- 6- 7-";
    const std::string rest = Line(3) + Line(4) + kPause + Line(6) + "ask 7;done";
    const std::string allWell = Line(1) + Line(2) + Line(3) + Line(4) + kPause + Line(6) + Line(7) + "done";
    const std::string wellRows = "BSP:done VIS:done LIGHT:done copy a b:done BSPC:done";
    const std::string wellAnswers = "1+ 2+ 3+ 4+ 5+ 6+ 7+";
    const std::string noLeak = "0 leaks, trail from nowhere";
    const std::string fileLeak = "1 leak, trail from box.lin";
    const std::string streamLeak = "1 leak, trail from the stream";
    const auto None = LinBefore::None;
    const auto Stale = LinBefore::Stale;
    const Case cases[] = {
        {"the file alone, without a stream", "ask 1;start 1;lin;end 1 0;" + skipRest, false, true, None, skipped,
         kLeakNote, allSkipped, fileLeak},
        {"the stream alone", Stage(1, "leaktrail") + skipRest, true, true, None, skipped, kLeakNote, allSkipped,
         streamLeak},
        {"both, the stream with its trail: one leak",
         "ask 1;start 1;conn;phase P;leaktrail;lin;clean;close;end 1 0;" + skipRest, true, true, None, skipped,
         kLeakNote, allSkipped, streamLeak},
        {"both, the stream without a trail: one leak, with the file's",
         "ask 1;start 1;conn;phase P;leak;lin;clean;close;end 1 0;" + skipRest, true, true, None, skipped, kLeakNote,
         allSkipped, fileLeak},
        {"the stream without a trail and no file: one leak at the end", Stage(1, "leak") + skipRest, true, true, None,
         skipped, kLeakNote, allSkipped, "1 leak, trail from nowhere"},
        {"the file written while the stream still runs skips at once",
         "ask 1;start 1;conn;phase P;lin;end 1 0;ask 2;clean;close;" + skipRest.substr(6), true, true, None, skipped,
         kLeakNote, allSkipped, fileLeak},
        {"a file left from an earlier build is no leak", allWell, false, true, Stale, wellRows, "Build succeeded",
         wellAnswers, noLeak},
        {"nor is one deleted during the build",
         "ask 1;start 1;linrm;end 1 0;" + allWell.substr(Line(1).size()), false, true, Stale, wellRows,
         "Build succeeded", wellAnswers, noLeak},
        {"an old file written anew is this build's", "ask 1;start 1;lin;end 1 0;" + skipRest, false, true, Stale,
         skipped, kLeakNote, allSkipped, fileLeak},
        {"a file written before the BSP line ran is not its", "lin;" + allWell, false, true, None, wellRows,
         "Build succeeded", wellAnswers, noLeak},
        {"-leaktest: the stream ends without Disconnecting",
         "ask 1;start 1;conn;phase P;leaktrail;lin;unclean;close;end 1 0;" + skipRest, true, true, None, skipped,
         kLeakNote, allSkipped, streamLeak},
        {"-leaktest with a non-zero exit", "ask 1;start 1;lin;end 1 1;" + skipRest, false, true, None, skipped,
         kLeakNote, allSkipped, fileLeak},
        {"without Stop at a leak: VIS then fails for want of portals, and the leak tells",
         "ask 1;start 1;lin;end 1 0;" + Line(2, 1) + rest, false, false, None,
         "BSP:leaked VIS:failed LIGHT:done copy a b:done BSPC:done", kLeakNote, "1+ 2+ 3+ 4+ 5+ 6+ 7-", fileLeak},
        {"the file complete only after the line's end came: the build's end finds it",
         "ask 1;start 1;end 1 0;ask 2;start 2;lin;end 2 1;" + skipRest.substr(6), false, true, None,
         "BSP:leaked VIS:failed LIGHT:skipped: VIS failed copy a b:skipped: VIS failed BSPC:skipped: VIS failed",
         kLeakNote, "1+ 2+ 3- 4- 5- 6- 7-", fileLeak},
        {"no runner reports: the file tells at the end", "lin;gone", false, true, None,
         "BSP:leaked VIS:not started LIGHT:not started copy a b:not started BSPC:not started", kLeakNote, "",
         fileLeak},
        {"no runner reports: the stream tells", "conn;phase P;leaktrail;clean;close;gone", true, true, None,
         "BSP:leaked VIS:not started LIGHT:not started copy a b:not started BSPC:not started", kLeakNote, "",
         streamLeak},
        {"no runner reports and no file", "gone", false, true, None,
         "BSP:not started VIS:not started LIGHT:not started copy a b:not started BSPC:not started", "Build stopped",
         "", noLeak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state before the build matters to the cases with an old file. They pass if that file
        // is left alone or deleted, and show a leak if it is written anew.
        Played run = Play(c.script, FullPlan(c.logging), c.stopAtLeak, c.before);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.answers, c.answers);
        EXPECT_EQ(run.leaks, c.leaks);
    }
}

// The checks of the map are read beside the window: the runner's first
// line waits for their findings, so they come before anything the
// compiler says, but never longer than the runner waits for an answer.
TEST(BuildProgress, TheFirstLineWaitsForTheMapsChecks)
{
    TimePoint now{};
    // Takes the progress as a parameter because three of them follow, each with its own way of
    // ending the wait.
    auto ask = [](BuildProgress& progress, int line) {
        report::RunnerEvent e;
        e.kind = report::RunnerEventKind::Ask;
        e.line = line;
        progress.RunnerEvent(e);
    };
    using Answers = std::vector<std::pair<int, bool>>;

    BuildProgress checked(FullPlan(), "box", [&now] { return now; });
    checked.ExpectCheckFindings();
    ask(checked, 1);
    // Half a second is less than the wait allowed for the checks, so this tick must not release
    // the line.
    now += std::chrono::milliseconds(500);
    checked.Tick();
    EXPECT_EQ(checked.TakeAnswers(), Answers{});
    // Empty findings release the line too. What counts is that the checks have reported, not that
    // they found something.
    checked.AddCheckFindings({});
    EXPECT_EQ(checked.TakeAnswers(), (Answers{{1, true}}));

    BuildProgress late(FullPlan(), "box", [&now] { return now; });
    late.ExpectCheckFindings();
    ask(late, 1);
    // The clock is shared and has already moved on, so the wait has to be measured from this
    // progress's own start and not from time zero. The two steps add up to exactly kChecksGrace:
    // nothing is answered 100 ms before it, and the line runs when it is reached.
    now += BuildProgress::kChecksGrace - std::chrono::milliseconds(100);
    late.Tick();
    EXPECT_EQ(late.TakeAnswers(), Answers{});
    now += std::chrono::milliseconds(100);
    late.Tick();
    EXPECT_EQ(late.TakeAnswers(), (Answers{{1, true}}));
    // Checked when the test is compiled. If the wait were raised to the runner's timeout or
    // beyond, the runner would give up before the answer came.
    static_assert(BuildProgress::kChecksGrace < std::chrono::milliseconds(report::kAnswerTimeoutMs));

    BuildProgress stopped(FullPlan(), "box", [&now] { return now; });
    stopped.ExpectCheckFindings();
    ask(stopped, 1);
    stopped.Stop();
    EXPECT_EQ(stopped.TakeAnswers(), (Answers{{1, false}})) << "a stop waits for nothing";
}

TEST(BuildProgress, RowLogTextSaysWhatTheRunnerReported)
{
    // One row is changed step by step, so fields set earlier stay. The error from the failed state
    // is still there when the row turns to leaked, and the expected text shows that a leaked row
    // does not print it.
    ProgressRow row;
    row.name = "VIS";
    // A row that has not begun has no text. Play counts on that when it leaves out empty log
    // lines.
    EXPECT_EQ(RowLogText(row), "");
    row.state = RowState::Running;
    row.seconds = 0.0;
    EXPECT_EQ(RowLogText(row), "VIS: started");
    row.state = RowState::Failed;
    row.seconds = 3.2;
    row.error = "Exit code 1";
    EXPECT_EQ(RowLogText(row), "VIS: failed in 0:03 (Exit code 1)");
    row.state = RowState::Leaked;
    row.name = "BSP";
    EXPECT_EQ(RowLogText(row), "BSP: leaked in 0:03");
    row.state = RowState::Skipped;
    // A skipped row never ran, so it has no time. An empty optional differs from 0.0, which would
    // say that it ran and took no time.
    row.seconds.reset();
    EXPECT_EQ(RowLogText(row), "BSP: skipped");
    row.state = RowState::NotStarted;
    EXPECT_EQ(RowLogText(row), "BSP: not started");
}

TEST(BuildProgress, RowsWhileRunning)
{
    TimePoint now{};
    BuildProgress progress(FullPlan(), "box", [&now] { return now; });
    // Before the first start there is no current row, hence -1 and not row 0.
    EXPECT_EQ(progress.CurrentRow(), -1);
    EXPECT_FALSE(progress.Rows()[0].seconds);
    report::RunnerEvent start;
    start.kind = report::RunnerEventKind::LineStart;
    start.line = 1;
    progress.RunnerEvent(start);
    const int id = progress.ConnectionOpened();
    feedback::StageEvent e;
    e.kind = feedback::StageEventKind::Phase;
    e.text = "IlluminateRawLightmap";
    progress.StreamEvent(id, e);
    EXPECT_EQ(progress.CurrentRow(), 0);
    EXPECT_EQ(progress.Rows()[0].phase, "IlluminateRawLightmap");
    EXPECT_FALSE(progress.Rows()[0].fraction) << "no dots yet: indeterminate";
    e.kind = feedback::StageEventKind::Progress;
    e.fraction = 1.7; // a run past its end
    progress.StreamEvent(id, e);
    // The fraction is held to 1.0 at most, so 1.7 cannot draw a bar beyond its end.
    EXPECT_EQ(progress.Rows()[0].fraction, 1.0);
    // The time of a running row is brought up to date by Tick: 2500 ms since the line's start
    // become 2.5 seconds.
    now += std::chrono::milliseconds(2500);
    progress.Tick();
    ASSERT_TRUE(progress.Rows()[0].seconds);
    EXPECT_DOUBLE_EQ(*progress.Rows()[0].seconds, 2.5);
    e.kind = feedback::StageEventKind::Phase;
    e.text = "Next";
    progress.StreamEvent(id, e);
    EXPECT_FALSE(progress.Rows()[0].fraction) << "a new phase starts indeterminate";
    EXPECT_FALSE(progress.Ended());
    // The outcome has no title until the build has ended, so nothing can be shown as a result too
    // early.
    EXPECT_EQ(progress.GetOutcome().title, "");

    // The runner's Hello is taken whenever it comes, here after a line has already started.
    report::RunnerEvent hello;
    hello.kind = report::RunnerEventKind::Hello;
    hello.pid = 4242;
    hello.pgid = 4242;
    progress.RunnerEvent(hello);
    EXPECT_EQ(progress.RunnerProcessGroup(), 4242);
}

// A process leads its group when the group's id is its own pid. Here the group is 17 and the pid
// 4242, so the group may hold other processes, and 0 says there is none to act on. With both at
// 4242 the test above gets the group.
TEST(BuildProgress, ProcessGroupOnlyWhenTheRunnerLeadsIt)
{
    BuildProgress progress(FullPlan(), "box", nullptr);
    report::RunnerEvent hello;
    hello.kind = report::RunnerEventKind::Hello;
    hello.pid = 4242;
    hello.pgid = 17;
    progress.RunnerEvent(hello);
    EXPECT_EQ(progress.RunnerProcessGroup(), 0);
}

TEST(BuildProgress, HistoryOfTheStagesThatRan)
{
    // BSP's 3 seconds pass after its stream has closed but before its line ends, and they still
    // count. VIS has no tick and lasts 0. LIGHT never connects and is stopped after 1.5 seconds,
    // which are kept.
    Played run = Play("ask 1;start 1;conn;warn;clean;close;tick 3000;end 1 0;" + Stage(2) +
                      "ask 3;start 3;tick 1500;stop;gone");
    ASSERT_EQ(run.history.size(), 3u);
    EXPECT_EQ(run.history[0].map, "box");
    EXPECT_EQ(run.history[0].stage, "BSP");
    EXPECT_EQ(run.history[0].outcome, "warnings");
    EXPECT_DOUBLE_EQ(run.history[0].seconds, 3.0);
    EXPECT_EQ(run.history[1].outcome, "done");
    EXPECT_EQ(run.history[2].stage, "LIGHT");
    EXPECT_EQ(run.history[2].outcome, "stopped");
    EXPECT_DOUBLE_EQ(run.history[2].seconds, 1.5);
    // A failed stage ends the build: the stages it skipped have no time.
    Played failed = Play(Stage(1) + Stage(2, "error", 1) + "ask 3;ask 4;done");
    ASSERT_EQ(failed.history.size(), 2u);
    EXPECT_EQ(failed.history[1].outcome, "failed");

    // Nothing before the end.
    TimePoint now{};
    // Made without any report, so the build is neither started nor ended.
    BuildProgress running(FullPlan(), "box", [&now] { return now; });
    EXPECT_TRUE(running.TakeHistory().empty());
}

// Times are matched by stage name and given to compiler rows. "copy a b" matches the name of row 3
// but is a custom line, so its 3 seconds are dropped. BSP had no entry and stays empty, not 0.
TEST(BuildProgress, PreviousTimesGoToTheStageRows)
{
    BuildProgress progress(FullPlan(), "box", nullptr);
    progress.ApplyPreviousTimes({{"LIGHT", 61.5}, {"copy a b", 3}});
    EXPECT_EQ(progress.Rows()[2].previousSeconds, 61.5);
    EXPECT_FALSE(progress.Rows()[0].previousSeconds);
    EXPECT_FALSE(progress.Rows()[3].previousSeconds);
}

TEST(BuildProgress, WithoutLoggingStagesFollowTheRunner)
{
    Played run = Play(Line(1) + Line(2, 2) + "ask 3;ask 4;ask 5;ask 6;ask 7;done", FullPlan(false));
    EXPECT_EQ(run.rows, "BSP:done VIS:failed LIGHT:skipped: VIS failed copy a b:skipped: VIS failed BSPC:skipped: "
                        "VIS failed");
    EXPECT_EQ(run.answers, "1+ 2+ 3- 4- 5- 6- 7-");
    EXPECT_EQ(run.outcome, "Failed at VIS: Exit code 2");
}

} // namespace

// The problems of a build: the checks' findings first, then the warnings and
// errors of each stage with their places, grouped, and the leak trail with
// the entity the select before it named.
TEST(BuildProgress, ProblemsOfTheBuildWithTheirPlaces)
{
    TimePoint now{};
    BuildProgress progress(FullPlan(), "box", [&now] { return now; });
    // Added before any compiler event, as the session does with the map's checks. Its group must
    // stay first in the list.
    mapview::Problem finding;
    finding.stage = "Check";
    finding.severity = mapview::Severity::Warning;
    finding.text = "No player start (info_player_deathmatch or info_player_start)";
    finding.line = 1;
    progress.AddCheckFindings({finding});

    report::RunnerEvent start;
    start.kind = report::RunnerEventKind::LineStart;
    start.line = 1;
    progress.RunnerEvent(start);
    const int bsp = progress.ConnectionOpened();
    auto event = [](feedback::StageEventKind kind, std::string text) {
        feedback::StageEvent e;
        e.kind = kind;
        e.text = std::move(text);
        return e;
    };
    using Kind = feedback::StageEventKind;
    // Three equal warnings must end up in one group with a count of 3. The "WARNING: " in front is
    // cut from the text that is shown.
    for (int i = 0; i < 3; ++i)
        progress.StreamEvent(bsp, event(Kind::Warning, "WARNING: Couldn't find image for shader textures/a"));
    // A Select only names a place and makes no problem of its own. Its entity is remembered, and
    // the leak sent later takes over the 2 because its own event names none.
    feedback::StageEvent select = event(Kind::Select, "Entity 2, Brush 0: Entity leaked");
    select.entity = 2;
    select.brush = 0;
    select.place = feedback::PlaceKind::Brush;
    progress.StreamEvent(bsp, select);
    // The same text again, now as a warning, so this one is listed. The group reads "Entity
    // leaked", without the "Entity 2, Brush 0: " in front.
    feedback::StageEvent leaked = select;
    leaked.kind = Kind::Warning;
    progress.StreamEvent(bsp, leaked);
    feedback::StageEvent point = event(Kind::Warning, "Entity in solid");
    point.place = feedback::PlaceKind::Point;
    point.points = {{1, 2, 3}};
    progress.StreamEvent(bsp, point);
    // The trail has two points and its first one is the leak point. With this trail in place a
    // file's trail is no longer wanted.
    feedback::StageEvent leak = event(Kind::Leak, "MAP LEAKED");
    leak.place = feedback::PlaceKind::Trail;
    leak.points = {{128, 280, 128}, {0, 0, 192}};
    leak.point = leak.points.front();
    progress.StreamEvent(bsp, leak);
    // The text is the banner alone, so the list has to show the detail in its place.
    feedback::StageEvent error = event(Kind::Error, "************ ERROR ************");
    error.detail = "Script file missing";
    progress.StreamEvent(bsp, error);

    // A reference into the progress, not a copy. The check after TakeLeakTrailFile reads through
    // it and sees the list as it is by then.
    const mapview::ProblemList& problems = progress.Problems();
    std::vector<std::string> groups;
    for (const mapview::ProblemGroup& group : problems.Groups())
        groups.push_back(group.stage + " " + group.text + " x" + std::to_string(group.count) + " " +
                         std::to_string(static_cast<int>(group.problems.front().place.kind)));
    // Groups stand in the order their first problem came. The last number is the place kind as an
    // integer: 0 no place, 1 brush, 3 point, 5 trail. A change in the order of the enumerators
    // changes these strings.
    EXPECT_EQ(groups, (std::vector<std::string>{
                          "Check No player start (info_player_deathmatch or info_player_start) x1 0",
                          "BSP Couldn't find image for shader textures/a x3 0",
                          "BSP Entity leaked x1 1",
                          "BSP Entity in solid x1 3",
                          "BSP MAP LEAKED x1 5",
                          "BSP Script file missing x1 0",
                      }));
    ASSERT_TRUE(problems.Leak());
    EXPECT_EQ(problems.Leak()->entity, 2);
    EXPECT_EQ(problems.Leak()->points.size(), 2u);
    EXPECT_EQ(problems.Leak()->source, "");
    // The leak and the missing script file. A leak counts as an error, while the finding of the
    // checks and the other groups are warnings.
    EXPECT_EQ(problems.Count(mapview::Severity::Error), 2u);

    // The stream brought a trail: the .lin file's is not taken.
    mapview::LeakTrail file;
    // A point that is not in the stream's trail, so a replaced or merged trail would show.
    file.points = {{9, 9, 9}};
    file.source = "box.lin";
    progress.TakeLeakTrailFile(file);
    EXPECT_EQ(problems.Leak()->points.size(), 2u);
}

// No runner report and no stream event comes here: the file's trail alone has to create the leak
// and its problem. The text names the file as the source, and the problem's place is the trail, so
// it can be shown on the map like one from the stream.
TEST(BuildProgress, LeakTrailFileWhenTheStreamBroughtNone)
{
    BuildProgress progress(FullPlan(false), "box", nullptr);
    mapview::LeakTrail file;
    file.points = {{128, 280, 128}, {0, 0, 192}};
    file.source = "box.lin";
    progress.TakeLeakTrailFile(file);
    const mapview::ProblemList& problems = progress.Problems();
    ASSERT_TRUE(problems.Leak());
    EXPECT_EQ(problems.Leak()->source, "box.lin");
    ASSERT_EQ(problems.Groups().size(), 1u);
    EXPECT_EQ(problems.Groups()[0].text, "MAP LEAKED (trail from box.lin)");
    EXPECT_EQ(problems.Groups()[0].problems[0].place.kind, mapview::PlaceKind::Trail);
}
