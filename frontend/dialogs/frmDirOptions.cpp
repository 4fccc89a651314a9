#include "frmDirOptions.h"

#include "ChoiceStoreReport.h"
#include "Controls.h"
#include "GameFolders.h"
#include "General.h"
#include "Q3Map2Games.h"
#include "Registry.h"
#include "TextFile.h"
#include "mdlFolder.h"
#include "modOpenFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Settings are kept in the system's code page (UTF-8 on Linux).
QString FromSetting(const char* name, const char* fallback = "")
{
    return ui::FromLocal(registry::GetSettingValue(name, fallback));
}

QString FolderOf(const QString& executable)
{
    return ui::FromLocal(dialogs::FolderOfPath(ui::ToLocal(QDir::toNativeSeparators(executable)),
                                               QDir::separator().toLatin1()));
}

// A description and a pattern, each ended by a NUL character. Linux
// executables carry no ".exe", so there the pattern matches every file while
// the description stays as the user knows it.
QString ExecutableFilter(const QString& description)
{
#ifdef _WIN32
    const QString pattern = QStringLiteral("*.exe");
#else
    const QString pattern = QStringLiteral("*");
#endif
    return description + QChar(u'\0') + pattern + QChar(u'\0');
}

// The program's folder without its last separator ("/" and a drive's root
// "C:\" stay as they are).
QString ProgramFolder()
{
    QString folder = QString::fromStdString(platform::ExecutableFolder());
    if (folder.size() > 1 && folder.endsWith(QDir::separator()) && !folder.endsWith(QStringLiteral(":\\")))
        folder.chop(1);
    return folder;
}

// What the user typed or chose, with the system's own separators (on
// Windows "C:/q3/quake3.exe" is stored as C:\q3\quake3.exe), in the system's
// code page as the settings keep it.
std::string TypedPath(const QLineEdit* box)
{
    return ui::ToLocal(QDir::toNativeSeparators(box->text()));
}

} // namespace

