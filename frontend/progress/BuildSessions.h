#pragma once

#include "BatchPlan.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class frmBuildProgress;
class frmMapView;
class QWidget;

namespace progress {

class BuildSession;

// Opens, or brings to the front, the "Map" window of the session's map,
// following the session's problems while the session lasts; `window` keeps
// it between calls. Null when the session has no map (yet).
frmMapView* ShowSessionMap(BuildSession& session, QPointer<frmMapView>& window, QWidget* owner);

// The builds the main window has started and that are still running or
// still shown, each with its "Build progress" window when one is open.
// The compiler connections of the build log listener go to the build that
// last started the listener.
//
// Use from the Build command: Prepare() before the batch file is started
// (its report server must be listening), then Begin() once it runs, or
// Discard() when it did not start.
class BuildSessions : public QObject {
    Q_OBJECT

public:
    // owner: the main window, which owns the progress windows.
    explicit BuildSessions(QWidget* owner);
    ~BuildSessions() override;

    // A new build whose report server listens.
    BuildSession* Prepare();
    // The batch file runs. listenerRestarted: the build log listener was
    // started for this build, so the compiler connections from now on are
    // its own. openWindow: show its window now.
    void Begin(BuildSession* session, const build::BatchPlan& plan, const std::string& mapName,
               bool listenerRestarted, bool openWindow);
    // The batch file did not start.
    void Discard(BuildSession* session);

    // The build log listener's connection, for the build it belongs to.
    void StreamOpened();
    void StreamData(std::string_view bytes);
    void StreamClosed();
    // Before the listener is started anew: its connection is cut, which
    // says nothing of how the compiler fared, and the build it served no
    // longer owns the listener.
    void DetachStream();

    // The window of the newest build, opened or brought to the front; null
    // when no build has started (or the last one is gone). A build that
    // failed or leaked opens its own at its end.
    frmBuildProgress* ShowWindow();
    // The open window of the newest build, or null.
    frmBuildProgress* Window() const;
    // The "Map" window of the newest build that compiles a map, opened (or
    // brought to the front) and following the build's problems; null when
    // there is no such build.
    frmMapView* ShowMapWindow();
    // The "Map" window for a map file: the newest build's when that build
    // compiles this very file, else one of the file on its own with the
    // problems of its last build, in this run or an earlier one (see
    // ProblemsForMapFile), and the assets it uses and lacks (FindAssets).
    frmMapView* ShowMapFor(const std::string& path);
    // The open "Map" window of the newest build, or null.
    frmMapView* MapWindow() const;
    // The newest build that began, or null.
    BuildSession* Latest() const;
    // Every build that began and is kept, oldest first.
    std::vector<BuildSession*> Sessions() const;
    std::size_t Count() const { return m_builds.size(); }

signals:
    // The newest build has ended: its outcome as one text.
    void LatestEnded(const QString& outcome);
    // The build that last started the build log listener has ended:
    // nothing of it connects any more, so the listener can stop listening.
    void ListenerBuildEnded();

private:
    struct Build {
        std::unique_ptr<BuildSession> session;
        QPointer<frmBuildProgress> window;
        QPointer<frmMapView> mapWindow;
    };

    Build* Find(const BuildSession* session);
    frmBuildProgress* ShowWindow(Build& build);
    frmMapView* ShowMapWindow(Build& build);
    void Finished(BuildSession* session);
    void Retire();

    QWidget* m_owner;
    std::vector<Build> m_builds;
    BuildSession* m_streamTarget = nullptr;
    BuildSession* m_latest = nullptr;
    bool m_retiring = false;
};

} // namespace progress
