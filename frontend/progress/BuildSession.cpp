#include "BuildSession.h"

#include "BaseGame.h"
#include "LastProblems.h"
#include "LeakTrailFile.h"
#include "MapChecks.h"
#include "OutputNotes.h"
#include "Registry.h"
#include "ReportProtocol.h"
#include "StageHistory.h"

#include <QDir>
#include <QPromise>
#include <QThreadPool>

#include <filesystem>
#include <fstream>

#ifdef ORVANE_HAVE_PACKAGE
#include "PackageCommand.h"
#endif

namespace progress {
namespace {

// The file beside the map of the same name with another ending: "maps/box.bsp".
std::string OutputPath(const std::string& mapPath, const char* ending)
{
    return std::filesystem::path(mapPath).replace_extension(ending).string();
}

} // namespace

std::string SettingsBaseGame()
{
    return build::CompilerBaseFolder(registry::GetSettingValue("BaseGame", ""), registry::GetSettingValue("CompGame", ""));
}

AssetFindings FindAssets(const mapview::LoadedMap& map, const std::string& baseGame)
{
    AssetFindings findings;
#ifdef ORVANE_HAVE_PACKAGE
    package::AssetCheck check = package::CheckMapAssets(map.file, map.path, baseGame);
    findings.problems = std::move(check.problems);
    findings.note = std::move(check.note);
#else
    (void)map;
    (void)baseGame;
#endif
    return findings;
}

BuildSession::BuildSession(QObject* parent)
    : QObject(parent)
{
    m_server.OnEvent = [this](const report::RunnerEvent& event) {
        if (!m_progress)
            return;
        m_progress->RunnerEvent(event);
        AfterModelCall();
    };
    m_server.OnRunnerGone = [this] {
        if (!m_progress)
            return;
        m_progress->RunnerGone();
        AfterModelCall();
    };
    m_tick.setInterval(static_cast<int>(kTickInterval.count()));
    connect(&m_tick, &QTimer::timeout, this, &BuildSession::Tick);
}

BuildSession::~BuildSession()
{
    m_server.OnEvent = nullptr;
    m_server.OnRunnerGone = nullptr;
    // A stop still waiting for its grace period is not left half done.
    if (m_killGroup != 0)
        platform::KillProcessGroup(m_killGroup);
    m_stream.reset();
}

bool BuildSession::StartReports()
{
    m_reporting = m_server.Start();
    if (m_reporting && !m_outputFolder) {
        m_outputFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvane-output-XXXXXX"));
        if (!m_outputFolder->isValid())
            m_outputFolder.reset(); // the log then does without the console output
    }
    return m_reporting;
}

platform::EnvironmentAdditions BuildSession::Environment() const
{
    if (!m_reporting)
        return {};
    platform::EnvironmentAdditions environment = m_server.Environment();
    if (m_outputFolder)
        environment.emplace_back(report::kOutputVariable, m_outputFolder->path().toStdString());
    return environment;
}

void BuildSession::WatchMap(const std::string& mapPath)
{
    if (m_progress || mapPath.empty())
        return;
    m_mapPath = mapPath;
    m_linBeforeBuild = mapview::LinFileStateOf(mapview::LinPathFor(mapPath));
    m_mapBeforeBuild = mapview::LinFileStateOf(mapPath);
    m_bspBeforeBuild = mapview::LinFileStateOf(OutputPath(mapPath, ".bsp"));
    m_aasBeforeBuild = mapview::LinFileStateOf(OutputPath(mapPath, ".aas"));
}

void BuildSession::Begin(const build::BatchPlan& plan, const std::string& mapName)
{
    if (m_progress)
        return;
    m_mapName = mapName;
    m_progress = std::make_unique<BuildProgress>(plan, mapName, nullptr);
    m_progress->SetStopAtLeak(m_stopAtLeak);
    m_progress->SetGameStartedElsewhere(m_gameHere);
    m_progress->ApplyPreviousTimes(LastStageTimes(StageHistoryPath(), mapName));
    if (!m_mapPath.empty()) {
        const std::string lin = mapview::LinPathFor(m_mapPath);
        m_progress->WatchLeakFile([lin] { return mapview::LinFileStateOf(lin); }, m_linBeforeBuild);
    }
    m_progress->SetConsoleErrorProbe([this](build::Stage stage, int firstLine, int lastLine) {
        std::string said;
        if (!m_outputFolder)
            return said;
        const std::string folder = m_outputFolder->path().toStdString();
        const ConsoleTool tool = stage == build::Stage::Bspc ? ConsoleTool::Bspc : ConsoleTool::Q3Map2;
        for (int line = firstLine; line <= lastLine && said.empty(); ++line)
            said = FindConsoleError(report::KeptOutputPath(folder, line), tool);
        return said;
    });
    m_loggedStates.assign(m_progress->Rows().size(), RowState::Waiting);
    m_begun = std::chrono::steady_clock::now();
    m_runnerSilent = !m_reporting;
    m_changed = true;
    m_tick.start();
}

void BuildSession::ReadMap(bool findingsFirst)
{
    if (!m_progress || m_mapPath.empty() || m_map || m_mapRead)
        return;
    if (findingsFirst)
        m_progress->ExpectCheckFindings();
    auto promise = std::make_shared<QPromise<MapRead>>();
    // The watcher is the session's child: what the worker finds after the
    // session went goes nowhere.
    m_mapRead = new QFutureWatcher<MapRead>(this);
    connect(m_mapRead, &QFutureWatcherBase::finished, this, [this] {
        // In the watcher's own signal: it goes from the event loop.
        QFutureWatcher<MapRead>* watcher = m_mapRead;
        m_mapRead = nullptr;
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0) {
            TakeLeakTrail();
            KeepProblems();
            return;
        }
        MapRead read = watcher->future().result();
        SetMap(std::move(read.map), read.findings, read.assetNote);
    });
    m_mapRead->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, path = m_mapPath, baseGame = SettingsBaseGame()] {
        promise->start();
        MapRead read;
        read.map = mapview::LoadMap(path);
        read.findings = mapview::CheckMap(*read.map);
        AssetFindings assets = FindAssets(*read.map, baseGame);
        read.findings.insert(read.findings.end(), assets.problems.begin(), assets.problems.end());
        read.assetNote = std::move(assets.note);
        promise->addResult(std::move(read));
        promise->finish();
    });
}

