/*
 * Runs map builds through build queues and reports them by signals, progress windows and desktop
 * notices. A Build all queue starts at once; a rebuild is first parked as pending, and a timer
 * retries it until no build of the same map is left running or waiting. The queues' change signals
 * lead to TellLog, which announces the newest started map's log, and their end signals lead to the
 * result messages. The progress windows refer to the queues, so a window is deleted before its
 * queue is replaced.
 */
#include "BackgroundBuilds.h"

#include "BuildSession.h"
#include "BuildSessions.h"
#include "DesktopNotification.h"
#include "Controls.h"
#include "General.h"
#include "MapEntry.h"
#include "RunningGame.h"
#include "frmBuildProgress.h"
#include "frmMapsProgress.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace {

using ui::FromLocal;

// A session that has ended but is still in its ending phase counts as running, so a rebuild does
// not start on top of it.
bool Running(const progress::BuildSession& session)
{
    return !session.Ended() || session.Ending();
}

} // namespace

BackgroundBuilds::BackgroundBuilds(QWidget* owner, progress::BuildSessions& terminalBuilds,
                                   build::MadeBatchList& batches, game::RunningGame& game)
    : QObject(owner)
    , m_owner(owner)
    , m_terminalBuilds(terminalBuilds)
    , m_batches(batches)
    , m_game(game)
{
    // The timer repeats: StartPending starts it while the map is busy and stops it once the way is
    // clear.
    m_wait.setInterval(100);
    connect(&m_wait, &QTimer::timeout, this, &BackgroundBuilds::StartPending);
}

// This body runs before the members are destroyed, so the windows go while m_all and m_rebuild
// still exist. A QPointer whose window is already gone is null, and deleting null does nothing.
BackgroundBuilds::~BackgroundBuilds()
{
    // The windows show sessions of the queues.
    delete m_allWindow.data();
    delete m_rebuildWindow.data();
}

frmMapsProgress* BackgroundBuilds::AllWindow() const
{
    return m_allWindow;
}

frmBuildProgress* BackgroundBuilds::RebuildWindow() const
{
    return m_rebuildWindow;
}

bool BackgroundBuilds::BuildingAll() const
{
    return m_all && !m_all->Ended();
}

bool BackgroundBuilds::BuildAll(const std::vector<build::CommandContext>& maps, const buildqueue::QueueOptions& options)
{
    if (BuildingAll())
        return false;
    // The old window was built on the old queue, which the next line destroys, so it must go
    // first.
    delete m_allWindow.data();
    m_all = std::make_unique<buildqueue::BuildQueue>(m_batches);
    for (const build::CommandContext& map : maps)
        m_all->Add(map);
    connect(m_all.get(), &buildqueue::BuildQueue::AllEnded, this, &BackgroundBuilds::AllEnded);
    // The lambdas below hold the queue by raw pointer; as the queue is also the sender, their
    // connections end with it. They are made before Start so that a change signalled during it is
    // not missed.
    buildqueue::BuildQueue* all = m_all.get();
    // View follows the map being built; the queue tells of a map that
    // started in its next change.
    m_allTold = std::string::npos;
    connect(all, &buildqueue::BuildQueue::Changed, this, [this, all] { TellLog(*all, m_allTold, true); });
    connect(all, &buildqueue::BuildQueue::MapEnded, this, [this, all] { TellLog(*all, m_allTold, true); });
    emit AllStarted();
    m_all->Start(options);
    TellLog(*all, m_allTold, true);
    ShowAllWindow();
    return true;
}

frmMapsProgress* BackgroundBuilds::ShowAllWindow()
{
    if (!m_all)
        return nullptr;
    // The QPointer turns null once the window is destroyed, so a window is made on first need and
    // again after that; otherwise the existing one is raised.
    if (!m_allWindow)
        m_allWindow = new frmMapsProgress(*m_all, m_owner);
    m_allWindow->show();
    m_allWindow->raise();
    m_allWindow->activateWindow();
    return m_allWindow;
}

