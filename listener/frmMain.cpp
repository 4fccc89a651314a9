#include "frmMain.h"

#include "ChoiceStoreReport.h"
#include "Controls.h"
#include "CSocket.h"
#include "FileStatus.h"
#include "General.h"
#include "modOpenFile.h"
#include "OpenInTextEditor.h"
#include "ProgramFolder.h"
#include "ProgramIcon.h"
#include "Registry.h"
#include "SessionLog.h"
#include "StoredChoices.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include <utility>

namespace {

using ui::FromLocal;
using ui::ToLocal;
using ui::MakeButton;
using ui::MakeCheck;
using ui::MakeLabel;
using ui::MakeTextBox;
using ui::MakeFrame;

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 150, 0);

} // namespace

frmMain::frmMain(const std::string& appFolder, QWidget* parent, const std::string& portForThisRun)
    : QWidget(parent)
    , PendingFeedback(feedback::ExtractionOptions{.decodeApos = true})
    , m_display({kDisplayLines, kDisplayLineBytes})
    , m_displayDecoder(QStringDecoder::System)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Harkpost"));
    ui::SetProgramIcon(this, QStringLiteral("harkpost"));
    setFont(ui::ProgramFont());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Sizes are in twips, 15 to a pixel at 96 dpi: 5805 by 4290 is 387 by 286 pixels.
    ui::SetClientSizeTwips(this, 5805, 4290);
    // An installed copy can't write its default log beside its executable.
    m_appFolder = appFolder.empty()
        ? platform::ChooseProgramFolder(platform::RunningProgramFolderInput(harkpost::kProductName, {})).folder
        : appFolder;
    // File names are joined to the folder by plain concatenation, so it must end in a slash.
    if (m_appFolder.empty() || m_appFolder.back() != '/')
        m_appFolder += '/';
    // The signals have to be connected before LoadWindow fills the boxes: the change of txtLogFile
    // is what gives m_logPath its value.
    CreateControls();
    LoadWindow(portForThisRun);
    // move takes the top left corner, so half the window's size comes off the screen's centre:
    // with the centre at 960,540 a window of 400 by 300 goes to 761,391.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmMain::~frmMain()
{
    // A compiler still sending when Harkpost ends finishes its run: its
    // stream is read to the end in the background (ConnectionDrain).
    if (lSocket && lSocket->State() == net::sckConnected)
        m_drain.Take(*lSocket);
    if (lSocket)
        m_drain.TakeWaiting(*lSocket);
    // Comes last, as it carries on with what the calls above handed over.
    m_drain.ContinueInBackground();
}

