/*
 * Builds the main window and connects its controls to the settings, the map search, the builds and
 * the log listener. The constructor creates the controls and LoadWindow restores them from the
 * settings; a timer then runs FirstStartCheck, which fills the map list or asks for the folders.
 * The search runs on the window's own thread and handles events in its pauses, so other methods
 * here can run in the middle of it; they tell by IsSearching and ask through StopSearch and
 * m_restartSearch. ReadCommandContext gathers the window's state and the settings when a batch
 * file is made.
 */
#include "frmMain.h"

#include "BackgroundBuilds.h"
#include "BuildLogListener.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "ChoiceRecord.h"
#include "ChoiceStoreReport.h"
#include "CommandLine.h"
#include "Controls.h"
#include "CTooltip.h"
#include "FileStatus.h"
#include "FolderListing.h"
#include "FirstPaint.h"
#include "frmAbout.h"
#include "frmBuildOptions.h"
#include "frmBuildProgress.h"
#include "frmDirOptions.h"
#include "frmLoggingOptions.h"
#ifdef ORVANE_HAVE_PACKAGE
#include "frmPackage.h"
#endif
#include "General.h"
#include "HeaderText.h"
#include "MapEntry.h"
#include "MapSearch.h"
#include "OpenInTextEditor.h"
#include "OrvaneFolder.h"
#include "PatternMatch.h"
#include "ProfileBox.h"
#include "ProgramFolder.h"
#include "ProgramIcon.h"
#include "Registry.h"
#include "StoredChoices.h"
#include "TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <random>
#include <utility>

namespace {

using ui::FromLocal;
using ui::ToLocal;
using ui::MakeButton;
using ui::MakeCheck;
using ui::MakeFrame;
using ui::MakeLabel;

// Empty until LoadWindow sets it. File names are appended to it directly, so it must end with a
// separator.
std::string g_appFolder;
bool g_newCommonControls = false;

// Titled tooltips are part of the toolkit here, so they are always new enough.
void CheckCommonControlsVersion()
{
    g_newCommonControls = true;
}

// A folder of that name doesn't count. EntrySelected also hands this function to SelectEntry as
// its test for files.
bool RegularFileExists(const std::string& path)
{
    const platform::FileStatus status = platform::StatusOf(path);
    return status.Found() && status.kind == platform::FileKind::Regular;
}

// Fills the widget with one colour. A palette, not a style sheet: the
// first style sheet costs the start a style of its own.
void FillWith(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A white line over a grey one, like an etched separator.
void AddEtchedLine(QWidget* parent, int top, int width)
{
    // Two rows of grey pixels with a white row directly beneath them. The line keeps 60 twips from
    // either side, so a width of 1995 gives a line of 1875.
    auto* grey = new QFrame(parent);
    grey->setFrameShape(QFrame::NoFrame);
    FillWith(grey, QColor(0x80, 0x80, 0x80));
    grey->setGeometry(ui::TwipsToPixels(60), ui::TwipsToPixels(top), ui::TwipsToPixels(width - 120), 2);
    auto* white = new QFrame(parent);
    white->setFrameShape(QFrame::NoFrame);
    FillWith(white, QColor(0xff, 0xff, 0xff));
    white->setGeometry(ui::TwipsToPixels(60), ui::TwipsToPixels(top) + 2, ui::TwipsToPixels(width - 120), 1);
}

QPixmap BannerPicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(30, 40, 90));
    sky.setColorAt(1, QColor(150, 70, 30));
    p.fillRect(picture.rect(), sky);
    p.setPen(QColor(255, 220, 120));
    QFont f = ui::ProgramFont();
    f.setBold(true);
    f.setPointSizeF(11);
    p.setFont(f);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Kestrova"));
    return picture;
}

} // namespace

namespace program {

const std::string& AppFolder()
{
    return g_appFolder;
}

bool NewCommonControls()
{
    return g_newCommonControls;
}

} // namespace program

frmMain::frmMain(const std::string& appFolder, QWidget* parent)
    : QWidget(parent)
    , m_appFolderOverride(appFolder)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Orvane"));
    setFont(ui::ProgramFont());
    // Reading the icon's pictures, laying out the buttons' tooltips (they
    // show only under the pointer) and what the first-start check does (the
    // map search, its dialogs) wait until the window shows.
    ui::AfterFirstPaint(this, [this] { WindowShown(); });
    // Naming the hints one by one leaves out the maximise button, as the window has a fixed size.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui::SetClientSizeTwips(this, 6915, 5220);
    CreateControls();
    m_builds = new progress::BuildSessions(this);
    connect(m_builds, &progress::BuildSessions::LatestEnded, this, &frmMain::ShowBuildOutcome);
    m_buildLog = std::make_unique<logging::BuildLogListener>(
        [this](const std::string& status) { ShowListenerStatus(FromLocal(status)); });
    m_buildLog->OnFeedbackDropped = [this] {
        // Two kinds of loss arrive through this one callback, and LogUnwritable tells them apart.
        // The tooltip has to be set before ShowListenerStatus, which puts it on the label.
        if (m_buildLog->LogUnwritable()) {
            m_listenerTooltip = QStringLiteral("The log file can't be opened. The compiler's feedback waits for it "
                                               "while the connection lasts, but beyond 16 MiB the oldest of it, and "
                                               "what still waits when the connection ends, is dropped.");
            ShowListenerStatus(QStringLiteral("Log unwritable, data lost"));
        } else {
            m_listenerTooltip = QStringLiteral("More than 16 MiB arrived without a complete message; the oldest "
                                               "part of it was dropped.");
            ShowListenerStatus(QStringLiteral("Message cut, data lost"));
        }
    };
    // The sessions get the connection's opening, bytes and closing too. m_builds must exist before
    // these callbacks can run.
    m_buildLog->OnConnectionOpened = [this] { m_builds->StreamOpened(); };
    m_buildLog->OnConnectionData = [this](std::string_view bytes) { m_builds->StreamData(bytes); };
    m_buildLog->OnConnectionClosed = [this] { m_builds->StreamClosed(); };
    // The port is held while the build runs, not after.
    connect(m_builds, &progress::BuildSessions::ListenerBuildEnded, this, [this] {
        // Set before the listener stops, so that a status it reports while stopping already finds
        // the flag and leaves the build's outcome on show.
        m_listenerEnded = true;
        m_buildLog->StopListening();
    });
    // Runs after the controls exist and their toggles are connected, because restoring a choice
    // relies on those reactions.
    LoadWindow();
    ConnectBuildLoop();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmMain::~frmMain() = default;