// Counts the maps that BuiltWell accepts: with 5 maps of which 2 failed, the status reads "3 of 5
// maps built". The desktop is told only while none of the application's windows is active.
void BackgroundBuilds::AllEnded()
{
    const std::vector<buildqueue::MapView> views = m_all->Views();
    const long good = std::count_if(views.begin(), views.end(), buildqueue::BuiltWell);
    const QString text = QStringLiteral("%1 of %2 maps built").arg(good).arg(views.size());
    emit Status(text);
    if (!QApplication::activeWindow())
        progress::NotifyDesktop(text, QStringLiteral("Build all listed maps"));
}

// Looks at the terminal builds and at both queues, either of which may be null before its first
// use. A map still waiting in a queue counts too, since that queue could otherwise build it
// alongside the rebuild.
bool BackgroundBuilds::SameMapRuns(const std::string& name) const
{
    for (progress::BuildSession* session : m_terminalBuilds.Sessions()) {
        if (session->MapName() == name && Running(*session))
            return true;
    }
    for (const buildqueue::BuildQueue* queue : {m_all.get(), m_rebuild.get()}) {
        if (!queue)
            continue;
        for (const buildqueue::MapView& view : queue->Views()) {
            if (view.name == name && (view.state == buildqueue::MapState::Running ||
                                      view.state == buildqueue::MapState::Waiting))
                return true;
        }
    }
    return false;
}

void BackgroundBuilds::Rebuild(const build::CommandContext& map, const buildqueue::QueueOptions& options)
{
    build::Result<std::string> name = build::MapName(map.window.entry, map.separator);
    if (!name)
        return;
    // There is one pending slot, so a newer request replaces one that still waits.
    m_pending = Pending{map, options, *name};
    for (progress::BuildSession* session : m_terminalBuilds.Sessions()) {
        if (session->MapName() == *name && session->CanStop())
            session->Stop();
    }
    if (m_all)
        m_all->StopMap(*name);
    if (m_rebuild)
        m_rebuild->StopMap(*name);
    // Starts the rebuild at once when no build of this map is left; otherwise this first try
    // starts the timer.
    StartPending();
}

void BackgroundBuilds::StartPending()
{
    if (!m_pending)
        return;
    if (SameMapRuns(m_pending->name)) {
        if (!m_wait.isActive())
            m_wait.start();
        return;
    }
    m_wait.stop();
    Pending pending = std::move(*m_pending);
    // Moving the value out leaves the optional engaged, so this reset is what makes RebuildWaiting
    // false, before the signals below reach their listeners.
    m_pending.reset();
    delete m_rebuildWindow.data();
    m_rebuild = std::make_unique<buildqueue::BuildQueue>(m_batches);
    m_rebuild->Add(pending.map);
    // The game is played here, not by the queue (see RebuildEnded).
    m_rebuildPlays = pending.options.play;
    // Cleared only after m_rebuildPlays has taken the value, which RebuildEnded needs to decide
    // whether to start the game.
    pending.options.play = false;
    connect(m_rebuild.get(), &buildqueue::BuildQueue::AllEnded, this, &BackgroundBuilds::RebuildEnded);
    // The map's log is made once its path is chosen, which may take a
    // moment (the map is read beside the window): its change tells.
    m_rebuildTold = std::string::npos;
    m_showRebuildWhenReady = false;
    buildqueue::BuildQueue* rebuild = m_rebuild.get();
    connect(rebuild, &buildqueue::BuildQueue::Changed, this, [this, rebuild] {
        TellLog(*rebuild, m_rebuildTold, false);
        // The flag is cleared first, so later changes of the queue don't bring the window to the
        // front again.
        if (m_showRebuildWhenReady && rebuild->Session(0)) {
            m_showRebuildWhenReady = false;
            ShowRebuildWindow();
        }
    });
    emit Status(QStringLiteral("Rebuilding ") + FromLocal(pending.name));
    emit RebuildStarted();
    m_rebuild->Start(pending.options);
    TellLog(*m_rebuild, m_rebuildTold, false);
}

