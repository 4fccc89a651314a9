#pragma once

#include "BatchPlan.h"
#include "ConsoleOutput.h"
#include "LeakTrailFile.h"
#include "Problem.h"
#include "ProblemList.h"
#include "ProgressReader.h"
#include "ReportParser.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace progress {

using TimePoint = std::chrono::steady_clock::time_point;
using Clock = std::function<TimePoint()>;

// Stopped: it was running when the build was stopped; NotStarted: the
// build ended (stopped, or its runner gone) before the row's line ran.
enum class RowState { Waiting, Running, Done, DoneWithWarnings, Leaked, Failed, Stopped, Skipped, NotStarted };

// One row of the build's progress.
struct ProgressRow {
    std::string name;            // "BSP", "VIS", "LIGHT", "BSPC", or a custom line
    build::PlanRowKind kind = build::PlanRowKind::Stage;
    build::Stage stage = build::Stage::Bsp;
    int slot = -1;               // custom rows: their slot (see build::CustomSlotName)
    bool streams = false;        // a Q3Map2 stage that sends its feedback stream
    RowState state = RowState::Waiting;
    std::string phase;           // the current phase ("" before the first)
    std::optional<double> fraction; // progress of the phase, 0..1; nullopt: indeterminate
    int warnings = 0;            // the stream's, and the row's own note
    std::string error;           // what made it fail, when known
    std::string skippedText;     // a stage the plan left out: why ("skipped (unchanged)"); it starts Skipped
    std::string note;            // a warning of the row's own: kFeedbackStoppedEarly
    int exitCode = 0;            // the line's exit status, or the signal when `signaled`
    bool signaled = false;
    std::optional<double> seconds;         // time taken so far or in all; nullopt before it starts
    std::optional<double> previousSeconds; // the last build's time (see ApplyPreviousTimes)
};

// A stage's note when its feedback stream closed without "Disconnecting"
// while the stage itself went well.
inline constexpr const char* kFeedbackStoppedEarly = "the compiler's feedback stopped early";

// The state of a row as words: "waiting", "running", "done", "done with 1
// warning", "done with 3 warnings", "leaked", "failed", "stopped", "skipped",
// "not started".
std::string RowStateText(const ProgressRow& row);

// A line for the live log telling how a row stands, from what the batch
// runner reported: "BSP: started", "VIS: failed in 0:03 (Exit code 1)",
// "BSP: done with 1 warning in 0:02 (the compiler's feedback stopped early)",
// "LIGHT: skipped"; empty for a row still waiting.
std::string RowLogText(const ProgressRow& row);

// A Q3Map2 stage whose own console output the map's log takes, as its
// feedback stream stopped early or never came (see TakeConsoleRequests).
struct ConsoleRequest {
    int row = -1;
    std::string stage;     // the row's name
    int firstLine = 0;     // the batch file's lines whose kept output it is
    int lastLine = 0;
    bool streamed = false; // a stream came and stopped early; false: none came
    bool consoleOnly = false; // a stage that sends no stream (BSPC): its console is all it says
    StreamedText text;     // what the stream brought: the log has it already
};

// Reads the console output the runner kept of a compiler stage's lines
// (firstLine to lastLine) for the error it tells of, as the compiler put
// it; empty when it tells of none or none was kept (see FindConsoleError).
using ConsoleErrorProbe = std::function<std::string(build::Stage stage, int firstLine, int lastLine)>;

// Looks at the leak trail file beside the map, as it is now.
using LeakFileProbe = std::function<mapview::LinFileState()>;

// How the whole build ended.
enum class OutcomeKind { Running, Succeeded, SucceededWithWarnings, Leaked, Failed, Stopped };

struct Outcome {
    OutcomeKind kind = OutcomeKind::Running;
    std::string title;  // "Build succeeded", "Build succeeded with 3 warnings", "Map leaked",
                        // "Failed at BSP: Line 12 is incomplete", "Build stopped"; empty while running
    std::string detail; // Map leaked: the first leak point and the note on the .lin file
    std::optional<feedback::Point3> leakPoint;
    // The title and, when there is one, the detail, for a status line.
    std::string Text() const;
};

