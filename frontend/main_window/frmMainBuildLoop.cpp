// The main window's part in the build loop: the Profile box and its menu,
// the keys of Build and Play, "Stop at a leak", "Rebuild on save" and
// "Build all listed maps". Kept apart from frmMain.cpp, which lays out and
// runs the rest of the window.
#include "frmMain.h"

#include "BackgroundBuilds.h"
#include "BuildQueue.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "CommandLineBuild.h"
#include "Controls.h"
#include "General.h"
#include "MapFileWatch.h"
#include "ProfileBox.h"
#include "RunningGame.h"
#include "Registry.h"
#include "StoredChoices.h"
#include "TextUtil.h"
#include "frmBuildOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>

namespace {

using ui::FromLocal;
using ui::ToLocal;

// The name the tick box's state is stored under; ConnectBuildLoop uses it both to read the state
// and to connect the box, so the two can't drift apart.
constexpr const char* kRebuildOnSaveSetting = "RebuildOnSave";

// Decides by the ending alone, in any letter case: "box.MAP" and "box.bsp" pass, "box.txt" and an
// empty entry don't.
bool Buildable(const std::string& entry)
{
    return text::EndsWithNoCase(entry, ".map") || text::EndsWithNoCase(entry, ".bsp");
}

buildqueue::QueueOptions WindowQueueOptions(bool stopAtLeak, bool play, bool onlyWhatChanged)
{
    buildqueue::QueueOptions options;
    options.onlyWhatChanged = onlyWhatChanged;
    options.stopAtLeak = stopAtLeak;
    options.play = play;
    options.readMaps = true;
    options.portSetting = buildqueue::QueuePortSetting();
    return options;
}

} // namespace

void frmMain::CreateBuildLoopControls()
{
    lblProfile = ui::MakeLabel(frmMaps, "lblProfile", "Pro&file:", 120, 1830);
    cmbProfile = ui::Named<QComboBox>(frmMaps, "cmbProfile");
    ui::PlaceTwips(cmbProfile, 660, 1770, 1800, 315);
    cmbProfile->setAccessibleName(QStringLiteral("Profile"));
    cmbProfile->setPlaceholderText(QStringLiteral("(no profile)"));
    cmbProfile->setToolTip(QStringLiteral("The compile profile: choosing one sets the stages, their switches, the "
                                          "pauses, Play after build and Use Logging at once.\n"
                                          "A * follows its name once they differ from it."));
    lblProfile->setBuddy(cmbProfile);
    cmdProfileMenu = ui::Named<QToolButton>(frmMaps, "cmdProfileMenu");
    ui::PlaceTwips(cmdProfileMenu, 2475, 1770, 315, 315);
    cmdProfileMenu->setArrowType(Qt::DownArrow);
    cmdProfileMenu->setAccessibleName(QStringLiteral("Profile menu"));
    cmdProfileMenu->setToolTip(QStringLiteral("Save, Save as, Delete"));
    chkStopAtLeak = ui::MakeCheck(frmMaps, "chkStopAtLeak", "Stop at a leak", 2880, 1830, 1350, 195);
    chkStopAtLeak->setToolTip(
        QStringLiteral("When the BSP stage finds a leak, the rest of the batch file is skipped: the map can't be "
                       "built until the leak is closed, and the game doesn't start.\n"
                       "This needs the batch runner's reports; without them nothing can be skipped."));
    chkOnlyWhatChanged = ui::MakeCheck(frmMaps, "chkOnlyWhatChanged", "Only what changed", 2880, 1560, 2835, 195);
    chkOnlyWhatChanged->setAccessibleName(QStringLiteral("Only what changed"));
    chkOnlyWhatChanged->setToolTip(
        QStringLiteral("Builds redo only what changed since the map's last successful build: moved items and "
                       "spawn points rewrite only the entities (BSP -onlyents; BSPC -reach, or only the bots' "
                       "areas' checksum, -fixaas, where no route changed), moved lights add "
                       "LIGHT, and an unchanged map is up to date.\nAny other change builds fully; so do \"Build "
                       "fully\" in the map list's menu and Ctrl+Shift+B."));
    chkRebuildOnSave = ui::MakeCheck(frmMaps, "chkRebuildOnSave", "Rebuild on save", 4290, 1830, 1425, 195);
    chkRebuildOnSave->setToolTip(
        QStringLiteral("Builds the selected .map again whenever it is saved, with the current choices, without a "
                       "terminal window.\nOnly a failure or a leak opens a window."));
}