frmBuildProgress* BackgroundBuilds::OpenRebuildWindow(progress::BuildSession& session)
{
    if (!m_rebuildWindow) {
        m_rebuildWindow = new frmBuildProgress(session, m_owner);
        // The connection's context is the window itself, so it ends with the window, which
        // StartPending deletes before the queue that owns this session.
        progress::BuildSession* shown = &session;
        connect(m_rebuildWindow.data(), &frmBuildProgress::MapRequested, m_rebuildWindow.data(),
                [this, shown] { progress::ShowSessionMap(*shown, m_rebuildMapWindow, m_owner); });
    }
    m_rebuildWindow->show();
    m_rebuildWindow->raise();
    return m_rebuildWindow;
}

frmBuildProgress* BackgroundBuilds::ShowRebuildWindow()
{
    if (!m_rebuild)
        return nullptr;
    // The rebuild queue is given a single map, so index 0 is that map throughout.
    progress::BuildSession* session = m_rebuild->Session(0);
    if (!session) {
        // Still choosing its path; a rebuild that could not start never gets one.
        m_showRebuildWhenReady = m_rebuild->View(0).state == buildqueue::MapState::Running;
        return nullptr;
    }
    frmBuildProgress* window = OpenRebuildWindow(*session);
    window->activateWindow();
    return window;
}

// Walks from the last map back to the first one that has started and has a log. With map 0 ended,
// map 1 running and map 2 waiting, 2 is skipped and 1 is told; on the next change `told` is
// already 1, so nothing is emitted.
void BackgroundBuilds::TellLog(const buildqueue::BuildQueue& queue, std::size_t& told, bool buildAll)
{
    for (std::size_t i = queue.Count(); i-- > 0;) {
        const buildqueue::MapState state = queue.View(i).state;
        if (queue.LogFile(i).empty() || state == buildqueue::MapState::Waiting ||
            state == buildqueue::MapState::NotStarted)
            continue;
        if (i != told) {
            told = i;
            emit LogFile(queue.LogFile(i), std::filesystem::path(queue.LogFile(i)).filename().string(), buildAll);
        }
        return;
    }
}

void BackgroundBuilds::RebuildEnded()
{
    const buildqueue::MapView view = m_rebuild->View(0);
    if (view.state == buildqueue::MapState::Ended && view.outcome == progress::OutcomeKind::Stopped)
        return; // a newer save stopped it
    const bool good = buildqueue::BuiltWell(view);
    QString title = view.state == buildqueue::MapState::NotStarted
                        ? QStringLiteral("Not built: ") + FromLocal(view.problem)
                        : FromLocal(view.outcomeTitle);
    // The outcome first: the status line shows as much of it as fits.
    emit Status(QStringLiteral("%1 (rebuild of %2)").arg(title, FromLocal(view.map)));
    // Play comes after the outcome's status, so a game that fails to start replaces that text with
    // one that carries both the outcome and the reason.
    if (good && m_rebuildPlays) {
        if (const std::optional<build::BuildError> failed = m_game.Play(m_rebuild->Context(0)))
            emit Status(QStringLiteral("%1; the game did not start: %2 (rebuild of %3)")
                            .arg(title, FromLocal(failed->description), FromLocal(view.map)));
    }
    if (good)
        return;
    // A rebuild that did not start has no session and so no window to open, yet the desktop is
    // still told below.
    if (progress::BuildSession* session = m_rebuild->Session(0))
        OpenRebuildWindow(*session);
    QString body = QStringLiteral("Map ") + FromLocal(view.map);
    if (progress::BuildSession* session = m_rebuild->Session(0)) {
        const std::string detail = session->Progress().GetOutcome().detail;
        if (!detail.empty())
            body += QStringLiteral("\n") + FromLocal(detail);
    }
    progress::NotifyDesktop(title, body);
}