void frmMain::CreateControls()
{
    Frame3 = MakeFrame(this, "Frame3", "", 60, -60, 6795, 435);
    Label1 = MakeLabel(Frame3, "Label1", "Orvane", 120, 165);
    QFont bold = ui::ProgramFont();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->adjustSize();
    Label2 = MakeLabel(Frame3, "Label2", "-", 1260, 165);
    lblHead = ui::Named<QLabel>(Frame3, "lblHead");
    ui::PlaceTwips(lblHead, 1380, 165, 5340, 195);
    lblHead->installEventFilter(this);

    frmMaps = MakeFrame(this, "frmMaps", "Maps", 60, 360, 6795, 2175);
    lstMaps = ui::Named<QListWidget>(frmMaps, "lstMaps");
    // Shorter than the frame allows, for the Profile row below it.
    ui::PlaceTwips(lstMaps, 120, 240, 5595, 1215);
    lstMaps->setSortingEnabled(false);
    // Same-height rows let the list add an entry without measuring all others.
    lstMaps->setUniformItemSizes(true);
    // With tracking on, mouse moves arrive without a pressed button, which the entry's tooltip in
    // eventFilter depends on.
    lstMaps->setMouseTracking(true);
    lstMaps->setAccessibleName(QStringLiteral("Maps"));
    // Mouse events of a list go to its viewport, not to the list itself.
    lstMaps->viewport()->installEventFilter(this);
    lstMaps->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstMaps, &QWidget::customContextMenuRequested, this, &frmMain::lstMaps_ContextMenu);
    // Why a search found nothing, in the list's own space.
    lblListHint = ui::Named<QLabel>(lstMaps, "lblListHint");
    lblListHint->setWordWrap(true);
    lblListHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblListHint->setEnabled(false);
    lblListHint->hide();
    cmdBuild = MakeButton(frmMaps, "cmdBuild", "&Build", 5820, 300, 855, 315);
    cmdOpen = MakeButton(frmMaps, "cmdOpen", "&View .Bat", 5820, 660, 855, 315);
    cmdPlay = MakeButton(frmMaps, "cmdPlay", "&Play", 5820, 1020, 855, 315);
    cmdRefresh = MakeButton(frmMaps, "cmdRefresh", "&Refresh", 5820, 1380, 855, 315);
    // These three stay off until EntrySelected has judged a selected entry.
    cmdBuild->setEnabled(false);
    cmdOpen->setEnabled(false);
    cmdPlay->setEnabled(false);
    cmbSearch = ui::Named<QComboBox>(frmMaps, "cmbSearch");
    cmbSearch->setEditable(true);
    cmbSearch->setAccessibleName(QStringLiteral("Search pattern"));
    // A typed pattern is searched for but not added to the drop-down list.
    cmbSearch->setInsertPolicy(QComboBox::NoInsert);
    // The pattern is searched for exactly as typed: an editable combo box
    // would otherwise complete "*" to "*.map" while the user types.
    cmbSearch->setCompleter(nullptr);
    cmbSearch->addItems({QStringLiteral("*.map"), QStringLiteral("*.bsp")});
    cmbSearch->setEditText(QStringLiteral("*.map"));
    ui::PlaceTwips(cmbSearch, 5820, 1740, 915, 315);
    // The combo box is its line edit's focus proxy, so typed keys reach the
    // combo box; only keys sent to the line edit itself go there first.
    cmbSearch->installEventFilter(this);
    cmbSearch->lineEdit()->installEventFilter(this);

    frmOptions = MakeFrame(this, "frmOptions", "Options", 60, 2580, 1995, 2595);
    chkPlayAfterBuild = MakeCheck(frmOptions, "chkPlayAfterBuild", "Play after build", 120, 300, 1515, 195);
    chkUseLogging = MakeCheck(frmOptions, "chkUseLogging", "Use Logging", 120, 540, 1515, 195);
    AddEtchedLine(frmOptions, 840, 1995);
    chkCleanupBat = MakeCheck(frmOptions, "chkCleanupBat", "Delete .bat's on exit", 120, 960, 1755, 195);
    chkRefreshOnStartup = MakeCheck(frmOptions, "chkRefreshOnStartup", "Refresh on startup", 120, 1200, 1815, 195);
    AddEtchedLine(frmOptions, 1500, 1995);
    cmdDirectoryOptions = MakeButton(frmOptions, "cmdDirectoryOptions", "Directory Options", 120, 1620, 1755, 255);
    Command1 = MakeButton(frmOptions, "Command1", "Game Options", 120, 1920, 1755, 255);
    cmdLoggingOptions = MakeButton(frmOptions, "cmdLoggingOptions", "Logging Options", 120, 2220, 1755, 255);

    // What differs between the four stages. modeValue is both the setting's name for the mode and
    // the key OpenBuildOptions gets.
    struct StageSpec {
        const char* frameName;
        const char* caption;
        int left;
        const char* optName;
        const char* optionsName;
        const char* pauseName;
        const char* modeValue;
        const char* pauseValue;
    };
    // The row's number is the stage's index, on which modeDefaults in LoadWindow, the modes in
    // ReadCommandContext and the aliases below rely. The frames start 1200 twips apart and are
    // 1155 wide, which leaves a gap of 45.
    const StageSpec specs[4] = {
        {"frmBSP", "BSP", 2100, "optBSP", "cmdBSP", "chkPauseAfterBSP", "BSP", "PauseAfterBSP"},
        {"Frame1", "VIS", 3300, "optVIS", "cmdVIS", "chkPauseAfterVis", "VIS", "PauseAfterVis"},
        {"Frame2", "LIGHT", 4500, "optLIGHT", "cmdLIGHT", "chkPauseAfterLight", "LIGHT", "PauseAfterLight"},
        {"Frame5", "BSPC", 5700, "optBSPC", "cmdBSPC", "chkPauseAfterBSPC", "BSPC", "PauseAfterBSPC"},
    };
    const char* modeCaptions[3] = {"None", "Normal", "Custom"};
    for (int s = 0; s < 4; ++s) {
        const StageSpec& spec = specs[s];
        Stage& stage = m_stages[static_cast<size_t>(s)];
        stage.frame = MakeFrame(this, spec.frameName, spec.caption, spec.left, 2580, 1155, 1635);
        for (int i = 0; i < 3; ++i) {
            // The three buttons of a stage form one array: "optBSP(0)" ... "optBSP(2)".
            auto* opt = new QRadioButton(QString::fromUtf8(modeCaptions[i]), stage.frame);
            opt->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(spec.optName)).arg(i));
            ui::PlaceTwips(opt, 120, 240 + 240 * i, 975, 195);
            stage.opt[static_cast<size_t>(i)] = opt;
            // The reaction follows the selection, however it is made (a click,
            // the keyboard, a screen reader's toggle action, the start-up).
            connect(opt, &QRadioButton::toggled, this, [this, s, i](bool checked) {
                // Changing the mode toggles two buttons, the old one off and the new one on. Only
                // the new one reacts, so the mode is stored once.
                if (checked)
                    ModeReaction(m_stages[static_cast<size_t>(s)], i);
            });
        }
        stage.options = MakeButton(stage.frame, spec.optionsName, "Options", 120, 1020, 915, 255);
        stage.pause = MakeCheck(stage.frame, spec.pauseName, "Pause", 120, 1350, 855, 195);
        stage.modeValue = spec.modeValue;
        stage.pauseValue = spec.pauseValue;
        ConnectToggle(stage.pause, spec.pauseValue);
        // The key is copied into the lambda, as the table of stages ends with this function.
        connect(stage.options, &QPushButton::clicked, this,
                [this, key = std::string(spec.modeValue)] { OpenBuildOptions(key); });
    }
    // Second names for the same widgets, used by code that asks for one certain stage. m_stages
    // serves the loops.
    frmBSP = m_stages[0].frame;
    Frame1 = m_stages[1].frame;
    Frame2 = m_stages[2].frame;
    Frame5 = m_stages[3].frame;
    optBSP = m_stages[0].opt;
    optVIS = m_stages[1].opt;
    optLIGHT = m_stages[2].opt;
    optBSPC = m_stages[3].opt;
    cmdBSP = m_stages[0].options;
    cmdVIS = m_stages[1].options;
    cmdLIGHT = m_stages[2].options;
    cmdBSPC = m_stages[3].options;
    chkPauseAfterBSP = m_stages[0].pause;
    chkPauseAfterVis = m_stages[1].pause;
    chkPauseAfterLight = m_stages[2].pause;
    chkPauseAfterBSPC = m_stages[3].pause;

    ConnectToggle(chkPlayAfterBuild, "PlayAfterBuild");
    ConnectToggle(chkUseLogging, "UseLogging");
    ConnectToggle(chkCleanupBat, "CleanupBat");
    ConnectToggle(chkRefreshOnStartup, "RefreshOnStartup");

    Frame4 = MakeFrame(this, "Frame4", "Logging Info", 2100, 4260, 2895, 915);
    Label4 = MakeLabel(Frame4, "Label4", "Status:", 120, 240);
    // The outcome of a build, and the log's name, can be longer than their
    // places: they are shortened there, and shown whole in their tooltips.
    lblStatus = ui::Named<ElidedLabel>(Frame4, "lblStatus");
    lblStatus->setText(QStringLiteral("Nothing"));
    ui::PlaceTwips(lblStatus, 720, 240, 1995, 195);
    lblFile = new ElidedLabel(Frame4, ElidedLabel::Cut::Middle);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    // Up to View.
    ui::MoveTwips(lblFile, 120, 540);
    // View starts at 2220; less a gap of 60 and the left margin of 120, the label gets 2040 twips.
    lblFile->resize(ui::TwipsToPixels(2220 - 60 - 120), lblFile->sizeHint().height());
    cmdView = MakeButton(Frame4, "cmdView", "View", 2220, 540, 555, 255);
    cmdView->setEnabled(false);
    // The build progress window opens from the frame's context menu (also
    // reached with the menu key from View), so the frame keeps its layout.
    Frame4->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Frame4, &QWidget::customContextMenuRequested, this, &frmMain::Frame4_ContextMenu);

    Label3 = ui::Named<QLabel>(this, "Label3");
    ui::PlaceTwips(Label3, 5505, 4305, 1350, 510);
    FillWith(Label3, QColor(0x00, 0x00, 0xff));
    Image1 = ui::Named<QLabel>(this, "Image1");
    ui::PlaceTwips(Image1, 5520, 4320, 1320, 480);
    // The picture is painted in the label's size, so the label has to be placed first.
    Image1->setPixmap(BannerPicture(Image1->size()));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setAccessibleName(QStringLiteral("Web site"));
    Image1->installEventFilter(this);

    cmdAbout = MakeButton(this, "cmdAbout", "&About", 5100, 4920, 855, 255);
    cmdExit = MakeButton(this, "cmdExit", "E&xit", 6000, 4920, 855, 255);

    tmrStartCheck = ui::Named<QTimer>(nullptr, "tmrStartCheck");
    tmrStartCheck->setParent(this);
    // Ticks on until FirstStartCheck stops it, which lets that method wait for the window to show
    // without blocking it.
    tmrStartCheck->setInterval(1);
    tmrWantToClose = ui::Named<QTimer>(nullptr, "tmrWantToClose");
    tmrWantToClose->setParent(this);
    // Started by closeEvent to ask again and again whether a running search has ended.
    tmrWantToClose->setInterval(100);

    connect(tmrStartCheck, &QTimer::timeout, this, &frmMain::FirstStartCheck);
    connect(tmrWantToClose, &QTimer::timeout, this, &frmMain::WantToCloseTick);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdRefresh, &QPushButton::clicked, this, [this] {
        // The button has two jobs. During a search it only stops it, whereas PopulateList would
        // start it afresh.
        if (IsSearching())
            StopSearch = true;
        else
            PopulateList();
    });
    // Picking a pattern from the list searches at once; a typed one waits for Enter, which
    // eventFilter catches.
    connect(cmbSearch, &QComboBox::activated, this, [this] { PopulateList(); });
    connect(lstMaps, &QListWidget::itemSelectionChanged, this, &frmMain::EntrySelected);
    // A click on the entry that is already selected changes no selection, yet it should judge the
    // entry again, as its files may have changed. A click on another entry runs EntrySelected
    // twice with the same result.
    connect(lstMaps, &QListWidget::itemClicked, this, &frmMain::EntrySelected);
    connect(cmdDirectoryOptions, &QPushButton::clicked, this, &frmMain::DirectoryOptionsAction);
    connect(cmdLoggingOptions, &QPushButton::clicked, this, &frmMain::LoggingOptionsAction);
    connect(Command1, &QPushButton::clicked, this, [this] { OpenBuildOptions("GAME"); });
    connect(cmdBuild, &QPushButton::clicked, this, &frmMain::cmdBuild_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &frmMain::cmdOpen_Click);
    connect(cmdView, &QPushButton::clicked, this, &frmMain::cmdView_Click);
    connect(cmdPlay, &QPushButton::clicked, this, &frmMain::cmdPlay_Click);
    connect(cmdAbout, &QPushButton::clicked, this, [this] {
        frmAbout about(this, QString::fromStdString(g_appFolder));
        about.exec();
    });
    CreateBuildLoopControls();
}

