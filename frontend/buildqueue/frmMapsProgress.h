#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class frmBuildProgress;
class frmMapView;

namespace buildqueue {
class BuildQueue;
}

// The "Build progress" window of a build of several maps: a row per map
// (its state or outcome, the stage that runs, its phase, progress and
// time), a header that counts them, and Stop. Enter or a double-click on a
// row opens that map's own Build progress window (closed with this one).
// Not modal; closing it leaves the build running. The queue must outlive
// the window.
class frmMapsProgress : public QWidget {
    Q_OBJECT

public:
    explicit frmMapsProgress(buildqueue::BuildQueue& queue, QWidget* owner = nullptr);
    ~frmMapsProgress() override;

    // Columns of lstMaps.
    enum Column { ColMap, ColState, ColStage, ColPhase, ColProgress, ColTime, ColumnCount };

    // The Build progress window of the map in that row, opened or brought to
    // the front; null while the map has not started.
    frmBuildProgress* OpenMap(int row);

    // Controls, named as the window names them.
    QLabel* lblTitle = nullptr;
    QLabel* lblDetail = nullptr;
    QTreeWidget* lstMaps = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClose = nullptr;
    // One bar per row, in lstMaps' order.
    std::vector<QProgressBar*> prgMaps;

private:
    void CreateControls();
    void Refresh();

    buildqueue::BuildQueue& m_queue;
    std::vector<QPointer<frmBuildProgress>> m_mapWindows;
    std::vector<QPointer<frmMapView>> m_mapViews; // each map's "Map" window
};
