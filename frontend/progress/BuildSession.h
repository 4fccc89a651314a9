#pragma once

#include "BatchPlan.h"
#include "BuildProgress.h"
#include "CompilerStream.h"
#include "LiveLog.h"
#include "LoadedMap.h"
#include "Process.h"
#include "ReportServer.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace progress {

// What a map uses of the game's files and can't be found (see
// package::CheckMapAssets): the checks' problems, or a note that says why
// nothing was looked for. Nothing where Orvane is built without the release
// package.
struct AssetFindings {
    std::vector<mapview::Problem> problems;
    std::string note;
};

// The base game the compiler reads, from the settings: the one Directory
// Options name, else that of the compiler's game. From the main thread.
std::string SettingsBaseGame();
// The map's asset findings against that base game; from any thread.
AssetFindings FindAssets(const mapview::LoadedMap& map, const std::string& baseGame);

// One build followed from the start of its batch file to its end: the
// batch runner's report server, the progress model, the stream of the
// compiler connection being served, the live log, the timer that moves the
// model on, Stop, and at the end the stage timings history.
//
// Use: StartReports(); WatchMap() for a build that compiles a map; start
// the batch file with Environment(); Begin() with the batch file's plan;
// ReadMap() to have the map read and checked beside the window. The build
// log listener's connections go to StreamOpened/StreamData/StreamClosed.
// Changed() tells a window to redraw (at most ten times a second);
// Finished() comes once, queued, when the build has ended and its timings
// are written; its problems are kept for the map's later windows (see
// LastProblems.h) then, or once the map has been read. The live log holds
// the compiler's streams and a line for each row that starts or ends, as
// the batch runner reports it.
//
// The runner keeps the console output of the compiler stages in a folder of
// the session's (see ReportProtocol.h); when a Q3Map2 stage's stream stopped
// early or never came, the part of that output the stream did not bring
// goes to the live log and to the map's log file (SetLogFile), after a line
// that says so, and so does all of BSPC's. The progress reads it for the
// errors it tells of. The folder goes when the build has ended.
class BuildSession : public QObject {
    Q_OBJECT

public:
    explicit BuildSession(QObject* parent = nullptr);
    ~BuildSession() override;

    // Starts the report server; false when it could not listen (the build
    // then runs without reports and the rows of the stages follow their
    // streams only).
    bool StartReports();
    // The variables for the start operation of the batch file.
    platform::EnvironmentAdditions Environment() const;
    // The map's log file, which the build log listener writes the streams
    // into; the console output of a stage whose stream stopped early is
    // appended to it too. Before the build ends; none: the live log only.
    void SetLogFile(const std::string& path) { m_logFile = path; }

    // Skip every line after a BSP stage that leaked; set before Begin.
    void SetStopAtLeak(bool on) { m_stopAtLeak = on; }
    // The game line (Play after build) is skipped where it would run, and
    // GameDue comes instead: whoever hears it starts the game. Set before
    // Begin. A runner without reports runs the line itself.
    void SetGameStartedHere(bool on) { m_gameHere = on; }

    // The map file the build compiles; before the batch file starts. The
    // leak trail file beside it is noted as it is now, so that a BSP stage
    // that writes it is known to leak, with or without the compiler's
    // stream; at the end its trail is read when the stream brought none.
    // So are the .bsp and .aas beside it: a build that makes a new .bsp
    // without running BSPC, leaving an older .aas, says so in its outcome.
    void WatchMap(const std::string& mapPath);

    // The batch file was started: follows it.
    void Begin(const build::BatchPlan& plan, const std::string& mapName);
    bool Begun() const { return m_progress != nullptr; }

    // Reads and checks the watched map on a worker thread, after Begin, its
    // assets too (FindAssets); never waits for it. With findingsFirst the runner's first line waits
    // for the findings a little while (see
    // BuildProgress::ExpectCheckFindings); either way they go to SetMap when
    // ready. A session gone before then drops them.
    void ReadMap(bool findingsFirst = true);
    // Reading the map has not finished.
    bool ReadingMap() const { return m_mapRead != nullptr; }
    // The map the build compiles, read and checked: the findings go to the
    // progress's problems and, as lines, to the live log, and so does the
    // note of why its assets were not looked for. After Begin.
    void SetMap(std::shared_ptr<const mapview::LoadedMap> map, const std::vector<mapview::Problem>& findings,
                const std::string& assetNote = {});
    // The map, null when the build compiles none (BSPC alone) or it is
    // still being read.
    const std::shared_ptr<const mapview::LoadedMap>& Map() const { return m_map; }
    // Why the map's assets were not looked for (see AssetFindings); empty
    // when they were, or before the map is read.
    const std::string& AssetNote() const { return m_assetNote; }

