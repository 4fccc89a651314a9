/*
 * Shows the stored logging settings in a small fixed-layout dialog and writes them back once they
 * pass the checks. The constructor builds the controls, wires the buttons and then fills the boxes
 * from the registry settings. Saving copies the boxes into a plain input struct, and
 * CheckLoggingOptions answers with either the box at fault and a message or the list of values to
 * store. Nothing is stored before that point, so leaving through Cancel discards whatever was
 * typed or browsed.
 */
#include "frmLoggingOptions.h"

#include "ChoiceStoreReport.h"
#include "Controls.h"
#include "CTooltip.h"
#include "FolderListing.h"
#include "General.h"
#include "mdlFolder.h"
#include "Registry.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using ui::FromLocal;
using ui::ToLocal;
using ui::MakeLabel;

} // namespace

// An empty appFolder falls back to the executable's folder. m_appFolder has to be set before the
// body runs, because Form_Load uses it as the default log folder. The widgets get the dialog or
// Frame1 as parent, so Qt deletes them with it.
frmLoggingOptions::frmLoggingOptions(QWidget* owner, const std::string& appFolder)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_appFolder(appFolder.empty() ? platform::ExecutableFolder() : appFolder)
{
    setObjectName(QStringLiteral("frmLoggingOptions"));
    setWindowTitle(QStringLiteral("Logging Options"));
    setFont(ui::ProgramFont());
    ui::SetClientSizeTwips(this, 3675, 2355);

    // Made first so it comes first in the tab order; raised over the frame
    // it stands on below.
    txtPort = ui::Named<QLineEdit>(this, "txtPort");
    txtPort->setAccessibleName(QStringLiteral("Port"));
    ui::PlaceTwips(txtPort, 660, 220, 1215, 285);

    // Controls parented to Frame1 are placed from the frame's corner, while txtPort is placed from
    // the dialog's. With the frame at 60, 0, the port box at 660 stands 600 twips into the frame,
    // right of Label1 at 180.
    Frame1 = ui::Named<QGroupBox>(this, "Frame1");
    ui::PlaceTwips(Frame1, 60, 0, 3555, 1995);
    Label1 = MakeLabel(Frame1, "Label1", "Port:", 180, 270);
    chkAutoIncrement = ui::Named<QCheckBox>(Frame1, "chkAutoIncrement");
    chkAutoIncrement->setText(QStringLiteral("Auto Increment"));
    // The caption stands left of the box.
    chkAutoIncrement->setLayoutDirection(Qt::RightToLeft);
    ui::PlaceTwips(chkAutoIncrement, 1920, 300, 1455, 195);
    Label2 = MakeLabel(Frame1, "Label2", "Log Filename:", 180, 660);
    txtLogFilename = ui::Named<QLineEdit>(Frame1, "txtLogFilename");
    txtLogFilename->setAccessibleName(QStringLiteral("Log Filename"));
    txtLogFilename->setAlignment(Qt::AlignRight);
    ui::PlaceTwips(txtLogFilename, 1200, 620, 1815, 285);
    Label3 = MakeLabel(Frame1, "Label3", ".log", 3060, 660);
    Label4 = MakeLabel(Frame1, "Label4", "(Note: %f is replaced with the map filename)", 180, 1020);
    Label5 = MakeLabel(Frame1, "Label5", "Log Directory:", 120, 1320);
    txtBSPC = ui::Named<QLineEdit>(Frame1, "txtBSPC");
    txtBSPC->setAccessibleName(QStringLiteral("Log Directory"));
    ui::PlaceTwips(txtBSPC, 120, 1560, 3015, 285);
    cmdBSPC = ui::Named<QPushButton>(Frame1, "cmdBSPC");
    cmdBSPC->setText(QStringLiteral(".."));
    cmdBSPC->setAccessibleName(QStringLiteral("Browse for the log directory"));
    ui::PlaceTwips(cmdBSPC, 3180, 1560, 255, 255);
    // A sibling made later lies on top, so without this the frame would cover the port box and
    // take its clicks.
    txtPort->raise();

    cmdSave = ui::Named<QPushButton>(this, "cmdSave");
    cmdSave->setText(QStringLiteral("&Save"));
    ui::PlaceTwips(cmdSave, 1740, 2040, 915, 255);
    cmdCancel = ui::Named<QPushButton>(this, "cmdCancel");
    cmdCancel->setText(QStringLiteral("&Cancel"));
    ui::PlaceTwips(cmdCancel, 2700, 2040, 915, 255);

    // Enter in a box must not press a button by surprise; Esc cancels
    // through QDialog itself.
    for (QPushButton* button : {cmdBSPC, cmdSave, cmdCancel})
        button->setAutoDefault(false);

    connect(cmdSave, &QPushButton::clicked, this, &frmLoggingOptions::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdBSPC, &QPushButton::clicked, this, &frmLoggingOptions::cmdBSPC_Click);

    // Comes last because it writes into the controls created above.
    Form_Load();
}

