#pragma once

#include "BuildCommands.h"
#include "BuildQueue.h"
#include "MadeBatchList.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QWidget;
class frmBuildProgress;
class frmMapView;
class frmMapsProgress;

namespace game {
class RunningGame;
}

namespace progress {
class BuildSession;
class BuildSessions;
}

// The builds the main window runs without a terminal window, through the
// same queue as `orvane --build`:
// - "Build all listed maps": the maps one after another, followed in a
//   Build progress window with a row per map;
// - rebuilds on save: a map built again, quietly: a success only says so in
//   the status line (the game starts with Play after build); a failure or a
//   leak opens the map's Build progress window and tells the desktop. With
//   Play after build the running game plays the map once the outcome is
//   told, so that what the game says (it loaded the map again) comes last.
//   A build of the same map still running (from Build, an earlier rebuild
//   or Build all) is stopped first, and the rebuild starts once it has
//   ended, without blocking the window.
class BackgroundBuilds : public QObject {
    Q_OBJECT

public:
    BackgroundBuilds(QWidget* owner, progress::BuildSessions& terminalBuilds, build::MadeBatchList& batches,
                     game::RunningGame& game);
    ~BackgroundBuilds() override;

    // Builds the maps; false while an earlier Build all still runs.
    bool BuildAll(const std::vector<build::CommandContext>& maps, const buildqueue::QueueOptions& options);
    bool BuildingAll() const;
    // The last Build all and its window (null when closed or none).
    buildqueue::BuildQueue* AllQueue() const { return m_all.get(); }
    frmMapsProgress* AllWindow() const;
    // The window of the last Build all, opened again when it was closed.
    frmMapsProgress* ShowAllWindow();

    // Builds the map again (see above).
    void Rebuild(const build::CommandContext& map, const buildqueue::QueueOptions& options);
    // The last rebuild, once it started, and its window when one opened.
    buildqueue::BuildQueue* RebuildQueue() const { return m_rebuild.get(); }
    frmBuildProgress* RebuildWindow() const;
    // The last rebuild's window, opened or brought to the front; while the
    // rebuild still compares its map with its record (it has no session
    // yet) the window opens as soon as it has one, and null is returned.
    // Null too when there is no rebuild or it did not start.
    frmBuildProgress* ShowRebuildWindow();
    // A rebuild waits for an earlier build of its map to end.
    bool RebuildWaiting() const { return m_pending.has_value(); }

signals:
    // For the main window's status line.
    void Status(const QString& text);
    // A rebuild, or a Build all, has started (before its first LogFile).
    void RebuildStarted();
    void AllStarted();
    // The log file of the map whose build started last: a rebuild's
    // (buildAll false), or during Build all the map being built (at its
    // end, the last one), once the map's log has been made.
    void LogFile(const std::string& path, const std::string& name, bool buildAll);

private:
    struct Pending {
        build::CommandContext map;
        buildqueue::QueueOptions options;
        std::string name;
    };

    bool SameMapRuns(const std::string& name) const;
    void StartPending();
    void RebuildEnded();
    void AllEnded();
    // Tells LogFile of the queue's newest map that started, unless that is
    // the map `told` (its index) already.
    void TellLog(const buildqueue::BuildQueue& queue, std::size_t& told, bool buildAll);
    // The rebuild's window on its session, made when there is none.
    frmBuildProgress* OpenRebuildWindow(progress::BuildSession& session);

    QWidget* m_owner;
    progress::BuildSessions& m_terminalBuilds;
    build::MadeBatchList& m_batches;
    std::unique_ptr<buildqueue::BuildQueue> m_all;
    QPointer<frmMapsProgress> m_allWindow;
    std::unique_ptr<buildqueue::BuildQueue> m_rebuild;
    QPointer<frmBuildProgress> m_rebuildWindow;
    QPointer<frmMapView> m_rebuildMapWindow;
    game::RunningGame& m_game;
    bool m_rebuildPlays = false; // the last rebuild ends in the game
    std::optional<Pending> m_pending;
    QTimer m_wait;
    std::size_t m_allTold = std::string::npos; // the map of Build all whose log LogFile told; npos for none
    std::size_t m_rebuildTold = std::string::npos; // the same for the rebuild
    bool m_showRebuildWhenReady = false; // its window was asked for before it had a session
};