void frmMain::ConnectBuildLoop()
{
    m_profiles = new ProfileBox(*this);
    m_profiles->Reload(true);
    m_game = new game::RunningGame(this);
    connect(m_game, &game::RunningGame::Status, this, &frmMain::ShowBuildOutcome);
    m_background = new BackgroundBuilds(this, *m_builds, m_madeBatchList, *m_game);
    connect(m_background, &BackgroundBuilds::Status, this, &frmMain::ShowBuildOutcome);
    connect(m_background, &BackgroundBuilds::RebuildStarted, this, [this] { m_newest = NewestBuild::Rebuild; });
    connect(m_background, &BackgroundBuilds::AllStarted, this, [this] { m_newest = NewestBuild::All; });
    // A background build's log is told as its maps start; View names it
    // while that build is the newest.
    connect(m_background, &BackgroundBuilds::LogFile, this,
            [this](const std::string& path, const std::string& name, bool buildAll) {
                if (m_newest == (buildAll ? NewestBuild::All : NewestBuild::Rebuild))
                    ShowLogFile(path, name);
            });
    m_saveWatch = new MapFileWatch(this);
    connect(m_saveWatch, &MapFileWatch::Saved, this, &frmMain::MapSaved);

    // Every choice a profile holds tells the Profile box when it changes.
    for (const Stage& stage : m_stages) {
        for (QRadioButton* opt : stage.opt)
            connect(opt, &QRadioButton::toggled, m_profiles, &ProfileBox::ChoicesChanged);
        connect(stage.pause, &QCheckBox::toggled, m_profiles, &ProfileBox::ChoicesChanged);
    }
    connect(chkPlayAfterBuild, &QCheckBox::toggled, m_profiles, &ProfileBox::ChoicesChanged);
    connect(chkUseLogging, &QCheckBox::toggled, m_profiles, &ProfileBox::ChoicesChanged);

    chkStopAtLeak->setChecked(buildqueue::StoredStopAtLeak());
    chkRebuildOnSave->setChecked(stored::CheckState(kRebuildOnSaveSetting, false));
    chkOnlyWhatChanged->setChecked(buildqueue::StoredOnlyWhatChanged());
    ConnectToggle(chkOnlyWhatChanged, buildqueue::kOnlyWhatChangedSetting);
    ConnectToggle(chkStopAtLeak, buildqueue::kStopAtLeakSetting);
    ConnectToggle(chkRebuildOnSave, kRebuildOnSaveSetting);
    connect(chkRebuildOnSave, &QCheckBox::toggled, this, &frmMain::UpdateSaveWatch);
    connect(lstMaps, &QListWidget::itemSelectionChanged, this, &frmMain::UpdateSaveWatch);

    auto* build = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    build->setObjectName(QStringLiteral("keyBuild"));
    connect(build, &QShortcut::activated, this, [this] {
        if (cmdBuild->isEnabled())
            StartBuild(false);
    });
    auto* buildAndPlay = new QShortcut(QKeySequence(Qt::Key_F5), this);
    buildAndPlay->setObjectName(QStringLiteral("keyBuildAndPlay"));
    connect(buildAndPlay, &QShortcut::activated, this, [this] {
        if (cmdBuild->isEnabled())
            StartBuild(true);
    });
    auto* buildFully = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), this);
    buildFully->setObjectName(QStringLiteral("keyBuildFully"));
    connect(buildFully, &QShortcut::activated, this, [this] {
        if (cmdBuild->isEnabled())
            StartBuild(false, true);
    });
    auto* play = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    play->setObjectName(QStringLiteral("keyPlay"));
    connect(play, &QShortcut::activated, this, [this] {
        if (cmdPlay->isEnabled())
            cmdPlay_Click();
    });
}

// Must come after ConnectBuildLoop, which makes m_profiles. The dialog's finished signal comes on
// accept and on reject, so the profile is compared either way, and the unique connection keeps a
// dialog that is returned twice from being connected twice.
void frmMain::OpenBuildOptions(const std::string& stageKey)
{
    frmBuildOptions* dialog = frmBuildOptions::Open(this, stageKey, program::AppFolder(), program::NewCommonControls());
    // What the dialog saves may make the choices differ from the profile.
    connect(dialog, &QDialog::finished, m_profiles, &ProfileBox::ChoicesChanged, Qt::UniqueConnection);
}