// The signal comes only when the state changes, so setting a box to the state it has stores
// nothing.
void frmMain::ConnectToggle(QCheckBox* box, const char* valueName)
{
    const std::string name = valueName;
    connect(box, &QCheckBox::toggled, this, [this, name](bool checked) { StoreChoice(name, checked ? "1" : "0"); });
}

void frmMain::StoreChoice(const std::string& name, const std::string& value)
{
    const registry::StoreResult stored = registry::SaveSettingValue(name, value);
    // While LoadWindow restores the controls, their reactions store the same choices again; a
    // failure then would bring up a message for each of them.
    if (!m_restoring) {
        ui::ReportChoiceNotStored(
            this, stored, QStringLiteral("Your choice applies until Orvane ends, but it could not be stored."));
    }
}

void frmMain::LoadWindow()
{
    m_restoring = true;
    // 1. The titled tooltips of four buttons come once the window shows.
    // 2. Stage modes, each selection running the mode reaction.
    const int modeDefaults[4] = {1, 1, 1, 0};
    for (size_t s = 0; s < m_stages.size(); ++s) {
        Stage& stage = m_stages[s];
        int mode = stored::StageMode(stage.modeValue, modeDefaults[s]);
        // The mode is used as an index, so it must be 0, 1 or 2.
        QRadioButton* selected = stage.opt[static_cast<size_t>(mode)];
        // A button that is already checked sends no signal, so the reaction is called by hand;
        // without it the stage's Options button would keep the wrong state.
        if (selected->isChecked())
            ModeReaction(stage, mode);
        else
            selected->setChecked(true); // runs the reaction
    }
    // 3. Check boxes; a change of state stores the value again.
    for (Stage& stage : m_stages)
        stage.pause->setChecked(stored::CheckState(stage.pauseValue, true));
    chkPlayAfterBuild->setChecked(stored::CheckState("PlayAfterBuild", false));
    chkCleanupBat->setChecked(stored::CheckState("CleanupBat", false));
    chkRefreshOnStartup->setChecked(stored::CheckState("RefreshOnStartup", true));
    // 4. Logging.
    ApplyLoggingRule();
    // ApplyLoggingRule must run first, as it decides whether the box is enabled. When it isn't,
    // the box simply stays unchecked; that sends no signal, so the stored choice survives for
    // later.
    chkUseLogging->setChecked(stored::Boolean("UseLogging", false) && chkUseLogging->isEnabled());
    m_restoring = false;
    // 5. BSPC.
    ApplyBspcRule();
    // 6. No batch file written yet.
    m_madeBatchList.Clear();
    // 7.-8. Program-wide values.
    CheckCommonControlsVersion();
    // An installed copy can't write beside its executable: it keeps its
    // files in the user's folder instead.
    if (m_appFolderOverride.empty()) {
        // The folder has to be known before SetHeaderText looks for its file there. A problem is
        // kept for FirstStartCheck to show, since the window isn't on screen yet.
        const platform::ProgramFolder chosen = program::ChooseOrvaneFolder();
        g_appFolder = chosen.folder;
        m_appFolderProblem = chosen.problem;
    } else {
        g_appFolder = WithTrailingSeparator(m_appFolderOverride, platform::kFolderSeparator);
    }
    // 9. Header.
    SetHeaderText();
    // FirstStartCheck measures its longest wait for the window from here.
    m_startCheckFrom = std::chrono::steady_clock::now();
    tmrStartCheck->start();
}

