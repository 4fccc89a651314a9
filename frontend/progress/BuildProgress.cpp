#include "BuildProgress.h"

#include "LeakTrailFile.h"
#include "TimeText.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace progress {
namespace {

std::string Plural(int count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string Coordinates(const feedback::Point3& p)
{
    char text[128];
    std::snprintf(text, sizeof text, "(%g %g %g)", p.x, p.y, p.z);
    return text;
}

bool Finished(RowState state)
{
    // A row that is ending still counts as Running here, so late stream events get through to it.
    return state != RowState::Waiting && state != RowState::Running;
}

// "************ ERROR ************"
bool IsErrorBanner(const std::string& text)
{
    const std::size_t word = text.find("ERROR");
    if (word == std::string::npos)
        return false;
    // Cuts the word out and looks at what is left: only stars and spaces make a banner, so "ERROR:
    // no file" is an ordinary error, as ": no file" remains.
    const std::string rest = text.substr(0, word) + text.substr(word + 5);
    return rest.find_first_not_of("* ") == std::string::npos;
}

std::string TrimmedLine(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return std::string(line.substr(first, last - first + 1));
}

// A level-3 message without the compiler's error banner, trimmed: what it
// says went wrong ("Line 12 is incomplete\nFile location be: ..."); empty
// for the banner alone.
std::string ErrorBody(const std::string& text)
{
    std::string body;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = TrimmedLine(std::string_view(text).substr(start, end - start));
        if (!line.empty() && !IsErrorBanner(line))
            body += (body.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return body;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Brushes are named by number and leave before the points are copied; an event without a place
// gives an empty one, which the Leak case reads as a leak told without its trail.
mapview::Place PlaceOf(const feedback::StageEvent& event)
{
    mapview::Place place;
    switch (event.place) {
    case feedback::PlaceKind::None:
        return place;
    case feedback::PlaceKind::Brush:
        return mapview::Place::OfBrush(static_cast<int>(event.entity), static_cast<int>(event.brush));
    case feedback::PlaceKind::Point:
        place.kind = mapview::PlaceKind::Point;
        break;
    case feedback::PlaceKind::Polygon:
        place.kind = mapview::PlaceKind::Polygon;
        break;
    case feedback::PlaceKind::Trail:
        place.kind = mapview::PlaceKind::Trail;
        break;
    }
    for (const feedback::Point3& p : event.points)
        place.points.push_back({p.x, p.y, p.z});
    return place;
}

} // namespace

std::string RowStateText(const ProgressRow& row)
{
    switch (row.state) {
    case RowState::Waiting:
        return "waiting";
    case RowState::Running:
        return "running";
    case RowState::Done:
        return "done";
    case RowState::DoneWithWarnings:
        return "done with " + Plural(row.warnings, "warning");
    case RowState::Leaked:
        return "leaked";
    case RowState::Failed:
        return "failed";
    case RowState::Stopped:
        return "stopped";
    case RowState::Skipped:
        return row.skippedText.empty() ? std::string("skipped") : row.skippedText;
    case RowState::NotStarted:
        return "not started";
    }
    return "";
}

std::string RowLogText(const ProgressRow& row)
{
    switch (row.state) {
    case RowState::Waiting:
        return "";
    case RowState::Running:
        return row.name + ": started";
    case RowState::Skipped:
    case RowState::Stopped:
    case RowState::NotStarted:
        return row.name + ": " + RowStateText(row);
    case RowState::Done:
    case RowState::DoneWithWarnings:
    case RowState::Leaked:
    case RowState::Failed:
        break;
    }
    std::string text = row.name + ": " + RowStateText(row);
    if (row.seconds)
        text += " in " + TimeText(*row.seconds);
    // An error is shown for a failed row only, a note for the other ended ones: VIS failing with
    // exit code 1 ends in "(Exit code 1)", while a leaked row keeps its error out of this text.
    if (row.state == RowState::Failed && !row.error.empty())
        text += " (" + row.error + ")";
    else if (row.state != RowState::Failed && !row.note.empty())
        text += " (" + row.note + ")";
    return text;
}

std::string Outcome::Text() const
{
    return detail.empty() ? title : title + ". " + detail;
}

BuildProgress::BuildProgress(build::BatchPlan plan, std::string mapName, Clock clock)
    : m_plan(std::move(plan))
    , m_mapName(std::move(mapName))
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
    for (const build::PlanRow& planned : m_plan.rows) {
        ProgressRow row;
        row.name = planned.name;
        row.kind = planned.kind;
        row.stage = planned.stage;
        row.slot = planned.slot;
        row.streams = planned.streams;
        if (!planned.skipped.empty()) {
            row.state = RowState::Skipped;
            row.skippedText = planned.skipped;
        }
        m_rows.push_back(row);
    }
    m_runs.resize(m_rows.size());
}

// Notes the news first, then answers the open asks, then looks whether the build is over. The
// order matters: EndBuild refuses the asks it still finds, so Answer must have had its turn.
void BuildProgress::RunnerEvent(const report::RunnerEvent& event)
{
    if (m_ended)
        return;
    using Kind = report::RunnerEventKind;
    const int row = m_plan.RowOfLine(event.line);
    switch (event.kind) {
    case Kind::Hello:
        if (m_pid == 0) {
            m_pid = event.pid;
            m_pgid = event.pgid;
        }
        break;
    case Kind::Ask:
        m_asks.push_back(event.line);
        break;
    case Kind::LineStart:
        if (row >= 0 && !m_stopped)
            StartRow(row);
        break;
    case Kind::PauseStart:
        m_pausing = true;
        break;
    case Kind::PauseEnd:
        m_pausing = false;
        break;
    case Kind::LineEnd:
        m_pausing = false;
        if (row >= 0 && m_plan.rows[static_cast<std::size_t>(row)].lastLine == event.line)
            LineEnded(row, event);
        else if (row >= 0 && (event.signaled || event.code != 0))
            m_runs[static_cast<std::size_t>(row)].lineFailed = true;
        break;
    case Kind::BatchEnd:
        m_runnerDone = true;
        break;
    case Kind::Rejected:
        break;
    }
    Answer();
    EndBuild();
}

void BuildProgress::RunnerGone()
{
    if (m_ended)
        return;
    // Without its DONE, something ended the runner from outside (its
    // terminal closed, or it was killed): what had not finished is stopped.
    if (!m_runnerDone)
        StopUnfinishedRows();
    // The runner will report nothing more, so EndBuild must not wait for its end. Open asks are
    // refused. A row still ending after a regular finish keeps the build open until its stream
    // closes or its grace is over.
    m_runnerDone = true;
    for (int line : m_asks)
        m_answers.emplace_back(line, false);
    m_asks.clear();
    EndBuild();
}

void BuildProgress::EndWithoutRunner(std::string title)
{
    if (m_ended || m_runnerDone)
        return;
    m_ranNothingTitle = title.empty() ? std::string("Nothing ran") : std::move(title);
    m_runnerDone = true;
    // No runner asks for the game line: the game the window follows is due
    // now, on the map as it stands.
    if (m_gameElsewhere && m_plan.gameLine != 0 && !m_gameReached)
        m_gameDue = m_gameReached = true;
    EndBuild();
}

// Gives each connection the row whose stream it most likely is, and an id in every case. If VIS
// has ended without a connection while LIGHT runs, the new one goes to VIS. Where no row fits, or
// the build is stopped, the row stays negative and StreamEvent drops what the connection brings.
int BuildProgress::ConnectionOpened()
{
    const int id = m_nextConnection++;
    Connection connection;
    if (!m_ended && !m_stopped) {
        // A stage whose line has ended before its stream was taken (the
        // listener and the runner are read in whatever order their sockets
        // come): stages run one after another, so the oldest stream still
        // to come is the next one taken. Else the stage running now; failing
        // that (its START may still be on the way) the next Q3Map2 stage.
        for (std::size_t i = 0; i < m_rows.size() && connection.row < 0; ++i) {
            if (m_rows[i].streams && m_runs[i].ending && m_runs[i].connections.empty())
                connection.row = static_cast<int>(i);
        }
        for (std::size_t i = 0; i < m_rows.size() && connection.row < 0; ++i) {
            if (m_rows[i].streams && m_rows[i].state == RowState::Running && !m_runs[i].ending)
                connection.row = static_cast<int>(i);
        }
        for (std::size_t i = 0; i < m_rows.size() && connection.row < 0; ++i) {
            if (m_rows[i].streams && m_rows[i].state == RowState::Waiting) {
                connection.row = static_cast<int>(i);
                StartRow(connection.row);
            }
        }
    }
    if (connection.row >= 0)
        m_runs[static_cast<std::size_t>(connection.row)].connections.push_back(id);
    m_connections[id] = connection;
    return id;
}

void BuildProgress::StreamEvent(int connection, const feedback::StageEvent& event)
{
    auto found = m_connections.find(connection);
    if (found == m_connections.end() || found->second.row < 0 || m_ended)
        return;
    const std::size_t i = static_cast<std::size_t>(found->second.row);
    ProgressRow& row = m_rows[i];
    RowRun& run = m_runs[i];
    if (Finished(row.state))
        return;
    using Kind = feedback::StageEventKind;
    switch (event.kind) {
    case Kind::Phase:
        row.phase = event.text;
        row.fraction.reset();
        break;
    case Kind::Progress:
        row.fraction = std::clamp(event.fraction, 0.0, 1.0);
        break;
    case Kind::Warning:
    case Kind::Error: {
        mapview::Problem problem;
        problem.stage = row.name;
        problem.severity = event.kind == Kind::Error ? mapview::Severity::Error : mapview::Severity::Warning;
        problem.text = event.text;
        // What the error says follows the compiler's banner ("Line 12 is
        // incomplete"); a banner alone says nothing, and then the warning
        // just before it does ("Script file maps/x.map was not found").
        const std::string body = event.kind == Kind::Error ? ErrorBody(event.text) : std::string();
        if (event.kind == Kind::Error)
            problem.text = !body.empty() ? body : !event.detail.empty() ? event.detail : event.text;
        problem.place = PlaceOf(event);
        const std::string said = FirstLine(problem.text);
        m_problems.Add(std::move(problem));
        if (event.kind == Kind::Warning) {
            ++row.warnings;
            break;
        }
        run.streamFailed = true;
        if (row.error.empty())
            row.error = said;
        break;
    }
    case Kind::Leak: {
        run.leaked = true;
        if (!m_leakPoint && event.point)
            m_leakPoint = event.point;
        mapview::LeakTrail leak;
        leak.points = PlaceOf(event).points;
        leak.entity = static_cast<int>(m_leakedEntity);
        if (leak.points.empty() && !m_problems.Leak()) {
            // Told without its trail: the trail file may bring it, and the
            // leak is listed once, with it or at the end without it.
            if (!m_leakListed && !m_heldLeakStage)
                m_heldLeakStage = row.name;
            break;
        }
        m_problems.Add(mapview::LeakProblem(leak, row.name));
        m_leakListed = true;
        m_heldLeakStage.reset();
        if (!leak.points.empty() && !m_problems.Leak())
            m_problems.SetLeak(std::move(leak));
        break;
    }
    case Kind::Select:
        // "Entity 2, Brush 0: Entity leaked" names the entity of the leak
        // that follows.
        if (event.entity >= 0 && event.text.find("leaked") != std::string::npos)
            m_leakedEntity = event.entity;
        break;
    case Kind::UncleanEnd:
        run.uncleanEnd = true;
        break;
    case Kind::Text:
        run.streamed.Add(event.text);
        break;
    case Kind::CleanEnd:
        break;
    }
}

void BuildProgress::ConnectionClosed(int connection)
{
    auto found = m_connections.find(connection);
    if (found == m_connections.end() || !found->second.open)
        return;
    found->second.open = false;
    const int row = found->second.row;
    // The line's end and the stream's end can come in either order. If the stream closes last, the
    // row finishes here; if the line ends last, LineEnded finds no open connection and finishes it
    // itself.
    if (row >= 0 && !m_ended && m_runs[static_cast<std::size_t>(row)].ending && !OpenConnections(row))
        FinishRow(row);
    Answer();
    EndBuild();
}

void BuildProgress::Tick()
{
    if (m_ended)
        return;
    const TimePoint now = m_clock();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_runs[i].ending && now >= m_runs[i].graceEnd)
            FinishRow(static_cast<int>(i));
    }
    UpdateSeconds();
    Answer();
    EndBuild();
}

