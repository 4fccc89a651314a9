#pragma once

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace progress {
class BuildSession;
class LiveLogModel;
}

// The "Build progress" window of one build: a header with what runs now or
// how the build ended, a row per stage or custom line of the batch file
// (state, phase, progress, time, the last build's time), the live log of
// the compiler's feedback, and Stop. Not modal; closing it leaves the build
// running. The session must outlive the window.
class frmBuildProgress : public QWidget {
    Q_OBJECT

public:
    explicit frmBuildProgress(progress::BuildSession& session, QWidget* owner = nullptr);
    ~frmBuildProgress() override;

    progress::BuildSession& Session() const { return m_session; }

    // The map as the header names it ("Map: box"); a build of several maps
    // names the mod of a map that shares its name with another mod's map
    // ("box (othermod)").
    void ShowMapName(const QString& name);

    // The setting of chkOpenAutomatically: open the window when a build with
    // logging starts ("1", the default) or not ("0").
    static constexpr const char* kOpenSetting = "ShowBuildProgress";
    static bool OpenAutomatically();

    // Columns of lstStages.
    enum Column { ColStage, ColState, ColPhase, ColProgress, ColTime, ColLastBuild, ColumnCount };

    // Time as the rows show it: "0:07", "12:30", "1:02:03".
    static QString TimeText(double seconds);

    // Controls, named as the window names them.
    QLabel* lblMap = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblDetail = nullptr;
    QLabel* lblPath = nullptr; // which path the build takes and why ("entities only: 2 items moved")
    QTreeWidget* lstStages = nullptr;
    QLabel* lblLog = nullptr;
    QCheckBox* chkWarningsOnly = nullptr;
    QListView* lstLog = nullptr;
    QLabel* lblHint = nullptr;
    QCheckBox* chkOpenAutomatically = nullptr;
    QLabel* lblProblems = nullptr;
    QPushButton* cmdMap = nullptr;
    QPushButton* cmdPackage = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClose = nullptr;
    // One bar per row, in lstStages' order.
    std::vector<QProgressBar*> prgStages;

signals:
    // Show map was pressed: the build's "Map" window is wanted.
    void MapRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void Refresh();
    void RefreshHeader();
    void RefreshRows();
    void RefreshLog();
    void RefreshProblems();
    void CopySelection(int row);
    void CopyLines();

    progress::BuildSession& m_session;
    progress::LiveLogModel* m_logModel = nullptr;
};