void frmMain::WindowShown()
{
    // Reached after the first paint and also from FirstStartCheck when that paint is long in
    // coming. The exchange lets the first call through and makes later ones do nothing, so the
    // tooltips are attached once.
    if (std::exchange(m_painted, true))
        return;
    ui::SetProgramIcon(this, QStringLiteral("orvane"));
    AttachTooltips();
}

void frmMain::AttachTooltips()
{
    ui::AddTooltip(m_tooltips[0], cmdBuild,
                   QStringLiteral("Creates the batch file and builds the .map to a .bsp\r\n"
                                  "Ctrl+B builds; F5 builds and then plays; Ctrl+Shift+B builds fully"),
                   QStringLiteral("Build"), true);
    ui::AddTooltip(m_tooltips[1], cmdPlay,
                   ui::ShownFileNames(QStringLiteral("Starts Quake3.exe using the specified map\r\n(Also uses the Quake3 "
                                                     "Options)\r\nCtrl+Shift+P")),
                   QStringLiteral("Play"), true);
    ui::AddTooltip(m_tooltips[2], cmdOpen,
                   QStringLiteral("Creates the .bat (batch file) and opens in notepad for you to view"),
                   QStringLiteral("View"), false);
    ui::AddTooltip(m_tooltips[3], cmdRefresh,
                   QStringLiteral("Refreshs the list of maps or other file type in the list to the left\r\n"
                                  "(Also can be stopped while the text \"Stop\" is shown)"),
                   QStringLiteral("Refresh"), false);
}

// Index 2 is Custom, the one mode that uses the stage's options dialog. The index itself is
// stored, as "0", "1" or "2".
void frmMain::ModeReaction(Stage& stage, int index)
{
    stage.options->setEnabled(index == 2);
    StoreChoice(stage.modeValue, std::to_string(index));
}