// Builds the two frames at fixed places, then connects the signals. Controls are placed relative
// to their own frame. No layout moves anything: Frame1 ends at 60 + 1395 = 1455 and Frame2 starts
// at 1500, so a taller Frame1 needs Frame2 and the window's height changed too.
void frmMain::CreateControls()
{
    Frame1 = MakeFrame(this, "Frame1", "Settings", 60, 60, 5655, 1395);
    Label1 = MakeLabel(Frame1, "Label1", "Listen port:", 120, 300);
    txtPort = MakeTextBox(Frame1, "txtPort", "Listen port", 1020, 280, 1155, 285);
    Label1->setBuddy(txtPort);
    cmdListen = MakeButton(Frame1, "cmdListen", "&Listen", 2220, 300, 915, 255);
    cmdClose = MakeButton(Frame1, "cmdClose", "&Close", 3180, 300, 915, 255);
    chkListenOnStart = MakeCheck(Frame1, "chkListenOnStart", "Listen on Start", 4200, 330, 1395, 195);
    Label2 = MakeLabel(Frame1, "Label2", "Log File:", 120, 660);
    txtLogFile = MakeTextBox(Frame1, "txtLogFile", "Log File", 780, 640, 4395, 285);
    Label2->setBuddy(txtLogFile);
    cmdSaveFile = MakeButton(Frame1, "cmdSaveFile", "..", 5220, 660, 315, 255);
    cmdSaveFile->setAccessibleName(QStringLiteral("Choose the log file"));
    Label4 = MakeLabel(Frame1, "Label4", "Incoming Data:", 120, 1020);
    chkDisplay = MakeCheck(Frame1, "chkDisplay", "Display", 1320, 1040, 855, 195);
    chkLog = MakeCheck(Frame1, "chkLog", "Log", 2220, 1040, 615, 195);
    cmdDeleteLog = MakeButton(Frame1, "cmdDeleteLog", "Delete Log", 3540, 1020, 975, 255);
    cmdViewLog = MakeButton(Frame1, "cmdViewLog", "View Log", 4560, 1020, 975, 255);

    Frame2 = MakeFrame(this, "Frame2", "Stuff", 60, 1500, 5655, 2715);
    Label5 = MakeLabel(Frame2, "Label5", "Socket status:", 180, 240);
    lblStatus = ui::Named<QLabel>(Frame2, "lblStatus");
    lblStatus->setAccessibleName(QStringLiteral("Socket status"));
    QFont bold = ui::ProgramFont();
    bold.setBold(true);
    lblStatus->setFont(bold);
    lblStatus->setText(QStringLiteral("Nothing"));
    ui::MoveTwips(lblStatus, 1260, 240);
    txtListen = ui::Named<QPlainTextEdit>(Frame2, "txtListen");
    txtListen->setAccessibleName(QStringLiteral("Incoming data"));
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(9);
    txtListen->setFont(fixed);
    txtListen->setReadOnly(true);
    txtListen->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtListen->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtListen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The newest lines, plus the one being written.
    txtListen->setMaximumBlockCount(static_cast<int>(kDisplayLines) + 1);
    m_displayTimer = new QTimer(this);
    // ShowWaitingText starts the timer again after each piece, so it runs out by itself once
    // nothing waits.
    m_displayTimer->setSingleShot(true);
    m_displayTimer->setInterval(kDisplayPaceMs);
    connect(m_displayTimer, &QTimer::timeout, this, &frmMain::ShowWaitingText);
    ui::PlaceTwips(txtListen, 180, 480, 5295, 1815);
    cmdClear = MakeButton(Frame2, "cmdClear", "Clear", 4680, 2340, 795, 255);

    // Every change is stored the moment it is made, filling at start-up too.
    connect(txtPort, &QLineEdit::textChanged, this,
            [this](const QString& text) { StoreChoice("Port", ToLocal(text)); });
    // m_logPath is set before the store, so logging follows the box even when the setting can't be
    // saved.
    connect(txtLogFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_logPath = ToLocal(text);
        StoreChoice("LogFile", m_logPath);
    });
    const std::pair<QCheckBox*, const char*> toggles[] = {
        {chkDisplay, "Display"}, {chkLog, "Log"}, {chkListenOnStart, "ListenOnStart"}};
    for (const auto& [box, value] : toggles) {
        // The lambda captures this string by copy, since the loop's variables are gone by the time
        // a box is toggled.
        const std::string name = value;
        connect(box, &QCheckBox::toggled, this, [this, name](bool checked) { StoreChoice(name, checked ? "1" : "0"); });
    }
    connect(cmdListen, &QPushButton::clicked, this, &frmMain::StartListen);
    connect(cmdClose, &QPushButton::clicked, this, &frmMain::cmdClose_Click);
    // Emptying txtListen alone would let text still waiting in m_display appear afterwards.
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        m_display.Clear();
        txtListen->clear();
    });
    connect(cmdDeleteLog, &QPushButton::clicked, this, &frmMain::cmdDeleteLog_Click);
    connect(cmdViewLog, &QPushButton::clicked, this, &frmMain::cmdViewLog_Click);
    connect(cmdSaveFile, &QPushButton::clicked, this, &frmMain::cmdSaveFile_Click);
}

void frmMain::StoreChoice(const std::string& name, const std::string& value)
{
    const registry::StoreResult stored = registry::SaveSettingValue(name, value);
    // Filling the window at start-up stores what it shows, but nothing the
    // user chose: a settings file that can't take it loses nothing.
    if (!m_restoring) {
        ui::ReportChoiceNotStored(
            this, stored, QStringLiteral("Your choice applies until Harkpost ends, but it could not be stored."));
    }
}