// One stage's line for the timings history.
struct StageTiming {
    std::string map;
    std::string stage;
    std::string outcome; // "done", "warnings", "leaked", "failed", "stopped" (rows that never started have none)
    double seconds = 0;
};

// The progress of one build, fed by the batch runner's reports and by the
// feedback stream of each Q3Map2 stage. No window, no sockets, no clock of
// its own: the window feeds it and shows what it holds.
//
// Order of use:
//   BuildProgress progress(plan, mapName, clock);
//   RunnerEvent(e) for each report; for an Ask, the answer comes out of
//     TakeAnswers() (now, or later when a stage that just ended has still to
//     close its stream);
//   for each compiler connection: id = ConnectionOpened(); StreamEvent(id, e)
//     for each event of its ProgressReader; ConnectionClosed(id) after the
//     reader's Close() events;
//   Tick() from a timer, at least four times a second while the build runs:
//     running times, and stages whose line ended before their stream closed
//     (the answer about the game line waits for them, at most kStreamGrace,
//     and must reach the runner within its kAnswerTimeoutMs);
//   Stop() when the user stops the build: then end RunnerProcessGroup();
//   RunnerGone() when the runner's connection ends;
//   after every call: TakeAnswers() for the runner; Ended() and GetOutcome()
//     for the header; TakeHistory() once at the end.
//
// A Q3Map2 stage fails on a non-zero exit (or a signal) or a level-3 error;
// it leaks on "MAP LEAKED". BSPC fails on a non-zero exit (or a signal), and
// on an "ERROR" or "no files found" line of its console output (see
// SetConsoleErrorProbe), as it exits 0 when it found no .bsp to read. Its exit status, not the end of its stream,
// tells whether it ran well: the compiler's XML writer drops text it can't
// encode (a map path that is not plain ASCII), and from that message on
// sends every message empty and never "Disconnecting". So a stream that
// closed without "Disconnecting" while the stage exited 0 is a warning of
// its row (kFeedbackStoppedEarly), and the stage's console output, which the
// runner keeps for the lines of Q3Map2 stages (see KeepOutput), is asked for
// (TakeConsoleRequests) so that the log loses nothing; so is that of a stage
// whose stream never came. A BSP stage also leaks when the leak trail file
// beside the map (see WatchLeakFile) was written while it ran, stream or
// not; a leak is a leak whatever else went wrong (with -leaktest the
// compiler stops at the leak without "Disconnecting", and may exit
// non-zero). Other rows fail on a non-zero exit. The outcome is told by the
// first row that went wrong, with what the compiler said of it ("Failed at
// BSP: Line 12 is incomplete"): a leak makes the stages after it fail. A
// compiler stage that failed ends the build: every later line is skipped,
// and the rows of those lines say why ("skipped: BSP failed"); so the
// answer for the line after a stage whose stream may still tell of an
// error waits for it (at most kStreamGrace). A custom line that failed
// skips only the game line. After a leak the stages go on failing as they
// may, unless "stop at a leak" is on: then every line after a BSP stage
// that leaked is skipped. The game line (Play after build) is skipped
// after a stop, a failed row or a leak. When the build is stopped (or its runner ends without its
// DONE), the row that runs is "stopped" and the rows that never ran are
// "not started".
// Input that doesn't fit (unknown lines, a stage that connects twice, reports
// after the end) is ignored or read as well as it can be; nothing throws.
class BuildProgress {
public:
    BuildProgress(build::BatchPlan plan, std::string mapName, Clock clock);

    // The batch runner's reports.
    void RunnerEvent(const report::RunnerEvent& event);
    // The runner's connection ended; without its DONE the build ends here.
    void RunnerGone();
    // Ends a build whose plan runs nothing (every row skipped because
    // nothing changed) without a runner; a success titled `title`.
    void EndWithoutRunner(std::string title);
    // The build ended without a runner (EndWithoutRunner).
    bool RanNothing() const { return !m_ranNothingTitle.empty(); }

    // A compiler connected: it belongs to the Q3Map2 stage that is running
    // (or else the next one to run). Returns the id for its events.
    int ConnectionOpened();
    void StreamEvent(int connection, const feedback::StageEvent& event);
    void ConnectionClosed(int connection);