frmDirOptions::frmDirOptions(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The labels under a text box start right at its bottom edge; their
    // text keeps a little distance from it.
    constexpr int kGapBelowField = 2;

    setObjectName(QStringLiteral("frmDirOptions"));
    setWindowTitle(QStringLiteral("Directory Options"));
    setFont(ui::ProgramFont());
    ui::SetClientSizeTwips(this, 4020, 4395);

    Frame1 = ui::Named<QGroupBox>(this, "Frame1");
    ui::PlaceTwips(Frame1, 60, 0, 3915, 4020);

    // Each row: its caption, and below it a box and (for a path) its
    // browse button, or an editable list that takes any name.
    auto caption = [&](const char* name, const QString& text, int top, bool first = false) {
        auto* label = ui::Named<QLabel>(Frame1, name);
        label->setText(text);
        if (!first)
            label->setContentsMargins(0, kGapBelowField, 0, 0);
        ui::MoveTwips(label, 120, top);
        return label;
    };
    auto pathRow = [&](QLineEdit*& box, const char* boxName, QPushButton*& browse, const char* browseName, int top) {
        box = ui::Named<QLineEdit>(Frame1, boxName);
        ui::PlaceTwips(box, 120, top + 240, 3375, 285);
        browse = ui::Named<QPushButton>(Frame1, browseName);
        browse->setText(QStringLiteral(".."));
        ui::PlaceTwips(browse, 3540, top + 240, 255, 255);
    };
    auto listRow = [&](const char* listName, const char* boxName, int top) {
        auto* list = ui::Named<QComboBox>(Frame1, listName);
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        list->lineEdit()->setObjectName(QString::fromLatin1(boxName));
        ui::PlaceTwips(list, 120, top + 240, 2295, 285);
        return list;
    };

    Label1 = caption("Label1", QStringLiteral("Game exectuable location:"), 240, true);
    pathRow(txtQ3Dir, "txtQ3Dir", cmdGetDirQ3, "cmdGetDirQ3", 240);
    // The game folder holds the mods' maps and the game's data; an
    // installed game may keep them apart from its executable.
    lblGameDir = caption("lblGameDir", QStringLiteral("Game folder (mods and data):"), 780);
    pathRow(txtGameDir, "txtGameDir", cmdGetGameDir, "cmdGetGameDir", 780);
    lblBaseGame = caption("lblBaseGame", QStringLiteral("Base game (eg \"baseq3\" or \"baseoa\"):"), 1320);
    cmbBaseGame = listRow("cmbBaseGame", "txtBaseGame", 1320);
    Label2 = caption("Label2", ui::ShownFileNames(QStringLiteral("Q3Map2.exe location:")), 1860);
    pathRow(txtQ3Map2, "txtQ3Map2", cmdGetQ3MapDir, "cmdGetQ3MapDir", 1860);
    Label4 = caption("Label4", QStringLiteral("Bspc Exe location (optional):"), 2400);
    pathRow(txtBSPC, "txtBSPC", cmdBSPC, "cmdBSPC", 2400);
    Label3 = caption("Label3", QStringLiteral("Game (optional): (eg \"wolf\" or \"jkii\")"), 2940);
    // The games the chosen Q3Map2 names; any other name may be typed.
    cmbGame = listRow("cmbGame", "txtGame", 2940);
    lblGameWarning = ui::Named<QLabel>(Frame1, "lblGameWarning");
    lblGameWarning->setWordWrap(true);
    lblGameWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::PlaceTwips(lblGameWarning, 120, 3480, 3675, 420);
    lblGameWarning->hide();

    cmdSave = ui::Named<QPushButton>(this, "cmdSave");
    cmdSave->setText(QStringLiteral("&Save"));
    ui::PlaceTwips(cmdSave, 2100, 4065, 915, 255);
    cmdCancel = ui::Named<QPushButton>(this, "cmdCancel");
    cmdCancel->setText(QStringLiteral("&Cancel"));
    ui::PlaceTwips(cmdCancel, 3060, 4065, 915, 255);

    // A screen reader names each box after the label above it, and each
    // ".." button after what it looks for.
    Label1->setBuddy(txtQ3Dir);
    lblGameDir->setBuddy(txtGameDir);
    lblBaseGame->setBuddy(cmbBaseGame);
    Label2->setBuddy(txtQ3Map2);
    Label4->setBuddy(txtBSPC);
    Label3->setBuddy(cmbGame);
    cmbBaseGame->setAccessibleName(QStringLiteral("Base game"));
    cmbGame->setAccessibleName(QStringLiteral("Game of the compiler"));
    cmdGetDirQ3->setAccessibleName(QStringLiteral("Browse for the game executable"));
    cmdGetGameDir->setAccessibleName(QStringLiteral("Browse for the game folder"));
    cmdGetQ3MapDir->setAccessibleName(QStringLiteral("Browse for Q3Map2"));
    cmdBSPC->setAccessibleName(QStringLiteral("Browse for BSPC"));

    // Enter in a box must not press a button by surprise; Esc cancels
    // through QDialog itself.
    for (QPushButton* button : {cmdGetDirQ3, cmdGetGameDir, cmdGetQ3MapDir, cmdBSPC, cmdSave, cmdCancel})
        button->setAutoDefault(false);

    m_games = new Q3Map2Games(this);
    // The base games follow the game folder once typing pauses: each
    // listing reads the folder's folders.
    m_baseGamesLater = new QTimer(this);
    m_baseGamesLater->setSingleShot(true);
    m_baseGamesLater->setInterval(250);

    connect(cmdGetDirQ3, &QPushButton::clicked, this, [this] {
        Browse(txtQ3Dir, QStringLiteral("Select the Game Executable"),
               ExecutableFilter(QStringLiteral("Game Executable (*.exe)")));
    });
    connect(cmdGetGameDir, &QPushButton::clicked, this, &frmDirOptions::BrowseGameFolder);
    connect(cmdGetQ3MapDir, &QPushButton::clicked, this, [this] {
        Browse(txtQ3Map2, QStringLiteral("Select the Q3Map2 Executable"),
               ExecutableFilter(QStringLiteral("Q3Map2 Executable (*.exe)")));
        ReadGames();
    });
    connect(cmdBSPC, &QPushButton::clicked, this, [this] {
        Browse(txtBSPC, QStringLiteral("Select the BSPC Executable"),
               ExecutableFilter(QStringLiteral("BSPC Executable (*.exe)")));
    });
    connect(cmdSave, &QPushButton::clicked, this, &frmDirOptions::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtQ3Dir, &QLineEdit::textChanged, this, &frmDirOptions::GameExeChanged);
    connect(txtGameDir, &QLineEdit::textChanged, m_baseGamesLater, qOverload<>(&QTimer::start));
    connect(m_baseGamesLater, &QTimer::timeout, this, &frmDirOptions::FillBaseGames);
    connect(txtQ3Map2, &QLineEdit::editingFinished, this, &frmDirOptions::ReadGames);
    connect(m_games, &Q3Map2Games::Listed, this, &frmDirOptions::ShowGames);
    connect(cmbGame, &QComboBox::editTextChanged, this, &frmDirOptions::CheckGameName);

    Form_Load();
}

frmDirOptions::~frmDirOptions() = default;

void frmDirOptions::Form_Load()
{
    txtQ3Dir->setText(FromSetting("GameExe"));
    // A set-up stored before the game folder had a box of its own has it
    // as the executable's folder.
    const QString gameDir = FromSetting("GameDir");
    txtGameDir->setText(gameDir.isEmpty() ? m_gameExeFolder : gameDir);
    txtQ3Map2->setText(FromSetting("Q3Map2"));
    txtBSPC->setText(FromSetting("BSPCExe"));
    cmbGame->setEditText(FromSetting("CompGame"));
    FillBaseGames();
    cmbBaseGame->setEditText(FromSetting("BaseGame", "baseq3"));
    for (QLineEdit* box : {txtQ3Dir, txtGameDir, txtQ3Map2, txtBSPC})
        box->setCursorPosition(int(box->text().size()));
    ReadGames();
}