// Fills the controls from the settings, then sets up the socket and may start listening. Filling
// fires the change signals, so a default shown for a missing setting is written back: a first run
// stores "14685" as Port. A check box that stays unticked fires nothing and stores nothing.
void frmMain::LoadWindow(const std::string& portForThisRun)
{
    m_restoring = true;
    txtLogFile->setText(FromLocal(registry::GetSettingValue("LogFile", m_appFolder + harkpost::kDefaultLogName)));
    txtPort->setText(FromLocal(registry::GetSettingValue("Port", harkpost::kDefaultPort)));
    if (!portForThisRun.empty()) {
        // Shown and used, not stored: only the user's own edits are.
        const QSignalBlocker quiet(txtPort);
        txtPort->setText(FromLocal(portForThisRun));
    }
    chkDisplay->setChecked(stored::CheckState("Display", true));
    chkLog->setChecked(stored::CheckState("Log", true));
    chkListenOnStart->setChecked(stored::CheckState("ListenOnStart", false));
    m_restoring = false;

    // The handlers must be in place before StartListen, or a compiler could connect with nothing
    // there to accept it.
    lSocket = std::make_unique<net::CSocket>();
    lSocket->OnConnectionRequest = [this](long requestID) { lSocket_ConnectionRequest(requestID); };
    lSocket->OnDataArrival = [this](long bytesTotal) { lSocket_DataArrival(bytesTotal); };
    lSocket->OnClose = [this] { lSocket_Close(); };
    lSocket->OnError = [this](long number, std::string& description, long, const std::string&, const std::string&,
                              long, bool&) { lSocket_Error(number, description); };

    // A port given for this run asks for listening on it now.
    if (chkListenOnStart->isChecked() || !portForThisRun.empty())
        StartListen();
}

void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // StartListen can meet a bad port while the window is still being built and can't take the
    // focus yet. It leaves this flag instead, which is used once, so later shows leave the focus
    // alone.
    if (m_focusPortWhenShown) {
        m_focusPortWhenShown = false;
        txtPort->setFocus();
    }
}

void frmMain::SetStatus(const QString& text, const QColor& colour)
{
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::WindowText, kBlack);
    lblStatus->setPalette(palette);
    lblStatus->setText(text);
    // The label is placed by hand without a layout, so it has to be resized here or a longer text
    // would be cut off.
    lblStatus->adjustSize();
    palette.setColor(QPalette::WindowText, colour);
    lblStatus->setPalette(palette);
}

// Listens on the port in the box, ending whatever the socket did before. A port that ParsePort
// refuses changes only the status text and the focus: a session or listener already running goes
// on.
void frmMain::StartListen()
{
    const std::optional<long> port = harkpost::ParsePort(ToLocal(txtPort->text()));
    if (!port) {
        SetStatus(QStringLiteral("Port is not numeric!"), kRed);
        if (isVisible())
            txtPort->setFocus();
        else
            m_focusPortWhenShown = true;
        return;
    }
    EndSessionByHand();
    // A compiler that connected this instant is drained, not reset.
    m_drain.TakeWaiting(*lSocket);
    // Listen is tried only on a closed socket, so a listener on the old port is given up first.
    if (lSocket->State() != net::sckClosed)
        lSocket->CloseSocket();
    // Listen gets the number while the status repeats the box's text: "0080" listens on port 80.
    if (lSocket->Listen(*port))
        SetStatus(QStringLiteral("Listenning on port ") + txtPort->text(), kGreen);
    else
        SetStatus(QStringLiteral("Error on listen, not listenning!"), kRed);
}