// Changes whether the box can be used, not whether it is checked. It has to run again after the
// Logging Options dialog, which may change the setting.
void frmMain::ApplyLoggingRule()
{
    bool enabled = stored::Boolean("SetLog", false);
    chkUseLogging->setEnabled(enabled);
    chkUseLogging->setToolTip(enabled ? QString() : QStringLiteral("You must set the Logging Options before using this"));
}

// BSPC needs its program to be set. The last line repeats the rule of ModeReaction, so the Options
// button doesn't come back for None or Normal; the modes must therefore be set before this runs.
// ReadCommandContext later reads the frame's enabled state as the stage's availability.
void frmMain::ApplyBspcRule()
{
    bool enabled = !registry::GetSettingValue("BSPCExe", "").empty();
    Frame5->setEnabled(enabled);
    for (QRadioButton* opt : optBSPC)
        opt->setEnabled(enabled);
    cmdBSPC->setEnabled(enabled && optBSPC[2]->isChecked());
}

std::string frmMain::SloganFile() const
{
    return g_appFolder + "suparsecrat.bdf";
}

void frmMain::SetHeaderText()
{
    // HeaderText is told three cases apart: no value when there is no file, an empty list when the
    // file can't be read, and otherwise its lines.
    std::optional<std::vector<std::string>> lines;
    if (RegularFileExists(SloganFile())) {
        platform::TextLines read = platform::ReadTextLines(SloganFile());
        lines = read.ok ? read.lines : std::vector<std::string>();
    }
    lblHead->setText(FromLocal(HeaderText(lines)));
}