void BuildSession::SetMap(std::shared_ptr<const mapview::LoadedMap> map,
                          const std::vector<mapview::Problem>& findings, const std::string& assetNote)
{
    if (!m_progress || !map)
        return;
    m_map = std::move(map);
    m_assetNote = assetNote;
    m_progress->AddCheckFindings(findings);
    const std::string file = std::filesystem::path(m_map->path).filename().string();
    for (const mapview::Problem& finding : findings) {
        feedback::StageEvent line;
        line.kind = feedback::StageEventKind::Text;
        line.level = finding.severity == mapview::Severity::Error ? 3 : 2;
        line.text = mapview::FindingLine(file, finding) + "\n";
        m_log.Add(line);
    }
    if (!assetNote.empty()) {
        feedback::StageEvent line;
        line.kind = feedback::StageEventKind::Text;
        line.text = file + ": note: " + assetNote + "\n";
        m_log.Add(line);
    }
    // The first line waited for them.
    AfterModelCall();
    TakeLeakTrail();
    // A build that ran nothing found nothing: the last build's problems stay.
    if (!m_progress->RanNothing())
        KeepProblems();
    // Shown at once: the findings come before anything the compiler says.
    m_changed = false;
    emit Changed();
}

void BuildSession::NoteOutputs()
{
    if (m_mapPath.empty())
        return;
    OutputFiles files;
    files.bspBefore = m_bspBeforeBuild;
    files.bspAfter = mapview::LinFileStateOf(OutputPath(m_mapPath, ".bsp"));
    files.aasBefore = m_aasBeforeBuild;
    files.aasAfter = mapview::LinFileStateOf(OutputPath(m_mapPath, ".aas"));
    const std::string name = std::filesystem::path(m_mapPath).stem().string();
    if (const std::optional<std::string> note = StaleBotAreasNote(files, BspcRan(m_progress->Rows()), name))
        m_progress->SetOutcomeNote(*note);
}

void BuildSession::TakeLeakTrail()
{
    // The trail's entity is found in the map: a map still being read is
    // waited for.
    if (!m_finished || m_trailTaken || m_mapRead || !m_progress->LeakTrailWanted())
        return;
    m_trailTaken = true;
    std::optional<mapview::LeakTrail> leak = mapview::ReadLeakTrailFor(m_mapPath, m_map.get());
    m_progress->TakeLeakTrailFile(leak ? std::move(*leak) : mapview::LeakTrail{});
    m_changed = true;
}

void BuildSession::TakeConsoleOutput()
{
    for (const ConsoleRequest& request : m_progress->TakeConsoleRequests())
        AppendConsoleOutput(request);
}