    // The clock moved on.
    void Tick();

    // The user stops the build: the running row is stopped, the rows that
    // have not run are not started, and every further line is skipped.
    void Stop();

    // Skip every line after a BSP stage that leaked (off until set). The
    // answers for the lines after a BSP stage wait until its stream has
    // told whether it leaked (at most kStreamGrace).
    void SetStopAtLeak(bool on) { m_stopAtLeak = on; }
    bool StopAtLeak() const { return m_stopAtLeak; }

    // The game line is not the runner's to run: where it would run it is
    // skipped, and TakeGameDue tells whoever follows the build to start the
    // game (off until set).
    void SetGameStartedElsewhere(bool on) { m_gameElsewhere = on; }
    // The game line was reached and the build went well: start the game.
    // True once a build.
    bool TakeGameDue() { return std::exchange(m_gameDue, false); }

    // Tells a leak from the leak trail file beside the map as well: `probe`
    // looks at the file, `beforeBuild` is how it was before the batch file
    // started. Before the first report. The file is looked at when the
    // BSP stage's line is let run (the runner waits for that answer, so
    // nothing of the stage has run yet), when its line ends, and once more
    // at the end of the build: for a file the stage left incomplete when
    // its end was reported, and for builds without the runner's reports,
    // where the state before the build is all there is to go by.
    void WatchLeakFile(LeakFileProbe probe, const mapview::LinFileState& beforeBuild);
    // A BSP stage's leak trail file was written during this build.
    bool LeakFileWritten() const { return m_leakFileWritten; }
    // The build's leak has no trail listed yet, and the file written during
    // the build may bring it: read it and hand it to TakeLeakTrailFile.
    bool LeakTrailWanted() const { return m_leakFileWritten && !m_leakListed; }

    // Reads the kept console output of the compiler stages when they end:
    // BSPC's for the errors that fail it, Q3Map2's for what went wrong when
    // its stream didn't say. Before the first report.
    void SetConsoleErrorProbe(ConsoleErrorProbe probe) { m_consoleProbe = std::move(probe); }

    // The map is being read and checked: the runner's first line waits for
    // AddCheckFindings (at most kChecksGrace), so the findings come before
    // anything the compiler says.
    void ExpectCheckFindings() { m_awaitChecks = true; }

    // Answers for the runner's ASKs: (line, run), in order; each is handed
    // out once.
    std::vector<std::pair<int, bool>> TakeAnswers();
    // The runner keeps the output of this line, when it runs: a line of a
    // compiler stage, whose output tells what went wrong, and which the log
    // may need (BSPC's always, a Q3Map2 stage's when its stream fails).
    bool KeepOutput(int line) const;
    // The stages whose console output the log takes, each once, in the
    // order their rows ended: a stage whose line ended (the runner has its
    // output then) and whose stream stopped early or never came, and every
    // BSPC stage whose line ended.
    std::vector<ConsoleRequest> TakeConsoleRequests();

    // The runner's process group to end on Stop; 0 when unknown or when the
    // runner doesn't lead its own group.
    long RunnerProcessGroup() const;

    const std::vector<ProgressRow>& Rows() const { return m_rows; }
    // The row running now, -1 when none.
    int CurrentRow() const;
    // The runner waits for a key at a Pause.
    bool Pausing() const { return m_pausing; }
    bool Stopped() const { return m_stopped; }
    bool Ended() const { return m_ended; }
    Outcome GetOutcome() const;
    // A note on the build's outputs that the rows don't show, which the
    // outcome of a build that went well carries as its detail ("The bots'
    // areas are out of date: ..."); set by whoever follows the build, once
    // it has ended.
    void SetOutcomeNote(std::string note) { m_outcomeNote = std::move(note); }

    // The warnings and errors of the build so far, each with its stage and
    // place, grouped, and the leak trail: the checks' findings (see
    // AddCheckFindings), then what the compiler's streams said. The leak
    // trail comes from the stream's polyline, or else from TakeLeakTrailFile.
    // A leak is listed once: one the stream told without its trail waits
    // for the file's, or for the end of a build that wrote no file.
    const mapview::ProblemList& Problems() const { return m_problems; }
    // The checks before compiling found these.
    void AddCheckFindings(const std::vector<mapview::Problem>& findings);
    // The leak trail the compiler wrote beside the map during the build
    // (read when its stream didn't bring one, see LeakTrailWanted); no
    // points when the file could not be read. Ignored once the build's leak
    // is listed with a trail.
    void TakeLeakTrailFile(mapview::LeakTrail leak);

