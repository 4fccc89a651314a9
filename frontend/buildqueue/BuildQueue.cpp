#include "BuildQueue.h"

#include "BuildLogListener.h"
#include "BuildSession.h"
#include "ChoiceRecord.h"
#include "IncrementalBuild.h"
#include "MakeBatch.h"
#include "MapEntry.h"
#include "Process.h"
#include "Registry.h"
#include "RunNames.h"
#include "ThreadShare.h"

#include <QSocketNotifier>

#include <thread>

namespace buildqueue {

using Clock = std::chrono::steady_clock;

// The port stays text because the listener takes it in that form. A stored but empty value counts
// as unset.
std::string QueuePortSetting()
{
    const std::string port = registry::GetSettingValue("Port", "");
    return port.empty() ? "7525" : port;
}

// Each setting is filled in on its own, so a log folder chosen without a file name is kept and
// only the name becomes "%f". The context's appFolder must be set before the call, as it is copied
// here.
void UseLogDefaults(build::CommandContext& context)
{
    if (context.settings.logFilename.empty())
        context.settings.logFilename = "%f";
    if (context.settings.logDir.empty())
        context.settings.logDir = context.appFolder;
}

struct BuildQueue::Map {
    std::string name;         // the map's name
    std::string shown;        // what rows and lines call it: "box", or "box (othermod)" beside another mod's box
    std::string files;        // the name of its batch file and runner output: see build::FileName
    bool hasContext = false;  // added with its context, not as a map that can't be built
    build::CommandContext context;
    build::ChoiceFiles choiceFiles; // read once when added: what its batch file is made from
    MapState state = MapState::Waiting;
    std::string problem;
    bool nothingToBuild = false;
    std::string logFile;
    std::string outputFile;
    std::string playProblem;
    std::unique_ptr<logging::BuildLogListener> listener;
    std::unique_ptr<progress::BuildSession> session;
    build::CommandContext runContext; // the context its batch file is made from: no pauses, its thread share
    int port = 0;                     // its listener's port, 0 without one
    std::unique_ptr<incremental::IncrementalBuild> incremental;
    std::thread deciding;             // reads the map and chooses the path; joined before RunMap
    bool stopAsked = false;           // stopped while its path was being chosen
    long group = 0;           // the runner's pid and process group; 0 before it started
    std::unique_ptr<QSocketNotifier> runnerEnd; // readable once the runner has ended
    bool reaped = false;      // the runner has been waited for
    Clock::time_point exited{};
    bool killing = false;     // SIGTERM sent to what is left of the group
    bool killSent = false;    // and SIGKILL after it
    Clock::time_point killDeadline{};
};

BuildQueue::BuildQueue(build::MadeBatchList& batches, QObject* parent)
    : QObject(parent)
    , m_batches(batches)
{
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, &BuildQueue::Tick);
}

BuildQueue::~BuildQueue()
{
    m_tick.stop();
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->deciding.joinable())
            map->deciding.join();
    }
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->runnerEnd) {
            platform::CloseProcessEndDescriptor(static_cast<int>(map->runnerEnd->socket()));
            map->runnerEnd.reset();
        }
        if (map->group == 0 || map->reaped)
            continue;
        platform::KillProcessGroup(map->group);
        platform::WaitForChild(map->group);
    }
    // The listeners' hooks name the sessions, which go after them.
    for (const std::unique_ptr<Map>& map : m_maps)
        map->listener.reset();
}

void BuildQueue::Add(const build::CommandContext& context)
{
    // The same file named twice is one map, built once.
    for (const std::unique_ptr<Map>& added : m_maps) {
        if (added->hasContext && added->context.window.entry == context.window.entry)
            return;
    }
    auto map = std::make_unique<Map>();
    map->context = context;
    map->hasContext = true;
    build::Result<std::string> name = build::MapName(context.window.entry, context.separator);
    if (name) {
        map->name = *name;
        map->choiceFiles = build::ReadChoiceFiles(context.appFolder);
        // Told at once, touching nothing: the last build's log and batch
        // file stay as they are.
        const build::ChoiceRecord choices{context, map->choiceFiles};
        if (std::optional<std::string> nothing = build::NothingToBuild(choices)) {
            map->state = MapState::NotStarted;
            map->problem = *nothing;
            map->nothingToBuild = true;
        }
    } else {
        map->name = build::FileNamePart(context.window.entry, context.separator);
        map->state = MapState::NotStarted;
        map->problem = name.error().description;
    }
    map->shown = map->files = map->name;
    m_maps.push_back(std::move(map));
}

