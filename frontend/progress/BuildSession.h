#pragma once

#include "BatchPlan.h"
#include "BuildProgress.h"
#include "CompilerStream.h"
#include "LiveLog.h"
#include "LoadedMap.h"
#include "Process.h"
#include "ReportServer.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace progress {

// One build followed from the start of its batch file to its end: the
// batch runner's report server, the progress model, the stream of the
// compiler connection being served, the live log, the timer that moves the
// model on, Stop, and at the end the stage timings history.
//
// Use: StartReports(); start the batch file with Environment(); Begin()
// with the batch file's plan. The build log listener's connections go to
// StreamOpened/StreamData/StreamClosed. Changed() tells a window to redraw
// (at most ten times a second); Finished() comes once, queued, when the
// build has ended and its timings are written.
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

    // Skip every line after a BSP stage that leaked; set before Begin.
    void SetStopAtLeak(bool on) { m_stopAtLeak = on; }

    // The batch file was started: follows it.
    void Begin(const build::BatchPlan& plan, const std::string& mapName);
    bool Begun() const { return m_progress != nullptr; }

    // The map the build compiles, read and checked before the compiler
    // ran: the findings go to the progress's problems and, as lines, to the
    // live log. At the end of a build whose stream brought no leak trail,
    // the .lin file the compiler wrote beside the map during the build is
    // read instead. After Begin.
    void SetMap(std::shared_ptr<const mapview::LoadedMap> map, const std::vector<mapview::Problem>& findings);
    // The map, null when the build compiles none (BSPC alone).
    const std::shared_ptr<const mapview::LoadedMap>& Map() const { return m_map; }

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

    const BuildProgress& Progress() const { return *m_progress; }
    const LiveLog& Log() const { return m_log; }
    const std::string& MapName() const { return m_mapName; }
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

private:
    void Tick();
    void AfterModelCall();
    void WatchKill();
    void ReadLeakTrailFile();

    ReportServer m_server;
    bool m_reporting = false;
    std::unique_ptr<BuildProgress> m_progress;
    std::unique_ptr<CompilerStream> m_stream;
    LiveLog m_log;
    std::string m_mapName;
    QTimer m_tick;
    std::chrono::steady_clock::time_point m_begun{};
    std::filesystem::file_time_type m_begunOnDisk{};
    std::shared_ptr<const mapview::LoadedMap> m_map;
    bool m_runnerSilent = false;
    bool m_stopAtLeak = false;
    bool m_finished = false;
    bool m_changed = false;
    long m_killGroup = 0;
    bool m_killSent = false;
    std::chrono::steady_clock::time_point m_killDeadline{};
};

} // namespace progress