void frmDirOptions::GameExeChanged(const QString& text)
{
    // The game folder goes with the executable while it is the
    // executable's folder (or empty); one chosen apart stays.
    const QString folder = FolderOf(text);
    if (txtGameDir->text().isEmpty() || txtGameDir->text() == m_gameExeFolder)
        txtGameDir->setText(folder);
    m_gameExeFolder = folder;
}

void frmDirOptions::FillBaseGames()
{
    m_baseGamesLater->stop();
    const QString typed = cmbBaseGame->currentText();
    QStringList folders;
    for (const std::string& folder : dialogs::PackageFolders(TypedPath(txtGameDir)))
        folders << ui::FromLocal(folder);
    if (!folders.contains(QStringLiteral("baseq3")))
        folders.prepend(QStringLiteral("baseq3"));
    cmbBaseGame->clear();
    cmbBaseGame->addItems(folders);
    cmbBaseGame->setEditText(typed);
}

void frmDirOptions::ReadGames()
{
    const QString q3map2 = txtQ3Map2->text();
    if (q3map2 == m_gamesOf && cmbGame->count() > 0)
        return;
    m_gamesOf = q3map2;
    m_games->Read(q3map2);
}

void frmDirOptions::ShowGames(const QString& q3map2, const QStringList& games)
{
    if (q3map2 != m_gamesOf)
        return;
    const QString typed = cmbGame->currentText();
    cmbGame->blockSignals(true);
    cmbGame->clear();
    cmbGame->addItems(games);
    cmbGame->setEditText(typed);
    cmbGame->blockSignals(false);
    CheckGameName();
}

void frmDirOptions::CheckGameName()
{
    std::vector<std::string> games;
    for (const QString& game : m_games->Games())
        games.push_back(game.toStdString());
    const std::string warning = dialogs::UnknownGameWarning(games, cmbGame->currentText().toStdString());
    lblGameWarning->setText(QString::fromStdString(warning));
    lblGameWarning->setVisible(!warning.empty());
    lblGameWarning->setAccessibleName(lblGameWarning->text());
}

// Opens the file dialog in the program's own folder, whatever path the box holds at the time.
// Empty text means the user cancelled, and the box then keeps what was typed. A chosen path is put
// in unchecked; the checks run at Save.
void frmDirOptions::Browse(QLineEdit* box, const QString& title, const QString& filter)
{
    const QString chosen = ShowOpenFileDialog(this, title, filter, ProgramFolder());
    if (chosen.isEmpty())
        return;
    box->setText(chosen);
    box->setFocus();
    box->setCursorPosition(int(box->text().size()));
}

void frmDirOptions::BrowseGameFolder()
{
    const QString current = txtGameDir->text().isEmpty() ? ProgramFolder() : txtGameDir->text();
    const QString chosen = BrowseForFolder(this, QStringLiteral("Select the Game Folder"), current);
    if (chosen.isEmpty())
        return;
    txtGameDir->setText(chosen);
    txtGameDir->setFocus();
    txtGameDir->setCursorPosition(int(txtGameDir->text().size()));
    FillBaseGames();
}

QWidget* frmDirOptions::Box(dialogs::DirOptionsBox which) const
{
    switch (which) {
    case dialogs::DirOptionsBox::txtQ3Dir:
        return txtQ3Dir;
    case dialogs::DirOptionsBox::txtGameDir:
        return txtGameDir;
    case dialogs::DirOptionsBox::cmbBaseGame:
        return cmbBaseGame;
    case dialogs::DirOptionsBox::txtQ3Map2:
        return txtQ3Map2;
    case dialogs::DirOptionsBox::txtBSPC:
        return txtBSPC;
    case dialogs::DirOptionsBox::txtGame:
        return cmbGame;
    }
    return txtQ3Dir;
}

void frmDirOptions::cmdSave_Click()
{
    dialogs::DirOptionsInput input;
    input.gameExe = TypedPath(txtQ3Dir);
    input.gameDir = TypedPath(txtGameDir);
    input.baseGame = ui::ToLocal(cmbBaseGame->currentText());
    input.q3map2 = TypedPath(txtQ3Map2);
    input.bspcExe = TypedPath(txtBSPC);
    input.compGame = ui::ToLocal(cmbGame->currentText());
    input.separator = QDir::separator().toLatin1();

    const dialogs::DirOptionsResult result = dialogs::CheckDirOptions(input, dialogs::LocalPathProbe());
    if (!result.ok) {
        ui::ShowErrorBox(this, QString::fromStdString(result.title), QString::fromStdString(result.message),
                         QStringLiteral("DirOptionsMessage"));
        Box(result.box)->setFocus();
        return;
    }
    if (ui::StoreDialogValues(this, result.values, QStringLiteral("cmdSave"),
                              QStringLiteral("The directory options could not be saved; the dialog stays open with them.")))
        accept();
}