frmLoggingOptions::~frmLoggingOptions() = default;

// Each setting is read with the value to show when none is stored. An AutoIncrement text that
// can't be parsed leaves the box ticked.
void frmLoggingOptions::Form_Load()
{
    txtLogFilename->setText(FromLocal(registry::GetSettingValue("LogFilename", "%f")));
    txtPort->setText(FromLocal(registry::GetSettingValue("Port", "7525")));
    txtBSPC->setText(FromLocal(registry::GetSettingValue("LogDir", m_appFolder)));
    chkAutoIncrement->setChecked(registry::ParseSettingBool(registry::GetSettingValue("AutoIncrement", "1")).value_or(true));
    ui::AddTooltip(m_autoIncrementTip, chkAutoIncrement,
                   QStringLiteral("Uses ports above the set one to\r\n"
                                  "listen for logging if the set one\r\n"
                                  "is in use.\r\n"
                                  "\r\n"
                                  "eg. if 468 is taken it uses 469"),
                   QStringLiteral("Auto Increment"), true);
}

// Turns the box named by a failed check into its widget. The return after the switch covers a
// value outside the enumerators, so the caller can use the pointer without a null test.
QLineEdit* frmLoggingOptions::Box(logging::LoggingOptionsBox which) const
{
    switch (which) {
    case logging::LoggingOptionsBox::txtPort:
        return txtPort;
    case logging::LoggingOptionsBox::txtLogFilename:
        return txtLogFilename;
    case logging::LoggingOptionsBox::txtBSPC:
        return txtBSPC;
    }
    return txtPort;
}

void frmLoggingOptions::cmdSave_Click()
{
    logging::LoggingOptionsInput input;
    input.port = ToLocal(txtPort->text());
    input.logFilename = ToLocal(txtLogFilename->text());
    input.logDir = ToLocal(txtBSPC->text());
    input.autoIncrement = chkAutoIncrement->isChecked();
    input.appFolder = m_appFolder;
    input.separator = platform::kFolderSeparator;

    const logging::LoggingOptionsResult result = logging::CheckLoggingOptions(input, logging::LocalIsFolder);
    // On failure the typed texts stay as they are and the focus moves to the box to correct;
    // result.values is filled only on success, so it must not be stored from here.
    if (!result.ok) {
        ui::ShowErrorBox(this, QString::fromStdString(result.title), QString::fromStdString(result.message),
                         QStringLiteral("LoggingOptionsMessage"));
        Box(result.box)->setFocus();
        return;
    }
    // The dialog closes as accepted only when storing reports success; otherwise it stays open for
    // another try.
    if (ui::StoreDialogValues(this, result.values, QStringLiteral("cmdSave"),
                              QStringLiteral("The logging options could not be saved; the dialog stays open with them.")))
        accept();
}

void frmLoggingOptions::cmdBSPC_Click()
{
    // The browser opens on the folder in the box; a relative one counts from
    // the program's folder, as the build reads it.
    QString current = txtBSPC->text();
    // With the program folder "/opt/tools/", "logs" becomes "/opt/tools/logs". This relies on
    // m_appFolder ending in the separator. An empty box is passed on empty.
    if (!current.isEmpty() && !current.startsWith(QLatin1Char('/')))
        current.prepend(FromLocal(m_appFolder));
    const QString chosen = BrowseForFolder(this, QStringLiteral("Select Log Directory"), current);
    // An empty answer means no folder was chosen, and the box keeps its text.
    if (chosen.isEmpty())
        return;
    // Only the box changes here; the folder is checked and stored by cmdSave_Click.
    txtBSPC->setText(chosen);
    txtBSPC->setFocus();
    txtBSPC->setCursorPosition(int(txtBSPC->text().size()));
}