// Marks the rows and refuses the open asks. Unless the runner is done already, the build stays
// open until BatchEnd or RunnerGone. A second call does nothing.
void BuildProgress::Stop()
{
    if (m_ended || m_stopped)
        return;
    StopUnfinishedRows();
    Answer();
    EndBuild();
}

void BuildProgress::StopUnfinishedRows()
{
    m_stopped = true;
    const TimePoint now = m_clock();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_runs[i].ending) {
            // Its line had ended: it keeps what it came to.
            FinishRow(static_cast<int>(i));
        } else if (!Finished(m_rows[i].state)) {
            // A stage stopped after it told of a leak did leak; a line that
            // never ran was not stopped.
            if (!m_runs[i].started)
                m_rows[i].state = RowState::NotStarted;
            else
                m_rows[i].state = m_runs[i].leaked ? RowState::Leaked : RowState::Stopped;
            if (m_runs[i].started)
                m_runs[i].ended = now;
        }
    }
    UpdateSeconds();
}

std::vector<std::pair<int, bool>> BuildProgress::TakeAnswers()
{
    std::vector<std::pair<int, bool>> answers;
    answers.swap(m_answers);
    return answers;
}

bool BuildProgress::KeepOutput(int line) const
{
    const int row = m_plan.RowOfLine(line);
    return row >= 0 && IsCompilerStage(static_cast<std::size_t>(row));
}