namespace {

// Appends to a log file the way the build log listener writes it: every
// line feed as CR LF. Nothing is written once a write has failed.
class LogAppender {
public:
    explicit LogAppender(const std::string& path)
    {
        if (!path.empty())
            m_file.open(std::filesystem::path(path), std::ios::binary | std::ios::app);
    }
    LogAppender(const LogAppender&) = delete;
    LogAppender& operator=(const LogAppender&) = delete;

    void Write(std::string_view text)
    {
        std::string out;
        out.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n' && m_last != '\r')
                out += '\r';
            out += c;
            m_last = c;
        }
        if (!m_file.is_open())
            return;
        m_file.write(out.data(), static_cast<std::streamsize>(out.size()));
        m_file.flush();
        if (!m_file)
            m_file.close();
    }

private:
    std::ofstream m_file;
    char m_last = '\n';
};

} // namespace

void BuildSession::AppendConsoleOutput(const ConsoleRequest& request)
{
    if (!m_outputFolder)
        return;
    const std::string folder = m_outputFolder->path().toStdString();
    LogAppender log(m_logFile);
    bool told = false;
    for (int line = request.firstLine; line <= request.lastLine; ++line) {
        const std::string file = report::KeptOutputPath(folder, line);
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error)
            continue;
        // The stream brought the console's text up to where it stopped:
        // only what comes after it is news to the log. When the file does
        // not begin with that text, all of it goes in.
        NewOutput fresh;
        if (!told)
            fresh = FindNewOutput(file, request.text);
        if (size <= fresh.from)
            continue;
        if (!told) {
            told = true;
            std::string note = "[Orvane] " + request.stage + ": ";
            if (request.consoleOnly)
                note += "its output from its console follows:";
            else if (!request.streamed)
                note += "no feedback came from the compiler; its output from its console follows:";
            else if (fresh.from > 0)
                note += std::string(kFeedbackStoppedEarly) + "; the rest of its output from its console follows:";
            else
                note += std::string(kFeedbackStoppedEarly) + "; its whole output from its console follows:";
            if (!request.text.EndsLine())
                log.Write("\n");
            log.Write(note + "\n");
            feedback::StageEvent shown;
            shown.kind = feedback::StageEventKind::Text;
            shown.level = request.streamed && !request.consoleOnly ? 2 : 1;
            shown.text = note + "\n";
            m_log.EndLine();
            m_log.Add(shown);
        }
        ReadOutputFrom(file, fresh.from, [&](std::string_view piece) {
            log.Write(piece);
            feedback::StageEvent shown;
            shown.kind = feedback::StageEventKind::Text;
            shown.text = std::string(piece);
            m_log.Add(shown);
        });
        m_log.EndLine();
    }
}

void BuildSession::KeepProblems()
{
    // Once the build has ended and its map has been read (the leak trail
    // then listed): nothing more joins its problems.
    if (m_problemsKept || !m_finished || m_mapRead || m_mapPath.empty())
        return;
    m_problemsKept = true;
    // A stopped build found only part of them: the list of the last build
    // that ran to its end says more.
    if (m_progress->GetOutcome().kind == OutcomeKind::Stopped)
        return;
    LastBuild build;
    build.builtAt =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    build.mapModified = m_mapBeforeBuild.modified;
    build.mapSize = m_mapBeforeBuild.size;
    // Like the timings history, a list that can't be written is left out:
    // the build's own window still has it.
    StoreLastProblems(LastProblemsFolder(), m_mapPath, m_progress->Problems(), build);
}

void BuildSession::LogRows()
{
    const std::vector<ProgressRow>& rows = m_progress->Rows();
    for (std::size_t i = 0; i < rows.size() && i < m_loggedStates.size(); ++i) {
        if (rows[i].state == m_loggedStates[i])
            continue;
        m_loggedStates[i] = rows[i].state;
        const std::string text = RowLogText(rows[i]);
        if (text.empty())
            continue;
        feedback::StageEvent line;
        line.kind = feedback::StageEventKind::Text;
        line.level = rows[i].state == RowState::Failed || rows[i].state == RowState::Leaked ? 3 : 1;
        line.text = text + "\n";
        // A line of its own, even beside a stream's unfinished one.
        m_log.EndLine();
        m_log.Add(line);
    }
}

void BuildSession::StreamOpened()
{
    if (!m_progress || m_finished)
        return;
    if (m_stream)
        StreamClosed();
    m_stream = std::make_unique<CompilerStream>(*m_progress);
    m_changed = true;
}