// Starts from the window's current choices and then replaces entry and kind, so the entry needn't
// be the selected one. "a.map" gets Full; anything else gets BspcOnly, so callers have to sort out
// other entries first, as BuildAllListedMaps does with Buildable.
build::CommandContext frmMain::ContextForEntry(const std::string& entry) const
{
    build::CommandContext context = ReadCommandContext();
    context.window.entry = entry;
    context.window.kind = text::EndsWithNoCase(entry, ".map") ? build::BuildKind::Full : build::BuildKind::BspcOnly;
    buildqueue::UseLogDefaults(context);
    return context;
}

bool frmMain::BuildAllListedMaps()
{
    std::vector<build::CommandContext> maps;
    for (int i = 0; i < lstMaps->count(); ++i) {
        const std::string entry = ToLocal(lstMaps->item(i)->text());
        if (Buildable(entry))
            maps.push_back(ContextForEntry(entry));
    }
    if (maps.empty() || IsSearching())
        return false;
    // Many maps in a row: the game would start after each one.
    return m_background->BuildAll(
        maps, WindowQueueOptions(chkStopAtLeak->isChecked(), false, chkOnlyWhatChanged->isChecked()));
}

// The enabled states are worked out once, while the entries are added, and don't follow later
// changes; a menu that is kept open or reused shows the old ones.
void frmMain::AddBuildAllEntries(QMenu* menu)
{
    QAction* all = menu->addAction(QStringLiteral("Build &all listed maps"));
    all->setObjectName(QStringLiteral("actBuildAllMaps"));
    bool any = false;
    for (int i = 0; i < lstMaps->count() && !any; ++i)
        any = Buildable(ToLocal(lstMaps->item(i)->text()));
    // Both settings must be filled in; either one empty disables the entry.
    const bool ready =
        !registry::GetSettingValue("Q3Map2", "").empty() && !registry::GetSettingValue("GameDir", "").empty();
    // BuildingAll keeps this entry from starting a second run while one is going.
    all->setEnabled(any && ready && !IsSearching() && !m_background->BuildingAll());
    connect(all, &QAction::triggered, this, &frmMain::BuildAllListedMaps);
    QAction* show = menu->addAction(QStringLiteral("Show the progress of building all maps"));
    show->setObjectName(QStringLiteral("actShowBuildAllProgress"));
    show->setEnabled(m_background->AllQueue() != nullptr);
    connect(show, &QAction::triggered, this, [this] { m_background->ShowAllWindow(); });
}

void frmMain::UpdateSaveWatch()
{
    QListWidgetItem* item = lstMaps->currentItem();
    // An item can stay current after it was deselected, so isSelected is asked too. With no
    // selected item the entry is empty, fails the ".map" test below and ends the watch.
    const std::string entry = item && item->isSelected() ? ToLocal(item->text()) : std::string();
    // Narrower than Buildable: a selected .bsp can be built, but isn't watched.
    if (!chkRebuildOnSave->isChecked() || !text::EndsWithNoCase(entry, ".map")) {
        // MapSaved takes an empty entry as "nothing watched", so a Saved signal that still arrives
        // after this starts no build.
        m_watchedEntry.clear();
        m_saveWatch->Watch(QString());
        return;
    }
    // The entry as listed is kept for ContextForEntry, while the watcher gets the full path; both
    // must be set together or a save would build another map than the one watched.
    m_watchedEntry = entry;
    m_saveWatch->Watch(FromLocal(GetFullPath()));
}

void frmMain::MapSaved()
{
    if (m_watchedEntry.empty() || !chkRebuildOnSave->isChecked())
        return;
    m_background->Rebuild(ContextForEntry(m_watchedEntry),
                          WindowQueueOptions(chkStopAtLeak->isChecked(), chkPlayAfterBuild->isChecked(),
                                             chkOnlyWhatChanged->isChecked()));
}

void frmMain::cmdPlay_Click()
{
    if (const std::optional<build::BuildError> failed = m_game->Play(ReadCommandContext()))
        ShowCommandError(QStringLiteral("cmdPlay"), failed->number, failed->description);
}

void frmMain::PlayWhenBuilt(progress::BuildSession& session, build::CommandContext& context)
{
    context.gameRemoteConsole = m_game->LaunchSettings();
    session.SetGameStartedHere(true);
    connect(&session, &progress::BuildSession::GameDue, m_game, [this, context] {
        if (const std::optional<build::BuildError> failed = m_game->Play(context))
            ShowBuildOutcome(QStringLiteral("The game did not start: ") + FromLocal(failed->description));
    });
}
