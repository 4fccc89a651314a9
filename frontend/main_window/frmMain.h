#pragma once

#include "BuildCommands.h"
#include "ElidedLabel.h"
#include "MadeBatchList.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class BackgroundBuilds;
class CTooltip;
class MapFileWatch;
class ProfileBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace game {
class RunningGame;
}

namespace logging {
class BuildLogListener;
}

namespace progress {
class BuildSession;
class BuildSessions;
}

// Values fixed once at start-up and used by every window of the front-end.
namespace program {
// The front-end's own folder, ending in '/'; definition and batch files lie here.
const std::string& AppFolder();
// True when titled tooltips are available (always, with this toolkit).
bool NewCommonControls();
} // namespace program

// The front-end's main window: the map list, the stage selectors, the
// option toggles and the commands.
namespace build {
struct ChoiceRecord;
}
namespace incremental {
class IncrementalBuild;
}

class frmMain : public QWidget {
    Q_OBJECT

public:
    // appFolder: where the definition and batch files lie; empty means the
    // executable's own folder.
    explicit frmMain(const std::string& appFolder = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    // Refills the map list from the game folder. While a search runs, that
    // search is stopped and a new one starts as soon as it has unwound.
    void PopulateList();

    // The full path of the selected list entry.
    std::string GetFullPath() const;

    // True while a map search runs (the Refresh button reads "&Stop").
    bool IsSearching() const;

    // Set to ask a running search to stop at its next directory entry.
    bool StopSearch = false;

    // The batch files written in this run.
    build::MadeBatchList& MadeBatches() { return m_madeBatchList; }

    // Selects a map file (a full path, or one relative to the current
    // folder) in the list, searching again first when it isn't listed yet.
    // Returns what went wrong, or nothing.
    std::string SelectMapFile(const std::string& path);

    // What a later start of the program asks of this window: "show", or
    // "map " and a map file's full path.
    static QByteArray StartRequest(const std::string& map);
    // Shows the window in front and selects the map the request names;
    // a map that can't be selected is explained in a message box.
    void TakeStartRequest(const QByteArray& request);

    // A map to select once the first-start check has filled the list.
    void SelectMapOnStart(const std::string& path);

    // Writes the batch file of a map file as View .Bat does, without
    // opening it and without the window's first-start check: the quoted
    // path, or the failure.
    build::Result<std::string> WriteBatchFor(const std::string& path);

    // Runs the Directory Options dialog and what follows it.
    void DirectoryOptionsAction();

    // Runs the Logging Options dialog, then enables "Use Logging" exactly
    // when the logging options have been saved.
    void LoggingOptionsAction();

    // The port named by the batch file's "-connect" option; 0 for none.
    int LogPort = 0;

    // The full path of the current log file (the tag of lblFile).
    const std::string& LogFileTag() const { return m_logFileTag; }

    // The builds started here and their "Build progress" windows.
    progress::BuildSessions& Builds() const { return *m_builds; }

    // The titled tooltips of Build, Play, View .Bat and Refresh, in that order.
    const CTooltip* ButtonTooltip(size_t index) const { return m_tooltips.at(index).get(); }

    // The Profile box and its menu.
    ProfileBox& Profiles() const { return *m_profiles; }
    // Build all listed maps, and the rebuilds on save.
    BackgroundBuilds& Background() const { return *m_background; }
    // The map file that "Rebuild on save" watches.
    MapFileWatch& SaveWatch() const { return *m_saveWatch; }
    // The game that Play, F5, Ctrl+Shift+P and Play after build start, or
    // tell to load the map again while it runs.
    game::RunningGame& Game() const { return *m_game; }

    // Builds every .map and .bsp entry of the list without a terminal
    // window, one after another, followed in a Build progress window with a
    // row per map; false when none can be built or a Build all still runs.
    bool BuildAllListedMaps();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Stage {
        QGroupBox* frame = nullptr;
        std::array<QRadioButton*, 3> opt{};
        QPushButton* options = nullptr;
        QCheckBox* pause = nullptr;
        std::string modeValue;  // "BSP", "VIS", ...
        std::string pauseValue; // "PauseAfterBSP", ...
    };

    void CreateControls();
    void LoadWindow();
    void FirstStartCheck();
    // What waits until the window has shown: its icon and its tooltips.
    // Once; from the first paint, or from the first-start check when the
    // window is slow to be painted.
    void WindowShown();
    void WantToCloseTick();
    void ModeReaction(Stage& stage, int index);
    void ConnectToggle(QCheckBox* box, const char* valueName);
    void StoreChoice(const std::string& name, const std::string& value);
    void ApplyLoggingRule();
    void ApplyBspcRule();
    void SetHeaderText();
    void ShowRandomSlogan();
    void RunSearch(std::string folder);
    void EntrySelected();
    bool SelectEntryText(const std::string& entry);
    void UpdateListTooltip(const QPoint& pos);
    std::string SloganFile() const;

    void AttachTooltips();
    build::CommandContext ReadCommandContext() const;
    void cmdBuild_Click();
    // Build; `play` starts the game at the end whatever Play after build says,
    // `fully` runs every stage whatever "Only what changed" says.
    void StartBuild(bool play, bool fully = false);
    // Build once its path is known (frmMainBuild.cpp).
    void RunChosenBuild(build::ChoiceRecord choices, const std::shared_ptr<incremental::IncrementalBuild>& path);
    void cmdOpen_Click();
    void cmdView_Click();
    void cmdPlay_Click();
    void ShowCommandError(const QString& name, int number, const std::string& description);
    void ShowListenerStatus(const QString& text);
    void ShowBuildOutcome(const QString& outcome);
    // The log file of the newest build that started, for lblFile and View.
    void ShowLogFile(const std::string& path, const std::string& name);
    // Show build progress: the window of the newest build (see m_newest).
    bool ShowNewestProgress();
    void Frame4_ContextMenu(const QPoint& pos);
    void lstMaps_ContextMenu(const QPoint& pos);

    // Profiles, keys, Stop at a leak, Rebuild on save and Build all.
    void CreateBuildLoopControls();
    void ConnectBuildLoop();
    void OpenBuildOptions(const std::string& stageKey);
    // The map list menu's entries for Build all.
    void AddBuildAllEntries(QMenu* menu);
    void UpdateSaveWatch();
    void MapSaved();
    // A build that ends in the game: the game line carries what lets the
    // running game be reached, and the game starts (or loads the map again)
    // from here when the runner reaches that line, never from the runner.
    void PlayWhenBuilt(progress::BuildSession& session, build::CommandContext& context);
    build::CommandContext ContextForEntry(const std::string& entry) const;

    std::string m_appFolderOverride;
    std::string m_appFolderProblem;
    std::string m_mapToSelectOnStart;
    std::string m_entryToSelect; // selected when the running search ends
    std::string m_logFileTag;
    std::array<std::unique_ptr<CTooltip>, 4> m_tooltips;
    // The compiler feedback listener of the builds with logging (lSocket
    // and PendingFeedback live in it).
    std::unique_ptr<logging::BuildLogListener> m_buildLog;
    // The listener's last status text and its tooltip: an ended build's
    // outcome shows in lblStatus until the listener's next text, except
    // what it says once its build has ended (a stopped compiler's
    // connection may close after the build's end) and the close of a
    // connection that was already open when the outcome showed.
    QString m_listenerStatus;
    QString m_listenerTooltip;
    QString m_outcomeShown;
    bool m_listenerEnded = false; // the listener's build has ended: what it says goes to the tooltip
    progress::BuildSessions* m_builds = nullptr;
    ProfileBox* m_profiles = nullptr;
    BackgroundBuilds* m_background = nullptr;
    MapFileWatch* m_saveWatch = nullptr;
    game::RunningGame* m_game = nullptr;
    std::string m_watchedEntry; // the list entry of the watched map file
    // Which of the builds started last: from Build, a rebuild on save or
    // Build all. View names its log (the last one there is when it writes
    // none), and Show build progress opens its window, with its Stop.
    enum class NewestBuild { None, Window, Rebuild, All };
    NewestBuild m_newest = NewestBuild::None;
    bool m_choosingPath = false; // a Build's map is being compared with its record
    bool m_restartSearch = false;
    // True while LoadWindow restores the controls: what they store then is
    // no choice of the user's, and a failure to store it is not reported.
    bool m_restoring = false;
    build::MadeBatchList m_madeBatchList;

public:
    // Controls, named as the window names them.
    QGroupBox* Frame3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblHead = nullptr;
    QGroupBox* frmMaps = nullptr;
    QListWidget* lstMaps = nullptr;
    QLabel* lblListHint = nullptr; // over the empty map list: why it is empty
    QPushButton* cmdBuild = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdPlay = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QComboBox* cmbSearch = nullptr;
    QLabel* lblProfile = nullptr;
    QComboBox* cmbProfile = nullptr;
    QToolButton* cmdProfileMenu = nullptr;
    QCheckBox* chkStopAtLeak = nullptr;
    QCheckBox* chkOnlyWhatChanged = nullptr;
    QCheckBox* chkRebuildOnSave = nullptr;
    QGroupBox* frmOptions = nullptr;
    QCheckBox* chkPlayAfterBuild = nullptr;
    QCheckBox* chkUseLogging = nullptr;
    QCheckBox* chkCleanupBat = nullptr;
    QCheckBox* chkRefreshOnStartup = nullptr;
    QPushButton* cmdDirectoryOptions = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* cmdLoggingOptions = nullptr;
    QGroupBox* frmBSP = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame5 = nullptr;
    std::array<QRadioButton*, 3> optBSP{};
    std::array<QRadioButton*, 3> optVIS{};
    std::array<QRadioButton*, 3> optLIGHT{};
    std::array<QRadioButton*, 3> optBSPC{};
    QPushButton* cmdBSP = nullptr;
    QPushButton* cmdVIS = nullptr;
    QPushButton* cmdLIGHT = nullptr;
    QPushButton* cmdBSPC = nullptr;
    QCheckBox* chkPauseAfterBSP = nullptr;
    QCheckBox* chkPauseAfterVis = nullptr;
    QCheckBox* chkPauseAfterLight = nullptr;
    QCheckBox* chkPauseAfterBSPC = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLabel* Label4 = nullptr;
    // Both show their whole text when it fits, else a shortened one (see
    // ElidedLabel) with the whole text in their tooltips.
    ElidedLabel* lblStatus = nullptr;
    ElidedLabel* lblFile = nullptr;
    QPushButton* cmdView = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* cmdAbout = nullptr;
    QPushButton* cmdExit = nullptr;
    QTimer* tmrStartCheck = nullptr;
    QTimer* tmrWantToClose = nullptr;

private:
    std::array<Stage, 4> m_stages;
    // WindowShown has run; the first-start check waits for it, at most
    // kStartCheckWait from the start.
    bool m_painted = false;
    std::chrono::steady_clock::time_point m_startCheckFrom;
    static constexpr std::chrono::milliseconds kStartCheckWait{500};
};