std::vector<ConsoleRequest> BuildProgress::TakeConsoleRequests()
{
    std::vector<ConsoleRequest> requests;
    requests.swap(m_consoleRequests);
    return requests;
}

long BuildProgress::RunnerProcessGroup() const
{
    // A group counts only if the runner leads it, which its equal pid and pgid show. With pid 500
    // and pgid 480 the group is led by another process, so the result is 0.
    return m_pgid > 1 && m_pgid == m_pid ? m_pgid : 0;
}

int BuildProgress::CurrentRow() const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].state == RowState::Running)
            return static_cast<int>(i);
    }
    return -1;
}

Outcome BuildProgress::GetOutcome() const
{
    Outcome outcome;
    outcome.leakPoint = m_leakPoint;
    if (!m_ended)
        return outcome;
    // The first row that went wrong tells what happened: a leak makes the
    // stages after it fail, and the leak is what to mend.
    for (const ProgressRow& row : m_rows) {
        if (row.state == RowState::Leaked) {
            outcome.kind = OutcomeKind::Leaked;
            outcome.title = "Map leaked";
            if (m_leakPoint)
                outcome.detail = "First leak point " + Coordinates(*m_leakPoint) + ". ";
            outcome.detail += "The compiler wrote the leak trail next to the map as " + m_mapName +
                              ".lin; Show map draws it over the map";
            return outcome;
        }
        if (row.state == RowState::Failed) {
            outcome.kind = OutcomeKind::Failed;
            outcome.title = "Failed at " + row.name;
            if (!row.error.empty())
                outcome.title += ": " + row.error;
            return outcome;
        }
    }
    if (m_stopped) {
        outcome.kind = OutcomeKind::Stopped;
        outcome.title = "Build stopped";
        return outcome;
    }
    int warnings = 0;
    for (const ProgressRow& row : m_rows)
        warnings += row.warnings;
    if (warnings > 0) {
        outcome.kind = OutcomeKind::SucceededWithWarnings;
        outcome.title = "Build succeeded with " + Plural(warnings, "warning");
    } else {
        outcome.kind = OutcomeKind::Succeeded;
        outcome.title = m_ranNothingTitle.empty() ? std::string("Build succeeded") : m_ranNothingTitle;
    }
    outcome.detail = m_outcomeNote;
    return outcome;
}