// Leaves hasContext false, which keeps the row out of Add's duplicate check and out of KeepApart.
// Duplicates are not looked for here, so two calls make two rows.
void BuildQueue::AddNotBuildable(const std::string& map, const std::string& problem)
{
    auto entry = std::make_unique<Map>();
    entry->name = entry->shown = entry->files = map;
    entry->state = MapState::NotStarted;
    entry->problem = problem;
    m_maps.push_back(std::move(entry));
}

// Works once; later calls are ignored, options included.
void BuildQueue::Start(const QueueOptions& options)
{
    if (m_started)
        return;
    m_started = true;
    m_options = options;
    // With 0 jobs Launch would find 0 >= 0 and leave before starting anything, and the queue would
    // never end.
    if (m_options.jobs < 1)
        m_options.jobs = 1;
    // Must come before Launch, which compares the file names settled here.
    KeepApart();
    // Started before Launch, because Launch may find that everything has ended already and stop
    // the timer; starting it afterwards would leave it running for nothing.
    m_tick.start();
    Launch();
}

// Gives maps of the same name in different mods their own shown and file names. The contexts are
// copied out, handed over together and copied back, so contexts, maps and shown must keep the same
// order; rows without a context are left out of all three.
void BuildQueue::KeepApart()
{
    std::vector<build::CommandContext> contexts;
    std::vector<Map*> maps;
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->hasContext) {
            contexts.push_back(map->context);
            maps.push_back(map.get());
        }
    }
    const std::vector<std::string> shown = build::KeepMapsApart(contexts);
    for (std::size_t i = 0; i < maps.size(); ++i) {
        Map& map = *maps[i];
        map.context = contexts[i];
        map.shown = shown[i];
        build::Result<std::string> files = build::FileName(map.context);
        // If no file name can be made, the plain map name is used.
        map.files = files ? *files : map.name;
    }
}

// Fills the free places in the order the maps were added. With 2 jobs and box.map, box.bsp and
// yard.map waiting, box.map starts, box.bsp is passed over because it shares box's files, and
// yard.map takes the second place; box.bsp gets its turn when a later Finish calls this again.
void BuildQueue::Launch()
{
    if (!m_started || m_stopping)
        return;
    // Maps that share their files (one map's .map and .bsp) take turns.
    auto running = [this](const std::string& files) {
        for (const std::unique_ptr<Map>& map : m_maps) {
            if (map->state == MapState::Running && map->files == files)
                return true;
        }
        return false;
    };
    int busy = 0;
    for (const std::unique_ptr<Map>& map : m_maps)
        busy += map->state == MapState::Running ? 1 : 0;
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (busy >= m_options.jobs)
            break;
        if (map->state != MapState::Waiting || running(map->files))
            continue;
        StartMap(*map);
        // The state is read again because StartMap may have failed. Such a map takes no place, and
        // the loop goes on to the next one.
        busy += map->state == MapState::Running ? 1 : 0;
    }
    // Maps that could not start end here as well.
    Tick();
}

// Ends a start that failed part way. Dropping the listener gives its port back, and the session
// may be gone afterwards, so StartMap returns straight after calling this.
void BuildQueue::NotStarted(Map& map, std::string problem)
{
    map.state = MapState::NotStarted;
    map.problem = std::move(problem);
    map.listener.reset();
    map.session.reset();
    emit MapEnded(IndexOf(map));
    emit Changed();
}