void BuildSession::StreamData(std::string_view bytes)
{
    if (!m_stream)
        return;
    for (const feedback::StageEvent& event : m_stream->Feed(bytes))
        m_log.Add(event);
    AfterModelCall();
}

void BuildSession::StreamClosed()
{
    if (!m_stream)
        return;
    for (const feedback::StageEvent& event : m_stream->Close())
        m_log.Add(event);
    m_log.EndLine();
    m_stream.reset();
    AfterModelCall();
}

void BuildSession::DetachStream()
{
    if (!m_stream)
        return;
    m_log.EndLine();
    m_stream.reset();
    m_changed = true;
}

bool BuildSession::CanStop() const
{
    return m_progress && !m_progress->Ended() && !m_progress->Stopped();
}

void BuildSession::RunnerEnded()
{
    if (!m_progress || m_finished || m_server.RunnerConnected())
        return;
    m_progress->RunnerGone();
    AfterModelCall();
}

void BuildSession::EndWithoutRunner(const std::string& title)
{
    if (!m_progress || m_finished)
        return;
    m_progress->EndWithoutRunner(title);
    AfterModelCall();
}

void BuildSession::NoteBuildPath(const std::string& text, bool logged)
{
    m_buildPath = text;
    m_changed = true;
    if (text.empty() || !logged)
        return;
    feedback::StageEvent line;
    line.kind = feedback::StageEventKind::Text;
    line.level = 1;
    line.text = "[Orvane] " + text + "\n";
    m_log.EndLine();
    m_log.Add(line);
    LogAppender(m_logFile).Write(line.text);
    m_changed = true;
}

void BuildSession::Stop()
{
    if (!CanStop())
        return;
    m_progress->Stop();
    const long group = m_progress->RunnerProcessGroup();
    if (group > 1 && platform::AskProcessGroupToEnd(group)) {
        m_killGroup = group;
        m_killSent = false;
        m_killDeadline = std::chrono::steady_clock::now() + kKillGrace;
    }
    AfterModelCall();
    if (!m_tick.isActive())
        m_tick.start();
}

void BuildSession::Tick()
{
    if (m_progress && !m_finished) {
        m_progress->Tick();
        if (!m_runnerSilent && m_server.RunnerPid() == 0 &&
            std::chrono::steady_clock::now() - m_begun >= kRunnerHelloLimit)
            m_runnerSilent = true;
        AfterModelCall();
    }
    WatchKill();
    if (m_changed) {
        m_changed = false;
        emit Changed();
    }
    if (m_finished && m_killGroup == 0 && !m_stream)
        m_tick.stop();
}

void BuildSession::WatchKill()
{
    if (m_killGroup == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!platform::ProcessGroupAlive(m_killGroup)) {
        m_killGroup = 0;
    } else if (now >= m_killDeadline) {
        if (m_killSent) {
            m_killGroup = 0; // what SIGKILL leaves can't be ended from here
        } else {
            platform::KillProcessGroup(m_killGroup);
            m_killSent = true;
            m_killDeadline = now + kKillGrace;
        }
    }
    if (m_killGroup == 0)
        m_changed = true;
}

void BuildSession::AfterModelCall()
{
    m_changed = true;
    if (!m_progress)
        return;
    for (auto [line, run] : m_progress->TakeAnswers())
        m_server.Answer(line, run, run && m_outputFolder && m_progress->KeepOutput(line));
    m_gameDue = m_progress->TakeGameDue() || m_gameDue;
    // A stage's console output comes before the line that tells how it ended.
    TakeConsoleOutput();
    LogRows();
    if (!m_progress->Ended() || m_finished)
        return;
    m_finished = true;
    NoteOutputs();
    // Every line has ended: nothing more is kept, nor wanted.
    m_outputFolder.reset();
    TakeLeakTrail();
    KeepProblems();
    // May run inside one of the server's own events: it is stopped, never
    // destroyed here, and whoever hears Finished hears it from the event loop.
    m_server.Stop();
    AppendStageHistory(StageHistoryPath(), m_progress->TakeHistory());
    QMetaObject::invokeMethod(this, &BuildSession::Finished, Qt::QueuedConnection);
    // After the outcome has been told: what the game says comes last.
    if (m_gameDue)
        QMetaObject::invokeMethod(this, &BuildSession::GameDue, Qt::QueuedConnection);
}

} // namespace progress