void BuildProgress::AddCheckFindings(const std::vector<mapview::Problem>& findings)
{
    m_problems.Add(findings);
    m_awaitChecks = false;
    Answer();
}

// The state before the build is what CheckLeakFile compares with when RunLine took no note. To get
// a note, the probe must be set before the BSP stage's first line is let through.
void BuildProgress::WatchLeakFile(LeakFileProbe probe, const mapview::LinFileState& beforeBuild)
{
    m_leakProbe = std::move(probe);
    m_leakBeforeBuild = beforeBuild;
}

void BuildProgress::TakeLeakTrailFile(mapview::LeakTrail leak)
{
    // Listed already: with the stream's trail, or without one at the end of
    // a build that wrote no file.
    if (m_leakListed)
        return;
    if (!m_leakPoint && !leak.points.empty())
        m_leakPoint = feedback::Point3{leak.points.front().x, leak.points.front().y, leak.points.front().z};
    if (leak.entity < 0)
        leak.entity = static_cast<int>(m_leakedEntity);
    ListLeak(std::move(leak));
}

// Names the stage from the best source at hand: the one that told of the leak without a trail,
// else the first row marked leaked, else BSP.
void BuildProgress::ListLeak(mapview::LeakTrail leak)
{
    std::string stage = m_heldLeakStage.value_or("");
    m_heldLeakStage.reset();
    for (std::size_t i = 0; i < m_rows.size() && stage.empty(); ++i) {
        if (m_runs[i].leaked)
            stage = m_rows[i].name;
    }
    mapview::Problem problem = mapview::LeakProblem(leak, stage.empty() ? "BSP" : stage);
    if (leak.points.empty())
        problem.place = {};
    m_problems.Add(std::move(problem));
    m_leakListed = true;
    if (!leak.points.empty())
        m_problems.SetLeak(std::move(leak));
}