void BuildQueue::StartMap(Map& map)
{
    map.state = MapState::Running;
    // Nobody is there to press a key, and the game starts from here once
    // the map has built well.
    build::CommandContext context = map.context;
    context.window.pauseAfter = {};
    context.window.playAfterBuild = false;
    context.threads = m_options.jobs > 1 ? build::ThreadShare(build::MachineCores(), m_options.jobs) : 0;
    map.runContext = context;
    map.incremental = std::make_unique<incremental::IncrementalBuild>(
        build::ChoiceRecord{context, map.choiceFiles},
        m_options.onlyWhatChanged ? incremental::IncrementalMode::OnlyWhatChanged : incremental::IncrementalMode::Full,
        incremental::RecordsFolder());
    if (!map.incremental->NeedsDecision()) {
        map.incremental->ReadContentAside();
        return RunMap(map);
    }
    // The map is read beside the queue (a large one takes a moment); the
    // build goes on from the event loop once its path is known.
    Map* deciding = &map;
    map.deciding = std::thread([this, deciding] {
        deciding->incremental->Decide();
        QMetaObject::invokeMethod(this, [this, deciding] { RunMap(*deciding); }, Qt::QueuedConnection);
    });
}

void BuildQueue::RunMap(Map& map)
{
    if (map.deciding.joinable())
        map.deciding.join();
    if (map.stopAsked)
        return NotStarted(map, kStoppedBeforeStart);
    build::CommandContext& context = map.runContext;
    const std::string reason = map.incremental->Reason();

    if (map.incremental->UpToDate()) {
        // Nothing runs: the last build's batch file and log stay as they are.
        build::Result<build::BuildPlan> full = build::MakeBuildPlan(build::ChoiceRecord{context, map.choiceFiles}, 0);
        if (!full)
            return NotStarted(map, "MakeBatch: " + full.error().description);
        map.session = std::make_unique<progress::BuildSession>();
        progress::BuildSession* session = map.session.get();
        session->Begin(build::BatchPlanOfPlan(map.incremental->Apply(std::move(*full))), map.name);
        session->NoteBuildPath(reason);
        connect(session, &progress::BuildSession::Changed, this, &BuildQueue::Changed);
        connect(session, &progress::BuildSession::Finished, this, &BuildQueue::Tick);
        session->EndWithoutRunner("Up to date");
        return;
    }

    // Each map listens on a port of its own: the listeners of maps built at
    // once can't share one.
    map.listener = std::make_unique<logging::BuildLogListener>(nullptr);
    build::Result<int> port = map.listener->StartListen(m_options.portSetting, "1");
    if (!port)
        return NotStarted(map, port.error().description);
    build::Result<build::LogFileInfo> log = build::PrepareLogFile(context);
    if (!log)
        return NotStarted(map, log.error().description);
    map.logFile = log->path;
    map.listener->SetLogFile(map.logFile);

    map.session = std::make_unique<progress::BuildSession>();
    map.session->StartReports();
    map.session->SetLogFile(map.logFile);
    map.session->SetStopAtLeak(m_options.stopAtLeak);
    // Noted before anything runs: a leak trail file written during the
    // build tells of a leak, whatever the stream says.
    if (context.window.kind == build::BuildKind::Full)
        map.session->WatchMap(build::MapPath(context.window.entry, context.settings.gameDir, context.separator));

    context.window.useLogging = *port > 0;
    build::Result<build::BuildPlan> full =
        build::MakeBuildPlan(build::ChoiceRecord{context, map.choiceFiles}, std::max(*port, 0));
    if (!full)
        return NotStarted(map, "MakeBatch: " + full.error().description);
    build::BatchPlan plan;
    build::Result<std::string> batch =
        build::WritePlanBatch(context, map.incremental->Apply(std::move(*full)), m_batches, &plan);
    if (!batch)
        return NotStarted(map, "MakeBatch: " + batch.error().description);

    map.outputFile = context.appFolder + map.files + ".out";
    const platform::ChildStart started = platform::StartChildInOwnGroup(
        {platform::BatchRunnerPath(), build::BatchPath(context.appFolder, map.files)}, map.session->Environment(),
        map.outputFile);
    if (!started.status.ok)
        return NotStarted(map, "The batch runner could not start: " + started.status.errorText);
    map.group = started.pid;
    // The runner's end is heard at once where the system tells of it;
    // the timer looks for it in any case.
    const int endDescriptor = platform::ProcessEndDescriptor(map.group);
    if (endDescriptor >= 0) {
        map.runnerEnd = std::make_unique<QSocketNotifier>(endDescriptor, QSocketNotifier::Read);
        QSocketNotifier* notifier = map.runnerEnd.get();
        // Reaped (and the notifier gone) outside its own signal.
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            QMetaObject::invokeMethod(this, &BuildQueue::Tick, Qt::QueuedConnection);
        });
    }

    progress::BuildSession* session = map.session.get();
    map.listener->OnConnectionOpened = [session] { session->StreamOpened(); };
    map.listener->OnConnectionData = [session](std::string_view bytes) { session->StreamData(bytes); };
    map.listener->OnConnectionClosed = [session] { session->StreamClosed(); };
    session->Begin(plan, map.name);
    session->NoteBuildPath(reason, map.incremental->Compared());
    if (m_options.readMaps)
        session->ReadMap(false);
    connect(session, &progress::BuildSession::Changed, this, &BuildQueue::Changed);
    connect(session, &progress::BuildSession::Finished, this, &BuildQueue::Tick);
}

