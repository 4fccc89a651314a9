/*
 * Holds the builds started in this run, each a session with the progress and map windows opened
 * for it. Prepare adds a session, which the caller then passes to Begin or, if the build is not
 * started, to Discard. m_latest picks the build that the window calls without arguments show,
 * m_streamTarget the one that gets the compiler's stream. When a session ends, Finished tells the
 * user and Retire drops the builds nothing needs any longer.
 */
#include "BuildSessions.h"

#include "BuildSession.h"
#include "DesktopNotification.h"
#include "LastProblems.h"
#include "frmBuildProgress.h"
#include "frmMapView.h"

#include <QApplication>
#include <QTimer>

#include <cctype>
#include <filesystem>

namespace progress {

BuildSessions::BuildSessions(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

BuildSessions::~BuildSessions()
{
    // The windows go before the sessions they show.
    for (Build& build : m_builds) {
        // Deleting a window only queues Retire, so m_builds does not change under this loop, and
        // the queued call is dropped together with this object.
        delete build.window.data();
        delete build.mapWindow.data();
    }
    m_streamTarget = m_latest = nullptr;
    m_builds.clear();
}

BuildSession* BuildSessions::Prepare()
{
    Build build;
    build.session = std::make_unique<BuildSession>();
    build.session->StartReports();
    BuildSession* session = build.session.get();
    // The session stays at its own heap address, so the returned pointer remains valid when
    // m_builds moves its elements.
    m_builds.push_back(std::move(build));
    return session;
}

void BuildSessions::Begin(BuildSession* session, const build::BatchPlan& plan, const std::string& mapName,
                          bool listenerRestarted, bool openWindow)
{
    Build* build = Find(session);
    if (!build)
        return;
    session->Begin(plan, mapName);
    connect(session, &BuildSession::Finished, this, [this, session] { Finished(session); });
    // Set before Retire, which keeps the latest build: this one is held and the one before it may
    // go.
    m_latest = session;
    Retire();
    // Without a restart the listener's stream stays with the earlier build, although this one is
    // now the latest.
    if (listenerRestarted)
        m_streamTarget = session;
    if (openWindow)
        ShowWindow();
}

// For a session that was not begun: m_latest and m_streamTarget are not reset here, so neither may
// point to it.
void BuildSessions::Discard(BuildSession* session)
{
    if (!Find(session))
        return;
    // Called from the Build command, never from inside the session.
    std::erase_if(m_builds, [session](const Build& build) { return build.session.get() == session; });
}

void BuildSessions::StreamOpened()
{
    if (m_streamTarget)
        m_streamTarget->StreamOpened();
}

void BuildSessions::StreamData(std::string_view bytes)
{
    if (m_streamTarget)
        m_streamTarget->StreamData(bytes);
}

void BuildSessions::StreamClosed()
{
    if (m_streamTarget)
        m_streamTarget->StreamClosed();
}

void BuildSessions::DetachStream()
{
    if (m_streamTarget)
        m_streamTarget->DetachStream();
    m_streamTarget = nullptr;
}

frmBuildProgress* BuildSessions::ShowWindow()
{
    Build* build = Find(m_latest);
    return build ? ShowWindow(*build) : nullptr;
}

frmBuildProgress* BuildSessions::ShowWindow(Build& build)
{
    if (!build.window) {
        build.window = new frmBuildProgress(*build.session, m_owner);
        // A closed window lets its build go once that has ended.
        connect(build.window.data(), &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &BuildSessions::Retire); });
        // The lambda holds the session, not the Build, whose place in m_builds can change; Find
        // gives null once the build is gone.
        BuildSession* session = build.session.get();
        connect(build.window.data(), &frmBuildProgress::MapRequested, this, [this, session] {
            if (Build* shown = Find(session))
                ShowMapWindow(*shown);
        });
    }
    build.window->show();
    build.window->raise();
    build.window->activateWindow();
    return build.window;
}

frmBuildProgress* BuildSessions::Window() const
{
    for (const Build& build : m_builds) {
        if (build.session.get() == m_latest)
            return build.window;
    }
    return nullptr;
}

frmMapView* BuildSessions::ShowMapWindow()
{
    Build* build = Find(m_latest);
    return build ? ShowMapWindow(*build) : nullptr;
}

namespace {

// A note of the asset check as the Map window shows it, a sentence.
std::string NoteSentence(std::string note)
{
    // "no base game" becomes "No base game". The cast is needed because toupper is undefined for
    // negative char values.
    if (!note.empty())
        note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    return note;
}

} // namespace