void BuildProgress::ApplyPreviousTimes(const std::map<std::string, double>& secondsByStage)
{
    for (ProgressRow& row : m_rows) {
        if (row.kind != build::PlanRowKind::Stage)
            continue;
        auto found = secondsByStage.find(row.name);
        if (found != secondsByStage.end())
            row.previousSeconds = found->second;
    }
}

// Gives the timings once, after the end; a call before that or a second one gets an empty list, so
// a build isn't counted twice.
std::vector<StageTiming> BuildProgress::TakeHistory()
{
    std::vector<StageTiming> timings;
    if (!m_ended || m_historyTaken)
        return timings;
    m_historyTaken = true;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const ProgressRow& row = m_rows[i];
        if (row.kind != build::PlanRowKind::Stage || !m_runs[i].started || !row.seconds)
            continue;
        StageTiming timing;
        timing.map = m_mapName;
        timing.stage = row.name;
        switch (row.state) {
        case RowState::DoneWithWarnings:
            timing.outcome = "warnings";
            break;
        case RowState::Leaked:
            timing.outcome = "leaked";
            break;
        case RowState::Failed:
            timing.outcome = "failed";
            break;
        case RowState::Stopped:
            timing.outcome = "stopped";
            break;
        // Once the build has ended, a started row not named above can only be Done, as skipped and
        // not started rows were left out by the check on started.
        default:
            timing.outcome = "done";
            break;
        }
        timing.seconds = *row.seconds;
        timings.push_back(timing);
    }
    return timings;
}