void frmMain::ShowRandomSlogan()
{
    if (!RegularFileExists(SloganFile()))
        return;
    platform::TextLines read = platform::ReadTextLines(SloganFile());
    if (!read.ok)
        return;
    std::mt19937_64 generator(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // At least 0 and below 1; PickSlogan turns it into a choice among the kept slogans.
    double r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    // When there is nothing to pick, the header keeps its text.
    if (auto slogan = PickSlogan(KeptSlogans(read.lines), r))
        lblHead->setText(FromLocal(*slogan));
}

void frmMain::FirstStartCheck()
{
    // Not before the window shows, unless it takes long to (a window started
    // minimised is not painted until it is restored).
    if (isVisible() && !m_painted) {
        // Too early: the timer ticks again a millisecond later.
        if (std::chrono::steady_clock::now() - m_startCheckFrom < kStartCheckWait)
            return;
        // The wait is over without a paint, so the work put off until then is done now.
        WindowShown();
    }
    // Stopped before the dialogs and the search below, because they handle events, and another
    // tick would start this check a second time inside itself.
    tmrStartCheck->stop();
    m_profiles->TellProblems();
    if (!m_appFolderProblem.empty()) {
        QMessageBox::warning(this, QStringLiteral("Orvane's folder"),
                             QString::fromStdString(m_appFolderProblem) +
                                 QStringLiteral("\r\nBatch files and saved options can't be written until it can."));
    }
    // Without a game folder there is nothing to search, so the first start opens the Directory
    // Options; that action fills the list itself once a folder is set.
    if (!registry::GetSettingValue("GameDir", "").empty()) {
        if (chkRefreshOnStartup->isChecked())
            PopulateList();
    } else {
        DirectoryOptionsAction();
    }
    // A map named on the command line, once the list is filled.
    if (!m_mapToSelectOnStart.empty()) {
        // Emptied while being handed over, so the request is carried out once.
        const std::string problem = SelectMapFile(std::exchange(m_mapToSelectOnStart, {}));
        if (!problem.empty())
            QMessageBox::warning(this, QStringLiteral("Orvane"), FromLocal(problem));
    }
}

void frmMain::DirectoryOptionsAction()
{
    // Comparing the setting before and after shows whether the dialog changed it, however it was
    // closed.
    const std::string before = registry::GetSettingValue("GameDir", "");
    {
        // The inner block destroys the dialog before the search below starts to handle events.
        frmDirOptions dialog(this);
        dialog.exec();
    }
    if (registry::GetSettingValue("GameDir", "") != before)
        PopulateList();
    // Runs even when the game folder is the same, as the BSPC program may have been set or
    // cleared.
    ApplyBspcRule();
}

void frmMain::LoggingOptionsAction()
{
    {
        frmLoggingOptions dialog(this, g_appFolder);
        dialog.exec();
    }
    // The rule comes first: ChoicesChanged compares the choices including whether the logging box
    // is enabled.
    ApplyLoggingRule();
    m_profiles->ChoicesChanged();
}

// The button's caption is the state itself. RunSearch sets it at its start and its end, so this
// text and the one set there must stay the same, ampersand included.
bool frmMain::IsSearching() const
{
    return cmdRefresh->text() == QLatin1String("&Stop");
}

// Normally returns when the list is filled. When called from inside a running search it only
// leaves a request, so a caller that needs the entries must ask IsSearching afterwards, as
// SelectMapFile does.
void frmMain::PopulateList()
{
    std::string gameDir = registry::GetSettingValue("GameDir", "");
    if (gameDir.empty())
        return;
    if (IsSearching()) {
        // The running search is further down this call stack; let it unwind
        // and start afresh, so two searches never add entries together.
        m_restartSearch = true;
        StopSearch = true;
        return;
    }
    RunSearch(gameDir);
}

void frmMain::RunSearch(std::string folder)
{
    // The window handles its events when a search begins and then every few
    // milliseconds: handling them after every entry would cost far more than
    // listing the entry. Found entries are added in one go before each such
    // pause, so the list lays itself out once per batch rather than per entry.
    // The pattern box can change only while events are handled, so reading
    // it after each pause sees every edit.
    using Clock = std::chrono::steady_clock;
    constexpr auto kYieldInterval = std::chrono::milliseconds(10);
    Clock::time_point lastYield{};
    QStringList pending;
    std::string pattern;
    auto flush = [this, &pending] {
        if (!pending.isEmpty()) {
            lstMaps->addItems(pending);
            pending.clear();
        }
    };

    MapSearchHooks hooks;
    hooks.stopRequested = [this] { return StopSearch; };
    // The clock is read every few entries only: reading it costs about as
    // much as listing one.
    constexpr unsigned kEntriesPerClockRead = 32;
    unsigned sinceClockRead = 0;
    hooks.yield = [&] {
        // The first call of a search goes through, as lastYield is still zero. After a pause, 31
        // calls return here and the 32nd reads the clock.
        if (lastYield != Clock::time_point{} && ++sinceClockRead < kEntriesPerClockRead)
            return;
        sinceClockRead = 0;
        if (Clock::now() - lastYield < kYieldInterval)
            return;
        // Added before the events are handled, so the repaint among them shows what was found so
        // far.
        flush();
        QCoreApplication::processEvents();
        pattern = ToLocal(cmbSearch->currentText());
        // Read after the events are handled, so time spent on them doesn't count towards the next
        // 10 milliseconds.
        lastYield = Clock::now();
    };
    // Gives a reference to the local text, so the search sees the new pattern after each pause.
    hooks.pattern = [&pattern]() -> const std::string& { return pattern; };
    hooks.addEntry = [&pending](const std::string& entry) { pending << FromLocal(entry); };

    // From here on IsSearching is true, and a PopulateList called while events are handled asks
    // for a restart instead of searching inside this search.
    cmdRefresh->setText(QStringLiteral("&Stop"));
    do {
        // Cleared before the search begins, so a request made while it runs is still seen at the
        // end of the loop.
        m_restartSearch = false;
        const std::string root = WithTrailingSeparator(folder, platform::kFolderSeparator);
        pending.clear();
        lstMaps->clear();
        lblListHint->hide();
        // The user can't pick an entry while the list is being filled, and the three buttons stay
        // off with it.
        lstMaps->setEnabled(false);
        StopSearch = false;
        cmdOpen->setEnabled(false);
        cmdBuild->setEnabled(false);
        cmdPlay->setEnabled(false);
        pattern = ToLocal(cmbSearch->currentText());
        // Back to zero, so each round handles events at its first pause, whatever the clock says.
        lastYield = Clock::time_point{};
        SearchMapFolders(root, root, 0, hooks);
        // Adds what was found after the last pause.
        flush();
        // The game folder may be what changed, so it is read again. closeEvent clears the request,
        // and so closing the window wins over a restart.
        if (m_restartSearch)
            folder = registry::GetSettingValue("GameDir", "");
    } while (m_restartSearch && !folder.empty());
    cmdRefresh->setText(QStringLiteral("&Refresh"));
    lstMaps->setEnabled(true);
    // A search that was stopped says nothing about what the folder holds, so the hint is left out
    // then.
    if (lstMaps->count() == 0 && !StopSearch && !folder.empty()) {
        const QString hint = FromLocal(EmptyMapListHint(folder));
        lblListHint->setText(hint);
        lblListHint->setToolTip(hint);
        lblListHint->setAccessibleName(hint);
        lblListHint->setGeometry(lstMaps->viewport()->geometry().adjusted(4, 2, -4, -2));
        lblListHint->show();
    }
    // Left by SelectMapFile for a search to finish. It is carried out only now, with the list
    // complete and enabled again.
    if (!m_entryToSelect.empty())
        SelectEntryText(std::exchange(m_entryToSelect, std::string()));
}

bool frmMain::SelectEntryText(const std::string& entry)
{
    const QList<QListWidgetItem*> found = lstMaps->findItems(FromLocal(entry), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    lstMaps->setCurrentItem(found.front());
    lstMaps->scrollToItem(found.front());
    // Called directly, because making an already selected entry current sends no signal, and the
    // buttons, which a search switches off, must be set again.
    EntrySelected();
    return true;
}

// Returns an empty text on success and otherwise what to tell the user. Success also covers the
// case where the entry will only be selected once a running search has ended.
std::string frmMain::SelectMapFile(const std::string& path)
{
    std::error_code ec;
    // Made absolute and freed of "." and ".." parts, so "maps/../maps/a.map" is compared with the
    // game folder as ".../maps/a.map".
    const std::string file = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec || !std::filesystem::is_regular_file(file, ec))
        return "There is no map file " + path;
    const std::string gameDir = registry::GetSettingValue("GameDir", "");
    if (gameDir.empty())
        return "Set the game folder in Directory Options before choosing a map";
    const std::optional<std::string> entry = cli::MapEntryForFile(gameDir, file);
    if (!entry)
        return file + " is not in the maps folder of a mod folder of the game folder " + gameDir;
    if (SelectEntryText(*entry))
        return {};
    // Not listed yet: search again, with a pattern that lists this kind of
    // file when the current one doesn't.
    const std::string name = std::filesystem::path(file).filename().string();
    if (!MatchesPattern(name, ToLocal(cmbSearch->currentText()))) {
        const size_t dot = name.rfind('.');
        // The new pattern keeps the ending: "a.bsp" under "*.map" gives "*.bsp". A name without a
        // dot becomes the pattern itself.
        cmbSearch->setEditText(FromLocal(dot == std::string::npos ? name : "*" + name.substr(dot)));
    }
    // Set before the search, whose end picks it up; set afterwards, it would come too late for a
    // search that is already running.
    m_entryToSelect = *entry;
    PopulateList();
    if (IsSearching())
        return {}; // selected when the search that runs now ends
    // The search has ended. RunSearch doesn't tell whether it found the entry, so the selection is
    // made once more for its result.
    m_entryToSelect.clear();
    if (!SelectEntryText(*entry))
        return "The map list doesn't show " + *entry;
    return {};
}

QByteArray frmMain::StartRequest(const std::string& map)
{
    if (map.empty())
        return "show";
    // The path is made absolute here, against this process's working folder, as the one that takes
    // the request may have another. The text up to the path must match what TakeStartRequest looks
    // for.
    return "map " + QFileInfo(FromLocal(map)).absoluteFilePath().toLocal8Bit();
}

void frmMain::TakeStartRequest(const QByteArray& request)
{
    // A minimised window has to be restored first; raising alone would not bring it back.
    showNormal();
    raise();
    activateWindow();
    if (!request.startsWith("map "))
        return;
    // Skips the four characters of "map " and takes the rest as the path.
    const std::string problem = SelectMapFile(request.mid(4).toStdString());
    if (!problem.empty())
        QMessageBox::warning(this, QStringLiteral("Orvane"), FromLocal(problem));
}

// Only remembers the path. FirstStartCheck reads it, so this has to be called before that check
// runs.
void frmMain::SelectMapOnStart(const std::string& path)
{
    m_mapToSelectOnStart = path;
}

build::Result<std::string> frmMain::WriteBatchFor(const std::string& path)
{
    // Keeps the first-start check, with its dialogs and its own search, from running beside this
    // request.
    tmrStartCheck->stop();
    const std::string problem = SelectMapFile(path);
    if (!problem.empty())
        return build::BuildError{EINVAL, problem};
    build::ViewBatResult result = build::RunViewBat(ReadCommandContext(), m_madeBatchList);
    // Taken over before the errors are looked at, so the port counts even when the batch file
    // fails.
    LogPort = result.logPort;
    if (result.makeBatchError)
        return *result.makeBatchError;
    if (result.error)
        return *result.error;
    return result.batchPath;
}

// With no current entry an empty one is passed on to the free function of the same name.
std::string frmMain::GetFullPath() const
{
    QListWidgetItem* item = lstMaps->currentItem();
    std::string entry = item ? ToLocal(item->text()) : std::string();
    return ::GetFullPath(entry, registry::GetSettingValue("GameDir", ""), platform::kFolderSeparator);
}

void frmMain::EntrySelected()
{
    QListWidgetItem* item = lstMaps->currentItem();
    // An entry can be current without being selected; the buttons then keep their state.
    if (!item || !item->isSelected())
        return;
    // SelectEntry decides from these values alone and reaches the disk through the function passed
    // in.
    SelectionInput input;
    input.entry = ToLocal(item->text());
    input.q3map2 = registry::GetSettingValue("Q3Map2", "");
    input.gameDir = registry::GetSettingValue("GameDir", "");
    input.separator = platform::kFolderSeparator;
    input.fileExists = RegularFileExists;
    SelectionResult r = SelectEntry(input);
    cmdBuild->setEnabled(r.build);
    cmdOpen->setEnabled(r.open);
    cmdPlay->setEnabled(r.play);
    // The caption is more than a label: ReadCommandContext derives the kind of build from it. An
    // empty one leaves the caption as it was.
    if (!r.buildCaption.empty())
        cmdBuild->setText(FromLocal(r.buildCaption));
}

void frmMain::UpdateListTooltip(const QPoint& pos)
{
    QListWidgetItem* item = lstMaps->itemAt(pos);
    lstMaps->setToolTip(item ? item->text() : QString());
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == cmbSearch || watched == cmbSearch->lineEdit()) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Handles the key before the combo box sees it. Unless a search is already running,
            // this returns only when the new one has ended.
            PopulateList();
            return true; // swallowed
        }
    } else if (watched == lstMaps->viewport() && event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // No tooltip update while a button is held, as during a drag.
        if (mouse->buttons() == Qt::NoButton)
            UpdateListTooltip(mouse->position().toPoint());
    } else if (watched == lblHead && event->type() == QEvent::MouseButtonRelease) {
        ShowRandomSlogan();
    } else if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Letting the button go outside the picture is not a click on it.
        if (mouse->button() == Qt::LeftButton && Image1->rect().contains(mouse->position().toPoint()))
            ui::OpenWebSite(FromLocal(registry::GetSettingValue("WebSite", "")));
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The search is further down this call stack and still uses the window. The close is refused
    // for now, the search is told to end without a restart, and the timer takes up the closing
    // afterwards.
    if (IsSearching()) {
        StopSearch = true;
        m_restartSearch = false;
        tmrWantToClose->start();
        event->ignore();
        return;
    }
    tmrWantToClose->stop();
    if (chkCleanupBat->isChecked()) {
        // A file already gone or locked is passed over: the program is ending
        // and the others are still deleted.
        for (const std::string& path : m_madeBatchList.Paths()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
    // The other windows are closed too, so none of them keeps the program open once this one is
    // gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    event->accept();
}

void frmMain::WantToCloseTick()
{
    // The timer also fires in the search's own pauses, when the search has been asked to stop but
    // hasn't returned yet. It then simply waits for the next tick.
    if (IsSearching())
        return;
    tmrWantToClose->stop();
    ui::UnloadAllForms();
}

// Takes a snapshot of the selection, the controls and the stored settings, so a batch file is made
// from the values at this moment.
build::CommandContext frmMain::ReadCommandContext() const
{
    build::CommandContext context;
    context.appFolder = g_appFolder;
    context.separator = platform::kFolderSeparator;
    build::WindowState& window = context.window;
    QListWidgetItem* item = lstMaps->currentItem();
    window.entry = item ? ToLocal(item->text()) : std::string();
    for (size_t s = 0; s < m_stages.size(); ++s) {
        const Stage& stage = m_stages[s];
        window.modes[s] = stage.opt[2]->isChecked()   ? build::StageMode::Custom
                          : stage.opt[1]->isChecked() ? build::StageMode::Normal
                                                      : build::StageMode::None;
        window.pauseAfter[s] = stage.pause->isChecked();
    }
    window.bspcAvailable = Frame5->isEnabled();
    // Goes by the caption EntrySelected gave the button, so it fits the entry that was judged
    // last.
    window.kind = build::BuildKindFromCaption(ToLocal(cmdBuild->text()));
    window.playAfterBuild = chkPlayAfterBuild->isChecked();
    window.useLogging = chkUseLogging->isChecked();
    context.settings = build::ReadBuildSettings();
    return context;
}

void frmMain::ShowCommandError(const QString& name, int number, const std::string& description)
{
    // The description goes in last: a "%1" inside it would otherwise be taken for a place to fill.
    ui::ShowErrorBox(this, name + QStringLiteral(" error"),
                     QStringLiteral("Error in %1:\r\n#%2: %3").arg(name).arg(number).arg(FromLocal(description)),
                     QStringLiteral("CommandErrorBox"));
}

void frmMain::ShowListenerStatus(const QString& text)
{
    m_listenerStatus = text;
    // The listener's text and the build's outcome share one label. With an outcome on show,
    // "Closed, listening on ..." goes into the tooltip only, while the text of a new connection
    // replaces the outcome. The test depends on the listener's exact wording.
    if (!m_outcomeShown.isEmpty() && (m_listenerEnded || text.startsWith(QLatin1String("Closed, listening on ")))) {
        // The listener's build has ended, or no new connection came since
        // the outcome showed: this is the end of what the build had
        // connected, or of its listening, and the outcome says more.
        ShowBuildOutcome(m_outcomeShown);
        return;
    }
    // Forgotten here, so later texts of the listener show directly until the next outcome.
    m_outcomeShown.clear();
    lblStatus->setText(text);
    lblStatus->setToolTip(m_listenerTooltip);
}

void frmMain::ShowBuildOutcome(const QString& outcome)
{
    // Until the listener's next text, which then shows again; meanwhile its
    // last one, and what it said of dropped feedback, are in the tooltip.
    m_outcomeShown = outcome;
    lblStatus->setText(outcome);
    QString tip = outcome;
    // The tooltip holds the outcome, then the listener's status and its note on dropped feedback,
    // each on a line of its own; empty ones are left out.
    for (const QString& more : {m_listenerStatus, m_listenerTooltip}) {
        if (!more.isEmpty())
            tip += QStringLiteral("\n") + more;
    }
    lblStatus->setToolTip(tip);
}

void frmMain::ShowLogFile(const std::string& path, const std::string& name)
{
    // The full path, which cmdView_Click opens; the label shows just the name.
    m_logFileTag = path;
    lblFile->setText(FromLocal(name));
    lblFile->setToolTip(FromLocal(path));
    // A log that could not be made (its folder is gone) is nothing to view.
    cmdView->setEnabled(QFileInfo::exists(FromLocal(path)));
}

// m_newest says which of the three places holds the build to show. The result is false when there
// is none or no window comes back.
bool frmMain::ShowNewestProgress()
{
    switch (m_newest) {
    case NewestBuild::Window:
        return m_builds->ShowWindow() != nullptr;
    case NewestBuild::Rebuild:
        return m_background->ShowRebuildWindow() != nullptr;
    case NewestBuild::All:
        return m_background->ShowAllWindow() != nullptr;
    case NewestBuild::None:
        break;
    }
    return false;
}

void frmMain::Frame4_ContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuLoggingInfo"));
    // popup returns at once, so the menu can't live on the stack; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* show = menu->addAction(QStringLiteral("Show build &progress"));
    show->setObjectName(QStringLiteral("actShowBuildProgress"));
    // The same three cases as in ShowNewestProgress, so the entry is offered only when there is
    // something to show. A new kind of build has to be added in both.
    show->setEnabled((m_newest == NewestBuild::Window && m_builds->Latest()) ||
                     (m_newest == NewestBuild::Rebuild && m_background->RebuildQueue()) ||
                     (m_newest == NewestBuild::All && m_background->AllQueue()));
    connect(show, &QAction::triggered, this, &frmMain::ShowNewestProgress);
    menu->popup(Frame4->mapToGlobal(pos));
}

