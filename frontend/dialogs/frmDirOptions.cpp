#include "frmDirOptions.h"

#include "ChoiceStoreReport.h"
#include "Controls.h"
#include "General.h"
#include "Registry.h"
#include "TextFile.h"
#include "modOpenFile.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Settings are kept in the system's code page (UTF-8 on Linux).
QString FromSetting(const char* name)
{
    return ui::FromLocal(registry::GetSettingValue(name, ""));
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
    ui::SetClientSizeTwips(this, 4020, 2910);

    Frame1 = ui::Named<QGroupBox>(this, "Frame1");
    ui::PlaceTwips(Frame1, 60, 0, 3915, 2535);

    Label1 = ui::Named<QLabel>(Frame1, "Label1");
    Label1->setText(QStringLiteral("Game exectuable location:"));
    ui::MoveTwips(Label1, 120, 240);
    txtQ3Dir = ui::Named<QLineEdit>(Frame1, "txtQ3Dir");
    ui::PlaceTwips(txtQ3Dir, 120, 480, 3375, 285);
    cmdGetDirQ3 = ui::Named<QPushButton>(Frame1, "cmdGetDirQ3");
    cmdGetDirQ3->setText(QStringLiteral(".."));
    ui::PlaceTwips(cmdGetDirQ3, 3540, 480, 255, 255);

    Label2 = ui::Named<QLabel>(Frame1, "Label2");
    Label2->setText(ui::ShownFileNames(QStringLiteral("Q3Map2.exe location:")));
    Label2->setContentsMargins(0, kGapBelowField, 0, 0);
    ui::MoveTwips(Label2, 120, 780);
    txtQ3Map2 = ui::Named<QLineEdit>(Frame1, "txtQ3Map2");
    ui::PlaceTwips(txtQ3Map2, 120, 1020, 3375, 285);
    cmdGetQ3MapDir = ui::Named<QPushButton>(Frame1, "cmdGetQ3MapDir");
    cmdGetQ3MapDir->setText(QStringLiteral(".."));
    ui::PlaceTwips(cmdGetQ3MapDir, 3540, 1020, 255, 255);

    Label4 = ui::Named<QLabel>(Frame1, "Label4");
    Label4->setText(QStringLiteral("Bspc Exe location (optional):"));
    Label4->setContentsMargins(0, kGapBelowField, 0, 0);
    ui::MoveTwips(Label4, 120, 1320);
    txtBSPC = ui::Named<QLineEdit>(Frame1, "txtBSPC");
    ui::PlaceTwips(txtBSPC, 120, 1560, 3375, 285);
    cmdBSPC = ui::Named<QPushButton>(Frame1, "cmdBSPC");
    cmdBSPC->setText(QStringLiteral(".."));
    ui::PlaceTwips(cmdBSPC, 3540, 1560, 255, 255);

    Label3 = ui::Named<QLabel>(Frame1, "Label3");
    Label3->setText(QStringLiteral("Game (optional): (eg \"wolf\" or \"jkii\")"));
    Label3->setContentsMargins(0, kGapBelowField, 0, 0);
    ui::MoveTwips(Label3, 120, 1860);
    txtGame = ui::Named<QLineEdit>(Frame1, "txtGame");
    ui::PlaceTwips(txtGame, 120, 2100, 2295, 285);

    cmdSave = ui::Named<QPushButton>(this, "cmdSave");
    cmdSave->setText(QStringLiteral("&Save"));
    ui::PlaceTwips(cmdSave, 2100, 2580, 915, 255);
    cmdCancel = ui::Named<QPushButton>(this, "cmdCancel");
    cmdCancel->setText(QStringLiteral("&Cancel"));
    ui::PlaceTwips(cmdCancel, 3060, 2580, 915, 255);

    // A screen reader names each box after the label above it, and each
    // ".." button after what it looks for.
    Label1->setBuddy(txtQ3Dir);
    Label2->setBuddy(txtQ3Map2);
    Label4->setBuddy(txtBSPC);
    Label3->setBuddy(txtGame);
    cmdGetDirQ3->setAccessibleName(QStringLiteral("Browse for the game executable"));
    cmdGetQ3MapDir->setAccessibleName(QStringLiteral("Browse for Q3Map2"));
    cmdBSPC->setAccessibleName(QStringLiteral("Browse for BSPC"));

    // Enter in a box must not press a button by surprise; Esc cancels
    // through QDialog itself.
    for (QPushButton* button : {cmdGetDirQ3, cmdGetQ3MapDir, cmdBSPC, cmdSave, cmdCancel})
        button->setAutoDefault(false);

    connect(cmdGetDirQ3, &QPushButton::clicked, this, [this] {
        Browse(txtQ3Dir, QStringLiteral("Select the Game Executable"),
               ExecutableFilter(QStringLiteral("Game Executable (*.exe)")));
    });
    connect(cmdGetQ3MapDir, &QPushButton::clicked, this, [this] {
        Browse(txtQ3Map2, QStringLiteral("Select the Q3Map2 Executable"),
               ExecutableFilter(QStringLiteral("Q3Map2 Executable (*.exe)")));
    });
    connect(cmdBSPC, &QPushButton::clicked, this, [this] {
        Browse(txtBSPC, QStringLiteral("Select the BSPC Executable"),
               ExecutableFilter(QStringLiteral("BSPC Executable (*.exe)")));
    });
    connect(cmdSave, &QPushButton::clicked, this, &frmDirOptions::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Form_Load();
}

void frmDirOptions::Form_Load()
{
    txtQ3Dir->setText(FromSetting("GameExe"));
    txtQ3Map2->setText(FromSetting("Q3Map2"));
    txtBSPC->setText(FromSetting("BSPCExe"));
    txtGame->setText(FromSetting("CompGame"));
    for (QLineEdit* box : {txtQ3Dir, txtQ3Map2, txtBSPC})
        box->setCursorPosition(int(box->text().size()));
}

void frmDirOptions::Browse(QLineEdit* box, const QString& title, const QString& filter)
{
    const QString chosen = ShowOpenFileDialog(this, title, filter, ProgramFolder());
    if (chosen.isEmpty())
        return;
    box->setText(chosen);
    box->setFocus();
    box->setCursorPosition(int(box->text().size()));
}

QLineEdit* frmDirOptions::Box(dialogs::DirOptionsBox which) const
{
    switch (which) {
    case dialogs::DirOptionsBox::txtQ3Dir:
        return txtQ3Dir;
    case dialogs::DirOptionsBox::txtQ3Map2:
        return txtQ3Map2;
    case dialogs::DirOptionsBox::txtBSPC:
        return txtBSPC;
    case dialogs::DirOptionsBox::txtGame:
        return txtGame;
    }
    return txtQ3Dir;
}

void frmDirOptions::cmdSave_Click()
{
    dialogs::DirOptionsInput input;
    input.gameExe = TypedPath(txtQ3Dir);
    input.q3map2 = TypedPath(txtQ3Map2);
    input.bspcExe = TypedPath(txtBSPC);
    input.compGame = ui::ToLocal(txtGame->text());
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