void BuildProgress::StartRow(int row)
{
    const std::size_t i = static_cast<std::size_t>(row);
    // A row may be started by the runner's report, by its stream or by a later line of the same
    // row. The first one sets the time and the rest do nothing.
    if (m_rows[i].state != RowState::Waiting)
        return;
    m_rows[i].state = RowState::Running;
    m_runs[i].started = m_clock();
    m_rows[i].seconds = 0.0;
}

void BuildProgress::LineEnded(int row, const report::RunnerEvent& event)
{
    const std::size_t i = static_cast<std::size_t>(row);
    if (m_rows[i].state == RowState::Waiting)
        StartRow(row); // its START was lost; it ran all the same
    if (m_rows[i].state != RowState::Running || m_runs[i].ending)
        return;
    m_runs[i].lineEnded = true;
    m_rows[i].exitCode = event.code;
    m_rows[i].signaled = event.signaled;
    if (event.signaled || event.code != 0)
        m_runs[i].lineFailed = true;
    m_runs[i].ended = m_clock();
    // Done before any waiting, so that a trail file found now lets Answer see the leak while the
    // stream is still open.
    CheckLeakFile(i);
    // A streaming row with no connection yet waits like one with an open stream; a row whose
    // streams have all closed is finished at once.
    if (OpenConnections(row) || (m_rows[i].streams && m_runs[i].connections.empty())) {
        // The stream's end (or the whole stream, not yet taken) may still be
        // on its way: what it says decides.
        m_runs[i].ending = true;
        // Counted from the line's end, which is also the end the row's time uses: a line ended at
        // 10 s whose stream closes at 10.4 s is given as 10 s.
        m_runs[i].graceEnd = *m_runs[i].ended + kStreamGrace;
        return;
    }
    FinishRow(row);
}

void BuildProgress::FinishRow(int row)
{
    const std::size_t i = static_cast<std::size_t>(row);
    RowRun& run = m_runs[i];
    ProgressRow& out = m_rows[i];
    run.ending = false;
    if (!run.ended)
        run.ended = m_clock();
    const bool bspc = IsCompilerStage(i) && out.stage == build::Stage::Bspc;
    // What the stream could not tell, the stage's console output does,
    // whatever the stage came to; the runner has it once the line has ended.
    // BSPC sends no stream: its console is all the log gets of it.
    if (run.lineEnded && (bspc || (out.streams && (run.uncleanEnd || run.connections.empty())))) {
        ConsoleRequest request;
        request.row = row;
        request.stage = out.name;
        request.firstLine = m_plan.rows[i].firstLine;
        request.lastLine = m_plan.rows[i].lastLine;
        request.streamed = !run.connections.empty();
        request.consoleOnly = bspc;
        request.text = run.streamed;
        m_consoleRequests.push_back(std::move(request));
    }
    // BSPC tells of its errors on its console alone, and exits 0 when it
    // found no .bsp to read.
    if (bspc && run.lineEnded && m_consoleProbe && !run.leaked) {
        const std::string said = m_consoleProbe(out.stage, m_plan.rows[i].firstLine, m_plan.rows[i].lastLine);
        if (!said.empty()) {
            run.lineFailed = true;
            if (out.error.empty())
                out.error = said;
        }
    }
    if (run.leaked) {
        // With -leaktest the compiler stops at the leak: its unclean end
        // and its exit status say nothing more.
        out.state = RowState::Leaked;
    } else if (run.lineFailed || run.streamFailed) {
        out.state = RowState::Failed;
        // A stream that didn't say what went wrong: the console's error.
        if (out.error.empty() && !bspc && IsCompilerStage(i) && run.lineEnded && m_consoleProbe)
            out.error = m_consoleProbe(out.stage, m_plan.rows[i].firstLine, m_plan.rows[i].lastLine);
        if (out.error.empty()) {
            if (out.signaled && IsCompilerStage(i))
                out.error = std::string(bspc ? "BSPC" : "Q3Map2") + " crashed (signal " +
                            std::to_string(out.exitCode) + ")";
            else if (out.signaled)
                out.error = "Ended by signal " + std::to_string(out.exitCode);
            else if (out.exitCode != 0)
                out.error = "Exit code " + std::to_string(out.exitCode);
        }
    } else {
        if (run.uncleanEnd) {
            // The stage went well by its exit status; its stream stopped
            // early (text the compiler could not encode, say), so the rest
            // of what it said is only in its console output.
            out.note = kFeedbackStoppedEarly;
            ++out.warnings;
            mapview::Problem problem;
            problem.stage = out.name;
            problem.severity = mapview::Severity::Warning;
            problem.text = "The compiler's feedback stopped early; the log has the rest of its console output";
            m_problems.Add(std::move(problem));
        }
        out.state = out.warnings > 0 ? RowState::DoneWithWarnings : RowState::Done;
        if (out.streams && out.fraction)
            out.fraction = 1.0;
    }
    UpdateSeconds();
}