void frmMain::lstMaps_ContextMenu(const QPoint& pos)
{
    QListWidgetItem* item = lstMaps->itemAt(pos);
    // The position may lie on no entry, as below the last one; the menu then applies to the
    // current entry.
    if (!item)
        item = lstMaps->currentItem();
    // The entry under the pointer becomes the current one first, because GetFullPath and the build
    // read the current entry. EntrySelected then sets the Build button, whose state is used below.
    if (item && item != lstMaps->currentItem()) {
        lstMaps->setCurrentItem(item);
        EntrySelected();
    }
    // The actions that need the path hold their own copy, so they stay with this entry even if the
    // selection changes before one is chosen.
    const std::string path = item ? GetFullPath() : std::string();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuMaps"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* show = menu->addAction(QStringLiteral("Show &map"));
    show->setObjectName(QStringLiteral("actShowMap"));
    // The ending is compared without regard to case, so "A.MAP" counts as a map too.
    show->setEnabled(!path.empty() && QFileInfo(FromLocal(path)).suffix().compare(QLatin1String("map"), Qt::CaseInsensitive) == 0);
    connect(show, &QAction::triggered, this, [this, path] { m_builds->ShowMapFor(path); });
    QAction* fully = menu->addAction(QStringLiteral("Build &fully"));
    fully->setObjectName(QStringLiteral("actBuildFully"));
    fully->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    // Follows the Build button, so the menu doesn't offer a build that the button refuses.
    fully->setEnabled(!path.empty() && cmdBuild->isEnabled());
    connect(fully, &QAction::triggered, this, [this] { StartBuild(false, true); });
#ifdef ORVANE_HAVE_PACKAGE
    QAction* release = menu->addAction(QStringLiteral("Package for &release..."));
    release->setObjectName(QStringLiteral("actPackage"));
    release->setEnabled(!path.empty());
    connect(release, &QAction::triggered, this, [this, path] { frmPackage::Open(path, this); });
#endif
    menu->addSeparator();
    AddBuildAllEntries(menu);
    menu->popup(lstMaps->viewport()->mapToGlobal(pos));
}