    // Fills the rows' previousSeconds from stage names to seconds.
    void ApplyPreviousTimes(const std::map<std::string, double>& secondsByStage);

    // The timings of the stages that ran, once the build has ended; handed
    // out once.
    std::vector<StageTiming> TakeHistory();

    // How long a stage that ended waits for its stream to close.
    static constexpr std::chrono::milliseconds kStreamGrace{1000};
    // How long the first answer waits for the map's checks; below the
    // runner's kAnswerTimeoutMs, after which it would run the line unasked.
    static constexpr std::chrono::milliseconds kChecksGrace{1500};

private:
    struct RowRun {
        std::optional<TimePoint> started;
        std::optional<TimePoint> ended;
        bool ending = false;           // its line ended; waiting for its stream (to close)
        TimePoint graceEnd {};
        bool lineEnded = false;
        bool lineFailed = false;
        bool streamFailed = false;
        bool uncleanEnd = false;
        StreamedText streamed;         // the text of its streams
        bool leaked = false;           // the stream told of a leak, or the trail file was written
        bool leakFile = false;         // the trail file was written while it ran
        std::optional<mapview::LinFileState> leakNote; // the trail file when the line was let run
        std::vector<int> connections;  // ids, open or closed
    };
    struct Connection {
        int row = -1;
        bool open = true;
    };

    void StartRow(int row);
    void LineEnded(int row, const report::RunnerEvent& event);
    void FinishRow(int row);
    // Marks every row that has not finished as stopped; a row whose line
    // has already ended keeps what it came to.
    void StopUnfinishedRows();
    bool OpenConnections(int row) const;
    void Answer();
    // Answers "run" for the line.
    void RunLine(int line);
    // Answers "skip" for the line; its row, not yet run, is skipped (with
    // why, when `why` is not empty).
    void SkipLine(int line, const std::string& why = {});
    bool IsBsp(std::size_t row) const;
    // A row of a compiler stage: Q3Map2's BSP, VIS, LIGHT or BSPC.
    bool IsCompilerStage(std::size_t row) const;
    // Looks whether the BSP stage's trail file has been written since its
    // line was let run (or since the build began).
    void CheckLeakFile(std::size_t row);
    // Lists the build's leak, with its trail when that has points; once.
    void ListLeak(mapview::LeakTrail leak);
    void EndBuild();
    void UpdateSeconds();

    build::BatchPlan m_plan;
    std::string m_mapName;
    std::string m_outcomeNote;
    Clock m_clock;
    std::vector<ProgressRow> m_rows;
    std::vector<RowRun> m_runs;
    std::map<int, Connection> m_connections;
    int m_nextConnection = 1;
    std::vector<int> m_asks;
    std::vector<std::pair<int, bool>> m_answers;
    std::vector<ConsoleRequest> m_consoleRequests;
    long m_pid = 0;
    long m_pgid = 0;
    bool m_pausing = false;
    bool m_stopped = false;
    bool m_runnerDone = false;
    bool m_ended = false;
    bool m_historyTaken = false;
    bool m_stopAtLeak = false;
    std::string m_ranNothingTitle;
    bool m_gameElsewhere = false;
    bool m_gameDue = false;
    bool m_gameReached = false;
    std::optional<feedback::Point3> m_leakPoint;
    mapview::ProblemList m_problems;
    long m_leakedEntity = -1; // from the select that said which entity leaked
    LeakFileProbe m_leakProbe;
    ConsoleErrorProbe m_consoleProbe;
    mapview::LinFileState m_leakBeforeBuild;
    bool m_leakFileWritten = false;
    bool m_leakListed = false;   // a leak is in m_problems
    std::optional<std::string> m_heldLeakStage; // a leak the stream told without its trail, not yet listed
    bool m_awaitChecks = false;
    std::optional<TimePoint> m_checksHeldSince;
};

} // namespace progress