bool BuildProgress::OpenConnections(int row) const
{
    for (int id : m_runs[static_cast<std::size_t>(row)].connections) {
        auto found = m_connections.find(id);
        if (found != m_connections.end() && found->second.open)
            return true;
    }
    return false;
}

void BuildProgress::Answer()
{
    if (m_asks.empty())
        return;
    if (m_awaitChecks && !m_stopped) {
        const TimePoint now = m_clock();
        if (!m_checksHeldSince)
            m_checksHeldSince = now;
        if (now - *m_checksHeldSince < kChecksGrace)
            return;
        m_awaitChecks = false;
    }
    bool holding = false;
    bool blocked = m_stopped;
    // With "stop at a leak": a BSP stage whose stream may still tell of a
    // leak holds every answer; one that leaked skips every later line.
    bool bspEnding = false;
    bool leaked = false;
    // A compiler stage that failed skips every later line; one whose stream
    // may still tell of an error holds every answer. After a leak the
    // stages fail for want of what a leaking map doesn't get: that is the
    // leak's doing, and stop at a leak says what follows it.
    bool anyLeak = false;
    bool stageEnding = false;
    std::string failedStage;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        holding = holding || m_runs[i].ending;
        const RowState state = m_rows[i].state;
        // A stage that told of its leak (or whose trail file came) ends leaked.
        const bool rowLeaked = state == RowState::Leaked || m_runs[i].leaked;
        blocked = blocked || state == RowState::Failed || rowLeaked || state == RowState::Stopped ||
                  state == RowState::NotStarted;
        const bool bsp = IsBsp(i);
        bspEnding = bspEnding || (bsp && m_runs[i].ending);
        leaked = leaked || (bsp && rowLeaked);
        if (!anyLeak && IsCompilerStage(i)) {
            stageEnding = stageEnding || m_runs[i].ending;
            if (failedStage.empty() && state == RowState::Failed)
                failedStage = m_rows[i].name;
        }
        anyLeak = anyLeak || rowLeaked;
    }
    const bool leakStop = m_stopAtLeak && leaked;
    const bool leakHold = m_stopAtLeak && bspEnding && !blocked;
    const bool failStop = !failedStage.empty();
    const bool failHold = stageEnding && !blocked;
    std::vector<int> waiting;
    for (int line : m_asks) {
        const build::PlannedLine* planned = m_plan.Line(line);
        const bool game = planned && planned->role == build::BatchLineRole::Game;
        if (m_stopped) {
            m_answers.emplace_back(line, false);
        } else if (leakStop) {
            SkipLine(line);
        } else if (failStop) {
            SkipLine(line, "skipped: " + failedStage + " failed");
        } else if (leakHold || failHold) {
            waiting.push_back(line);
        } else if (!game) {
            RunLine(line);
        } else if (holding && !blocked) {
            // A stage that just ended may still turn out to have failed.
            waiting.push_back(line);
        } else if (blocked) {
            m_answers.emplace_back(line, false);
        } else if (m_gameElsewhere) {
            m_answers.emplace_back(line, false);
            if (!m_gameReached)
                m_gameDue = m_gameReached = true;
        } else {
            RunLine(line);
        }
    }
    m_asks.swap(waiting);
}