    // The compiler connection served by the build log listener.
    void StreamOpened();
    void StreamData(std::string_view bytes);
    void StreamClosed();
    // The listener is replaced under the connection: the stream is dropped
    // without an end, as nothing more will be heard of it (its stage then
    // follows the runner).
    void DetachStream();

    // Stops the build: the rows are stopped, every later line is skipped,
    // and the runner's process group gets SIGTERM, then SIGKILL when it is
    // still there after kKillGrace. Never waits.
    void Stop();
    // Stop can still do something.
    bool CanStop() const;

    // The runner's process has ended (known where the runner is a child of
    // ours). Its report connection normally tells the same, with the reports
    // before it; this ends a build whose runner never connected.
    void RunnerEnded();
    // Ends a build whose plan runs nothing, with no runner started: a
    // success titled `title` ("Up to date"). The last build's problems stay.
    void EndWithoutRunner(const std::string& title);

    // Says which path the build takes and why ("entities only: 2 items
    // moved"): the progress window shows it; with `logged`, a line in the
    // live log and the log file (after SetLogFile) tells it too.
    void NoteBuildPath(const std::string& text, bool logged = true);
    const std::string& BuildPathText() const { return m_buildPath; }

    const BuildProgress& Progress() const { return *m_progress; }
    const LiveLog& Log() const { return m_log; }
    const std::string& MapName() const { return m_mapName; }
    // The map file WatchMap was given; empty before.
    const std::string& MapPath() const { return m_mapPath; }
    bool Ended() const { return m_finished; }
    // The runner has not reported back although it should have by now:
    // without its reports the rows can't follow the batch file.
    bool RunnerSilent() const { return m_runnerSilent; }
    // Processes of the build still being ended after a Stop.
    bool Ending() const { return m_killGroup != 0; }

    // How often the model is moved on (it asks for four times a second at
    // least) and a window redraws.
    static constexpr std::chrono::milliseconds kTickInterval{100};
    // How long the runner has to say hello before the window says it doesn't.
    static constexpr std::chrono::seconds kRunnerHelloLimit{30};
    // How long the build's processes have after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds kKillGrace{2000};

signals:
    void Changed();
    void Finished();
    // The build went well up to its game line (see SetGameStartedHere);
    // comes once, from the event loop, after Finished.
    void GameDue();

private:
    struct MapRead {
        std::shared_ptr<const mapview::LoadedMap> map;
        std::vector<mapview::Problem> findings;
        std::string assetNote;
    };

    void Tick();
    void AfterModelCall();
    void WatchKill();
    void LogRows();
    void TakeLeakTrail();
    // The outcome's note on the compiled map's files (see StaleBotAreasNote).
    void NoteOutputs();
    // The console output of the stages the progress asks for.
    void TakeConsoleOutput();
    void AppendConsoleOutput(const ConsoleRequest& request);
    void KeepProblems();

    ReportServer m_server;
    bool m_reporting = false;
    std::unique_ptr<QTemporaryDir> m_outputFolder; // the runner's kept output
    std::string m_logFile;
    std::unique_ptr<BuildProgress> m_progress;
    std::unique_ptr<CompilerStream> m_stream;
    LiveLog m_log;
    std::string m_mapName;
    QTimer m_tick;
    std::chrono::steady_clock::time_point m_begun{};
    std::string m_mapPath;
    mapview::LinFileState m_linBeforeBuild;
    mapview::LinFileState m_mapBeforeBuild; // the map file the build compiles
    mapview::LinFileState m_bspBeforeBuild; // the compiled map and the bots' areas beside it
    mapview::LinFileState m_aasBeforeBuild;
    std::string m_buildPath;
    std::shared_ptr<const mapview::LoadedMap> m_map;
    std::string m_assetNote;
    QFutureWatcher<MapRead>* m_mapRead = nullptr; // while the map is read
    bool m_trailTaken = false;
    bool m_problemsKept = false;
    std::vector<RowState> m_loggedStates; // each row's state as the live log last told it
    bool m_runnerSilent = false;
    bool m_stopAtLeak = false;
    bool m_gameHere = false;
    bool m_gameDue = false;
    bool m_finished = false;
    bool m_changed = false;
    long m_killGroup = 0;
    bool m_killSent = false;
    std::chrono::steady_clock::time_point m_killDeadline{};
};

} // namespace progress
