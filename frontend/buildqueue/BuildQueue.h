#pragma once

#include "BuildCommands.h"
#include "MadeBatchList.h"
#include "MapView.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace logging {
class BuildLogListener;
}

namespace progress {
class BuildSession;
}

namespace buildqueue {

// The Port setting, or 7525 (the Logging Options' default) when unset.
std::string QueuePortSetting();

// A map built without the window logs as the Logging Options would by
// default: "%f" in AppFolder unless they say otherwise.
void UseLogDefaults(build::CommandContext& context);

// How a queue builds its maps.
struct QueueOptions {
    int jobs = 1;             // maps built at once
    bool stopAtLeak = true;   // skip every line after a BSP stage that leaked
    bool play = false;        // start the game on a map once it has built well
    // Read and check each map beside the build, for its window's problems
    // and Show map; the compiler doesn't wait for it.
    bool readMaps = false;
    // Where each map's feedback listener starts its port search (the Port
    // setting); the ports above it are tried too, as maps built at once
    // each need one.
    std::string portSetting = "7525";
};

// Builds maps without a terminal window, the same way for each: the batch
// file written by MakeBatch (no pauses, no game line, "-threads" shared out
// when several maps build at once), the batch runner started as a child of
// ours in a process group of its own with its report channel, stdin from
// /dev/null and its output into "<AppFolder>/<map>.out", and a feedback
// listener of the map's own, whose stream and the runner's reports move the
// map's progress; a leak trail file the map's BSP stage writes beside it
// tells of a leak as well. Each map's stages run in order. Maps of one name
// in different mods are kept apart (build::KeepMapsApart): each has its own
// batch, log and output file, is shown with its mod, and may run beside the
// other; maps that share their files (one mod's box.map and box.bsp) never
// run at once. The game starts once a map has built well, when asked, as a
// program of its own.
//
// A map ends when its build has ended and nothing of its process group is
// left: what a runner leaves behind gets SIGTERM, then SIGKILL.
class BuildQueue : public QObject {
    Q_OBJECT

public:
    // batches: where the batch files written are recorded.
    explicit BuildQueue(build::MadeBatchList& batches, QObject* parent = nullptr);
    // Ends (SIGKILL) whatever still runs and waits for the runners.
    ~BuildQueue() override;

    // A map to build: its entry, kind, choices and settings; before Start.
    // An entry already added is the same map and is not added again. A map
    // with nothing to build (build::NothingToBuild) is shown as not started,
    // with that text, and touches no file.
    void Add(const build::CommandContext& context);
    // A map that can't be built, shown with the others.
    void AddNotBuildable(const std::string& map, const std::string& problem);

    void Start(const QueueOptions& options);
    bool Started() const { return m_started; }

    // Stops the build: every running map is stopped as the Build progress
    // window's Stop does (its runner's group gets SIGTERM, then SIGKILL
    // after the grace period), and no waiting map starts.
    void Stop();
    // SIGKILL now to every group still running.
    void Kill();
    // Stops the maps of that name (in any mod) that run (as Stop does) and
    // keeps those that wait from starting; the other maps go on. True when
    // one was.
    bool StopMap(const std::string& name);
    bool Stopping() const { return m_stopping; }

    // Every map has ended (or could not start) and nothing of theirs runs.
    bool Ended() const;

    std::size_t Count() const { return m_maps.size(); }
    MapView View(std::size_t index) const;
    std::vector<MapView> Views() const;
    // The map's session; null before it started or when it could not start.
    progress::BuildSession* Session(std::size_t index) const;
    const build::CommandContext& Context(std::size_t index) const;
    const std::string& LogFile(std::size_t index) const;
    const std::string& OutputFile(std::size_t index) const;
    // What went wrong starting the game after the map built; empty when nothing.
    const std::string& PlayProblem(std::size_t index) const;

    // How long the build's processes have after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds kKillGrace{2000};
    // How long a runner that has ended has to close its report channel
    // before its build is ended without it.
    static constexpr std::chrono::milliseconds kReportGrace{2000};

signals:
    // Something shown changed (at most about ten times a second per map).
    void Changed();
    // The map's build has ended.
    void MapEnded(int index);
    // The last map has ended; comes once, from the event loop.
    void AllEnded();

private:
    struct Map;

    void KeepApart();
    void Launch();
    void StopRunning(Map& map);
    void StartMap(Map& map);
    void NotStarted(Map& map, std::string problem);
    void Tick();
    void WatchProcesses(Map& map, std::chrono::steady_clock::time_point now);
    void Finish(Map& map);
    int IndexOf(const Map& map) const;

    build::MadeBatchList& m_batches;
    std::vector<std::unique_ptr<Map>> m_maps;
    QueueOptions m_options;
    QTimer m_tick;
    bool m_started = false;
    bool m_stopping = false;
    bool m_allEndedSent = false;
};

} // namespace buildqueue