void frmMain::NewData(const std::string& text, bool isProgramMessage)
{
    try {
        const std::string programLine = isProgramMessage ? harkpost::ProgramMessage(text) : std::string();
        const std::string& line = isProgramMessage ? programLine : text;
        if (chkDisplay->isChecked()) {
            if (m_collecting) {
                if (!m_displayTakesLogBatch)
                    m_displayBatch += line;
            } else
                ShowText(line);
        }
        if (chkLog->isChecked()) {
            if (m_collecting)
                m_logBatch += line;
            else
                harkpost::AppendToLog(m_logPath, line);
        }
    } catch (...) {
        // Showing or logging one text must never end the program.
    }
}

void frmMain::ShowText(const std::string& text)
{
    m_display.Append(text);
    m_textSincePiece = true;
    // The display takes one piece at a time, at its own pace: text that
    // comes faster than anyone can read waits, cut to the newest lines.
    if (!m_displayTimer->isActive())
        ShowWaitingText();
}

void frmMain::ShowRestOfSession()
{
    // Nothing more comes: what waits needn't wait for the pace.
    m_textSincePiece = false;
    if (m_display.Pending())
        m_displayTimer->start(0);
}

void frmMain::ShowWaitingText()
{
    const bool textCame = std::exchange(m_textSincePiece, false);
    if (!m_display.Pending())
        return;
    const viewer::BoundedLines::Piece piece = m_display.Take(kDisplayPieceBytes);
    if (piece.clearFirst) {
        txtListen->clear();
        m_displayDecoder.resetState();
    }
    const QString shown =
        m_displayDecoder(QByteArrayView(piece.text.data(), static_cast<qsizetype>(piece.text.size())));
    QTextCursor cursor = txtListen->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    txtListen->setTextCursor(cursor);
    txtListen->ensureCursorVisible();
    // While text keeps coming, a piece at most every kDisplayPaceMs, which
    // leaves the window nearly all its time for reading it; once it stops,
    // the rest follows a piece per turn of the event loop.
    m_displayTimer->start(textCame || !m_display.Pending() ? kDisplayPaceMs : 0);
}

void frmMain::FlushCollected()
{
    m_collecting = false;
    try {
        const std::string& shown = m_displayTakesLogBatch ? m_logBatch : m_displayBatch;
        if (!shown.empty())
            ShowText(shown);
        if (!m_logBatch.empty())
            harkpost::AppendToLog(m_logPath, m_logBatch);
    } catch (...) {
    }
    m_displayTakesLogBatch = false;
    m_displayBatch.clear();
    m_logBatch.clear();
}

void frmMain::lSocket_ConnectionRequest(long requestID)
{
    try {
        // The listener is closed and the same socket takes the request, so no further compiler is
        // accepted while this session runs.
        if (lSocket->State() != net::sckClosed)
            lSocket->CloseSocket();
        lSocket->Accept(requestID);
        // Set only once Accept has returned; lSocket_Error goes by it to tell a lost session from
        // other errors.
        m_sessionOpen = true;
        // Half a message left from an earlier session must not run into the first one of this
        // session.
        PendingFeedback.Clear();
        m_displayDecoder.resetState();
        NewData("Start of session with " + lSocket->RemoteHostIP(), true);
        SetStatus(QStringLiteral("Connected with ") + FromLocal(lSocket->RemoteHostIP()), kGreen);
    } catch (...) {
    }
}

void frmMain::lSocket_DataArrival(long)
{
    try {
        if (lSocket->State() != net::sckConnected) {
            // Not a session any more: nothing is taken, and the sender is
            // read to its end instead of being cut off.
            m_drain.Take(*lSocket);
            return;
        }
        std::string data;
        lSocket->GetData(data);
        PendingFeedback.Append(data);
        // One read often completes hundreds of messages: they are shown and
        // written together, so the log file is opened once per read instead
        // of once per message.
        m_collecting = true;
        const bool display = chkDisplay->isChecked();
        const bool log = chkLog->isChecked();
        // Shown and logged alike, the texts are collected once.
        m_displayTakesLogBatch = display && log;
        if (PendingFeedback.TakeOverflowNotice())
            NewData(harkpost::OverflowNotice(feedback::ExtractionOptions{}.maxPending), true);
        // The texts go straight into the batches, as NewData would put them
        // there one by one.
        if (log) {
            PendingFeedback.ExtractInto(m_logBatch);
        } else if (display) {
            PendingFeedback.ExtractInto(m_displayBatch);
        } else {
            PendingFeedback.ExtractInto(m_droppedTexts);
            m_droppedTexts.clear();
        }
    } catch (...) {
    }
    FlushCollected();
}