// Waiting maps change state here and now, while running ones are only asked to end and leave
// through Tick as usual. The closing Tick matters when nothing was running: it is what notices
// that the queue has ended.
void BuildQueue::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    for (const std::unique_ptr<Map>& map : m_maps)
        StopRunning(*map);
    emit Changed();
    Tick();
}

// Compares the plain name, not the shown one, which is how "box" reaches that map in any mod.
// m_stopping stays false, so other waiting maps may still start.
bool BuildQueue::StopMap(const std::string& name)
{
    bool found = false;
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->name != name || (map->state != MapState::Waiting && map->state != MapState::Running))
            continue;
        found = true;
        StopRunning(*map);
    }
    if (found) {
        emit Changed();
        Tick();
    }
    return found;
}

void BuildQueue::StopRunning(Map& map)
{
    if (map.state == MapState::Waiting) {
        map.state = MapState::NotStarted;
        map.problem = kStoppedBeforeStart;
        return;
    }
    if (map.state != MapState::Running)
        return;
    if (map.deciding.joinable())
        map.stopAsked = true;
    if (map.session)
        map.session->Stop();
    // The session knows the group once the runner has said hello; the
    // group is ours to end before that too.
    if (map.group != 0 && !map.killing && platform::AskProcessGroupToEnd(map.group)) {
        map.killing = true;
        map.killDeadline = Clock::now() + kKillGrace;
    }
}

void BuildQueue::Kill()
{
    Stop();
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->state == MapState::Running && map->group != 0) {
            platform::KillProcessGroup(map->group);
            map->killing = map->killSent = true;
            map->killDeadline = Clock::now() + kKillGrace;
        }
    }
}

// May be entered again from within itself, by way of Finish and Launch. That works because the
// list of maps doesn't change and Finish sets the state before anything else; m_allEndedSent keeps
// the end from being announced twice.
void BuildQueue::Tick()
{
    const auto now = Clock::now();
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->state == MapState::Running)
            WatchProcesses(*map, now);
    }
    if (m_started && !m_allEndedSent && Ended()) {
        m_allEndedSent = true;
        m_tick.stop();
        // Queued because Start can get here before the event loop runs, when no map could start. A
        // handler that calls QCoreApplication::exit would then have no effect, and the program
        // would wait forever.
        QMetaObject::invokeMethod(this, &BuildQueue::AllEnded, Qt::QueuedConnection);
    }
}

