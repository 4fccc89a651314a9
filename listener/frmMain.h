#pragma once

#include "BoundedLines.h"
#include "ConnectionDrain.h"
#include "MessageExtractor.h"

#include <QStringDecoder>
#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QColor;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace net {
class CSocket;
}

// Harkpost's one window: listens on a local TCP port for the compiler's
// feedback stream, shows the message texts and appends them to a log file,
// with lines of its own ("[Harkpost] ...") where each session starts and ends.
// One client is served at a time; while it is connected nobody else can
// connect. A session the user ends (Close, or Listen during it) stops being
// shown and logged at once, but its connection is read to its end: the
// compiler would die of SIGPIPE if it were closed under it.
class frmMain : public QWidget {
    Q_OBJECT

public:
    // appFolder: the folder that holds the default log file; empty means the
    // program's own folder. portForThisRun: a port to show and listen on
    // instead of the stored one, without storing it; empty for the stored one.
    explicit frmMain(const std::string& appFolder = {}, QWidget* parent = nullptr,
                     const std::string& portForThisRun = {});
    ~frmMain() override;

    // Starts listening on the port of the port box, replacing any socket.
    void StartListen();

    // Shows the text (when Display is checked) and appends it to the log file
    // (when Log is checked). A program message is given as "[Harkpost] " +
    // text + CR LF. A log file that can't be written is passed over silently.
    // The texts of one socket read are shown and logged together when the
    // read has been handled: the log file is opened, appended to and closed
    // once per read.
    void NewData(const std::string& text, bool isProgramMessage);

    // The program's own folder, ending in '/'.
    const std::string& AppFolder() const { return m_appFolder; }

    // The display shows at most this many of the newest lines, each broken
    // after this many bytes, and takes at most a piece this big at a time,
    // a piece at most every kDisplayPaceMs while text keeps coming, so that
    // no amount of text can freeze the window; once it stops, or its session
    // ends, what waits follows a piece per turn of the event loop. The log
    // keeps all.
    static constexpr std::size_t kDisplayLines = 10000;
    static constexpr std::size_t kDisplayLineBytes = 2000;
    static constexpr std::size_t kDisplayPieceBytes = 64 << 10;
    static constexpr int kDisplayPaceMs = 50;

    // The socket: listening, connected to one client, or closed.
    std::unique_ptr<net::CSocket> lSocket;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void LoadWindow(const std::string& portForThisRun);
    // Stores a choice of the window; the first one in this run that can't
    // be stored is reported, and the window keeps using it all the same.
    void StoreChoice(const std::string& name, const std::string& value);
    void SetStatus(const QString& text, const QColor& colour);
    void ShowText(const std::string& text);
    // Moves one piece of the text waiting for the display into it; the rest
    // follows in later events.
    void ShowWaitingText();
    // The session has ended: what waits for the display follows at once.
    void ShowRestOfSession();
    void FlushCollected();
    // Ends the session in progress, if any, by the user's hand: its closing
    // line, then its connection goes to the drain.
    void EndSessionByHand();

    void lSocket_ConnectionRequest(long requestID);
    void lSocket_DataArrival(long bytesTotal);
    void lSocket_Close();
    void lSocket_Error(long number, const std::string& description);

    void cmdClose_Click();
    void cmdDeleteLog_Click();
    void cmdViewLog_Click();
    void cmdSaveFile_Click();

    std::string m_appFolder;
    // The log file box's text as a path, kept up to date by its change
    // handler, so logging a text doesn't convert it each time.
    std::string m_logPath;
    // What arrived on the current connection and isn't a complete message yet.
    feedback::MessageExtractor PendingFeedback;
    // Sessions the user ended, read until their compilers disconnect.
    net::ConnectionDrain m_drain;
    // Text on its way to the display, kept within the display's bounds.
    viewer::BoundedLines m_display;
    QTimer* m_displayTimer = nullptr;
    // Text came for the display since its last piece.
    bool m_textSincePiece = false;
    // Turns the logged bytes into display text; it keeps a character that a
    // message boundary cut in two until its second half arrives.
    QStringDecoder m_displayDecoder;
    // While a read is handled, its texts collect here (see NewData).
    bool m_collecting = false;
    std::string m_displayBatch;
    std::string m_logBatch;
    // The display takes the log's batch, the same texts (Display and Log on).
    bool m_displayTakesLogBatch = false;
    std::string m_droppedTexts; // texts neither shown nor logged, taken all the same
    bool m_sessionOpen = false;
    bool m_focusPortWhenShown = false;
    // While the stored settings fill the window (nothing to report then).
    bool m_restoring = false;

public:
    // Controls, named as the window names them.
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtPort = nullptr;
    QPushButton* cmdListen = nullptr;
    QPushButton* cmdClose = nullptr;
    QCheckBox* chkListenOnStart = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtLogFile = nullptr;
    QPushButton* cmdSaveFile = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* chkDisplay = nullptr;
    QCheckBox* chkLog = nullptr;
    QPushButton* cmdDeleteLog = nullptr;
    QPushButton* cmdViewLog = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblStatus = nullptr;
    QPlainTextEdit* txtListen = nullptr;
    QPushButton* cmdClear = nullptr;
};