void frmMain::lSocket_Close()
{
    try {
        m_sessionOpen = false;
        PendingFeedback.Clear();
        StartListen();
        NewData("Session closed\r\n", true);
        ShowRestOfSession();
    } catch (...) {
    }
}

void frmMain::lSocket_Error(long, const std::string& description)
{
    // A connection that ends in an error (a reset) ends the session like a
    // close: what was complete is already shown and logged, the partial
    // message is dropped, and the next compiler run can connect again.
    try {
        if (!m_sessionOpen)
            return;
        m_sessionOpen = false;
        PendingFeedback.Clear();
        StartListen();
        NewData("Session lost: " + description + "\r\n", true);
        ShowRestOfSession();
    } catch (...) {
    }
}

void frmMain::EndSessionByHand()
{
    if (lSocket->State() != net::sckConnected)
        return;
    NewData("Manual session close\r\n", true);
    ShowRestOfSession();
    m_sessionOpen = false;
    PendingFeedback.Clear();
    m_drain.Take(*lSocket);
}

void frmMain::cmdClose_Click()
{
    // The same order as in StartListen: first the session, then connections still waiting, then
    // the socket. Unlike lSocket_Close, this doesn't listen again.
    EndSessionByHand();
    m_drain.TakeWaiting(*lSocket);
    lSocket->CloseSocket();
    SetStatus(QStringLiteral("Socket closed and not listenning"), kBlack);
}

void frmMain::cmdDeleteLog_Click()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete Log?"),
                    QStringLiteral("Are you sure you want to totally delete the log:\n") + txtLogFile->text(),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("DeleteLogBox"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // Files only, and a missing one is no failure worth telling.
    platform::RemoveFile(m_logPath);
}

void frmMain::cmdViewLog_Click()
{
    const platform::StartResult started = viewer::OpenInTextEditor(txtLogFile->text(), this);
    if (started.ok)
        return;
    // The error text is filled in last, so a percent sign and digit inside it aren't taken for a
    // place to fill.
    ui::ShowErrorBox(this, QStringLiteral("cmdViewLog error"),
                     QStringLiteral("Error in cmdViewLog:\n#%1: %2").arg(started.errorNumber).arg(FromLocal(started.errorText)),
                     QStringLiteral("CommandErrorBox"));
}

void frmMain::cmdSaveFile_Click()
{
    static const QString filter = QStringLiteral("Log Files (*.log)") + QChar(u'\0') + QStringLiteral("*.log") + QChar(u'\0');
    // The choice is stored before the dialog closes, so that a settings file
    // that can't take it leaves the dialog open with it.
    const auto store = [](QWidget* dialog, const QString& chosen) {
        // WithLogEnding is applied here and again for the box, so both hold the same name: "run"
        // becomes "run.log" in each. If they differed, the box's own store would overwrite this
        // one.
        const registry::StoreResult stored =
            registry::SaveSettingValue("LogFile", harkpost::WithLogEnding(ToLocal(chosen)));
        ui::ReportSaveNotStored(
            dialog, stored, QStringLiteral("cmdSaveFile"),
            QStringLiteral("The chosen log file could not be stored; the dialog stays open with it."));
        return stored.ok;
    };
    const QString chosen = ShowSaveFileDialog(this, QStringLiteral("Select the .log filename to use"), filter,
                                              FromLocal(m_appFolder), store);
    // Without a choice, the box and m_logPath stay as they are. With one, filling the box sets
    // m_logPath through its change signal, so the next message goes to the new file.
    if (chosen.isEmpty())
        return;
    // Stored already: the box's own store finds the value in the file.
    txtLogFile->setText(FromLocal(harkpost::WithLogEnding(ToLocal(chosen))));
}