void frmMain::cmdBuild_Click()
{
    StartBuild(false);
}

void frmMain::cmdOpen_Click()
{
    build::ViewBatResult result = build::RunViewBat(ReadCommandContext(), m_madeBatchList);
    // Kept even when one of the errors below ends the action.
    LogPort = result.logPort;
    // The two failures are told apart by the step they came from, and the editor opens only when
    // neither occurred.
    if (result.makeBatchError) {
        ShowCommandError(QStringLiteral("MakeBatch"), result.makeBatchError->number, result.makeBatchError->description);
        return;
    }
    if (result.error) {
        ShowCommandError(QStringLiteral("cmdOpen"), result.error->number, result.error->description);
        return;
    }
    platform::StartResult started = viewer::OpenInTextEditor(FromLocal(result.batchPath), this);
    if (!started.ok)
        ShowCommandError(QStringLiteral("cmdOpen"), started.errorNumber, started.errorText);
}

void frmMain::cmdView_Click()
{
    // Opens the path ShowLogFile kept. The file may have gone since the button was enabled, so a
    // failed start is reported.
    platform::StartResult started = viewer::OpenInTextEditor(FromLocal(m_logFileTag), this);
    if (!started.ok)
        ShowCommandError(QStringLiteral("cmdView"), started.errorNumber, started.errorText);
}