void BuildProgress::RunLine(int line)
{
    const int row = m_plan.RowOfLine(line);
    // Notes the trail file just before the stage's first line runs, so a file left by an earlier
    // build isn't taken for a new leak. Later lines of the row must not renew the note, or a file
    // written in between would be missed.
    if (row >= 0 && m_leakProbe && IsBsp(static_cast<std::size_t>(row)) &&
        m_plan.rows[static_cast<std::size_t>(row)].firstLine == line)
        m_runs[static_cast<std::size_t>(row)].leakNote = m_leakProbe();
    m_answers.emplace_back(line, true);
}

bool BuildProgress::IsBsp(std::size_t row) const
{
    return m_rows[row].kind == build::PlanRowKind::Stage && m_rows[row].stage == build::Stage::Bsp;
}

bool BuildProgress::IsCompilerStage(std::size_t row) const
{
    return m_rows[row].kind == build::PlanRowKind::Stage;
}

void BuildProgress::CheckLeakFile(std::size_t row)
{
    RowRun& run = m_runs[row];
    // One find is enough: leakFile ends further looks, while a look that found nothing may be
    // repeated, as EndBuild does.
    if (!m_leakProbe || run.leakFile || !IsBsp(row))
        return;
    if (!mapview::LinWrittenBetween(run.leakNote.value_or(m_leakBeforeBuild), m_leakProbe()))
        return;
    run.leakFile = run.leaked = true;
    m_leakFileWritten = true;
}

void BuildProgress::SkipLine(int line, const std::string& why)
{
    m_answers.emplace_back(line, false);
    const int row = m_plan.RowOfLine(line);
    if (row >= 0 && m_rows[static_cast<std::size_t>(row)].state == RowState::Waiting) {
        m_rows[static_cast<std::size_t>(row)].state = RowState::Skipped;
        m_rows[static_cast<std::size_t>(row)].skippedText = why;
    }
}

void BuildProgress::EndBuild()
{
    if (m_ended || !m_runnerDone)
        return;
    for (const RowRun& run : m_runs) {
        if (run.ending)
            return;
    }
    // The trail file once more: the stage's end may have been reported
    // before the file was complete, and without the runner's reports this
    // is the first look.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!IsBsp(i) || m_rows[i].state == RowState::Skipped)
            continue;
        CheckLeakFile(i);
        if (m_runs[i].leaked && m_rows[i].state != RowState::Running)
            m_rows[i].state = RowState::Leaked;
    }
    const TimePoint now = m_clock();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].state == RowState::Running) {
            // The runner finished without ending the line: nothing more will
            // come for it.
            m_runs[i].lineFailed = true;
            // FinishRow still makes the row Leaked if it told of a leak, in spite of lineFailed.
            FinishRow(static_cast<int>(i));
        } else if (m_rows[i].state == RowState::Waiting) {
            // Lines the runner never ran.
            m_rows[i].state = RowState::NotStarted;
        }
        if (m_runs[i].started && !m_runs[i].ended)
            m_runs[i].ended = now;
    }
    UpdateSeconds();
    for (int line : m_asks)
        m_answers.emplace_back(line, false);
    m_asks.clear();
    // A leak told without its trail, and no trail file to bring one.
    if (m_heldLeakStage && !m_leakFileWritten)
        ListLeak({});
    // From here on runner and stream events are dropped, and GetOutcome and TakeHistory give their
    // results.
    m_ended = true;
}

void BuildProgress::UpdateSeconds()
{
    const TimePoint now = m_clock();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const RowRun& run = m_runs[i];
        if (!run.started)
            continue;
        // An ended row has a fixed end, so only rows still going grow with the clock.
        const TimePoint end = run.ended ? *run.ended : now;
        m_rows[i].seconds = std::chrono::duration<double>(end - *run.started).count();
    }
}

} // namespace progress