// Null while the session has no map. The caller's QPointer is filled on the first call and reused
// while that window lives; the map and note are set once, the problems follow the session.
frmMapView* ShowSessionMap(BuildSession& session, QPointer<frmMapView>& window, QWidget* owner)
{
    if (!session.Map())
        return nullptr;
    if (!window) {
        window = new frmMapView(owner);
        window->SetMap(session.Map());
        window->SetProblems(session.Progress().Problems());
        window->SetProblemsNote(QString::fromLocal8Bit(NoteSentence(session.AssetNote()).c_str()));
        // The window is the connections' context and the session their sender, so they end when
        // either goes.
        frmMapView* shown = window;
        BuildSession* followed = &session;
        // The window keeps what it was given last when the build goes.
        QObject::connect(followed, &BuildSession::Changed, shown,
                         [shown, followed] { shown->SetProblems(followed->Progress().Problems()); });
        QObject::connect(followed, &BuildSession::Finished, shown,
                         [shown, followed] { shown->SetProblems(followed->Progress().Problems()); });
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

frmMapView* BuildSessions::ShowMapWindow(Build& build)
{
    return ShowSessionMap(*build.session, build.mapWindow, m_owner);
}

// Unless path is the latest build's map, reads and checks the file on the calling thread and opens
// a new window each time, which MapWindow does not return.
frmMapView* BuildSessions::ShowMapFor(const std::string& path)
{
    Build* build = Find(m_latest);
    std::error_code ec;
    // Compares the files, not the spelling, so "./box.map" matches "box.map"; an error such as a
    // missing file counts as no match instead of throwing.
    if (build && build->session->Map() &&
        std::filesystem::equivalent(build->session->Map()->path, path, ec))
        return ShowMapWindow(*build);
    const std::shared_ptr<const mapview::LoadedMap> map = mapview::LoadMap(path);
    const AssetFindings assets = FindAssets(*map, SettingsBaseGame());
    const MapFileProblems problems = ProblemsForMapFile(*map, LastProblemsFolder(), assets.problems);
    std::string note = problems.note;
    if (!assets.note.empty())
        note += (note.empty() ? "" : ". ") + NoteSentence(assets.note);
    auto* window = new frmMapView(m_owner);
    window->SetMap(map);
    window->SetProblems(problems.problems);
    window->SetProblemsNote(QString::fromLocal8Bit(note.c_str()));
    window->show();
    return window;
}

frmMapView* BuildSessions::MapWindow() const
{
    for (const Build& build : m_builds) {
        if (build.session.get() == m_latest)
            return build.mapWindow;
    }
    return nullptr;
}

BuildSession* BuildSessions::Latest() const
{
    return m_latest;
}

std::vector<BuildSession*> BuildSessions::Sessions() const
{
    std::vector<BuildSession*> sessions;
    for (const Build& build : m_builds) {
        // Before Begin a session has no progress model, and Progress() would dereference null.
        if (build.session->Begun())
            sessions.push_back(build.session.get());
    }
    return sessions;
}

// Compares addresses without dereferencing session, so a pointer to a build already dropped gives
// null.
BuildSessions::Build* BuildSessions::Find(const BuildSession* session)
{
    if (!session)
        return nullptr;
    for (Build& build : m_builds) {
        if (build.session.get() == session)
            return &build;
    }
    return nullptr;
}

void BuildSessions::Finished(BuildSession* session)
{
    const Outcome outcome = session->Progress().GetOutcome();
    const QString text = QString::fromLocal8Bit(outcome.Text().c_str());
    if (!QApplication::activeWindow()) {
        QString body = QStringLiteral("Map ") + QString::fromLocal8Bit(session->MapName().c_str());
        if (!outcome.detail.empty())
            body += QStringLiteral("\n") + QString::fromLocal8Bit(outcome.detail.c_str());
        NotifyDesktop(QString::fromLocal8Bit(outcome.title.c_str()), body);
    }
    if (session == m_latest)
        emit LatestEnded(text);
    // Tested apart from m_latest: an older build still fed by the listener sends only this signal.
    if (session == m_streamTarget)
        emit ListenerBuildEnded();
    // A build that failed or leaked shows its window, logging or not; a
    // stopped one was stopped by the user.
    if (outcome.kind == OutcomeKind::Failed || outcome.kind == OutcomeKind::Leaked) {
        if (Build* build = Find(session))
            ShowWindow(*build);
    }
    // Comes last because it may destroy this session.
    Retire();
}

void BuildSessions::Retire()
{
    // The newest build stays, so its window can be opened again; an older
    // one goes once it has ended and its window is closed.
    std::erase_if(m_builds, [this](const Build& build) {
        const BuildSession* session = build.session.get();
        // An unbegun session still awaits Begin or Discard, and destroying one that is Ending
        // would kill its processes before their grace period is over. An open map window holds
        // nothing back. A build kept here is looked at again on the next call.
        if (session == m_latest || build.window || !session->Begun() || !session->Ended() || session->Ending())
            return false;
        // Cleared before the session is destroyed, so that later stream calls do not reach a
        // dangling pointer.
        if (m_streamTarget == session)
            m_streamTarget = nullptr;
        return true;
    });
}

} // namespace progress