void BuildQueue::WatchProcesses(Map& map, Clock::time_point now)
{
    if (map.deciding.joinable() || !map.session || !map.session->Begun())
        return;
    if (map.group != 0 && !map.reaped && platform::ChildEnded(map.group)) {
        map.reaped = true;
        map.exited = now;
        if (map.runnerEnd) {
            platform::CloseProcessEndDescriptor(static_cast<int>(map.runnerEnd->socket()));
            map.runnerEnd.reset();
        }
    }
    const bool ended = map.session && map.session->Ended();
    if (map.reaped && !ended && now - map.exited >= kReportGrace)
        map.session->RunnerEnded();
    // The runner waits for each line, so once it has gone whatever is left
    // in its group was left behind.
    if (map.reaped && !map.killing && platform::ProcessGroupAlive(map.group)) {
        platform::AskProcessGroupToEnd(map.group);
        map.killing = true;
        map.killDeadline = now + kKillGrace;
    }
    if (map.killing && now >= map.killDeadline && platform::ProcessGroupAlive(map.group)) {
        if (!map.killSent) {
            platform::KillProcessGroup(map.group);
            map.killSent = true;
        }
        map.killDeadline = now + kKillGrace;
    }
    if (map.session->Ended() && !map.session->Ending() && (map.group == 0 || map.reaped) &&
        !platform::ProcessGroupAlive(map.group))
        Finish(map);
}

void BuildQueue::Finish(Map& map)
{
    if (map.state != MapState::Running)
        return;
    map.state = MapState::Ended;
    // Nothing more comes from the compiler: the port is free again.
    map.listener.reset();
    const progress::OutcomeKind result = map.session->Progress().GetOutcome().kind;
    if (map.incremental)
        map.incremental->Ended(!m_stopping && (result == progress::OutcomeKind::Succeeded ||
                                               result == progress::OutcomeKind::SucceededWithWarnings));
    if (m_options.play && !m_stopping) {
        const progress::OutcomeKind outcome = map.session->Progress().GetOutcome().kind;
        if (outcome == progress::OutcomeKind::Succeeded || outcome == progress::OutcomeKind::SucceededWithWarnings) {
            const build::PlayResult played = build::RunPlay(map.context);
            if (played.error)
                map.playProblem = played.error->description;
        }
    }
    const int index = IndexOf(map);
    emit MapEnded(index);
    emit Changed();
    Launch();
}

bool BuildQueue::Ended() const
{
    for (const std::unique_ptr<Map>& map : m_maps) {
        if (map->state == MapState::Waiting || map->state == MapState::Running)
            return false;
    }
    return true;
}

int BuildQueue::IndexOf(const Map& map) const
{
    for (std::size_t i = 0; i < m_maps.size(); ++i) {
        if (m_maps[i].get() == &map)
            return static_cast<int>(i);
    }
    return -1;
}

MapView BuildQueue::View(std::size_t index) const
{
    const Map& map = *m_maps.at(index);
    MapView view;
    switch (map.state) {
    case MapState::Waiting:
        view.map = map.shown;
        break;
    case MapState::NotStarted:
        view = NotStartedView(map.shown, map.problem);
        break;
    case MapState::Running:
    case MapState::Ended:
        if (!map.session || !map.session->Begun()) {
            view.map = map.shown;
            view.state = MapState::Running;
        } else {
            view = ViewOf(map.shown, map.session->Progress(), map.state == MapState::Ended);
        }
        break;
    }
    view.name = map.name;
    view.nothingToBuild = map.nothingToBuild;
    if (map.session)
        view.buildPath = map.session->BuildPathText();
    return view;
}

std::vector<MapView> BuildQueue::Views() const
{
    std::vector<MapView> views;
    for (std::size_t i = 0; i < m_maps.size(); ++i)
        views.push_back(View(i));
    return views;
}

progress::BuildSession* BuildQueue::Session(std::size_t index) const
{
    const Map& map = *m_maps.at(index);
    return map.session && map.session->Begun() ? map.session.get() : nullptr;
}

const build::CommandContext& BuildQueue::Context(std::size_t index) const
{
    return m_maps.at(index)->context;
}

const std::string& BuildQueue::LogFile(std::size_t index) const
{
    return m_maps.at(index)->logFile;
}

const std::string& BuildQueue::OutputFile(std::size_t index) const
{
    return m_maps.at(index)->outputFile;
}

const std::string& BuildQueue::PlayProblem(std::size_t index) const
{
    return m_maps.at(index)->playProblem;
}

} // namespace buildqueue
