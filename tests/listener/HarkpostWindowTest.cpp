// Harkpost's window, driven as a user drives it (clicks on the visible
// controls, keys to the focused widget) while clients connect over
// 127.0.0.1.

#include "frmMain.h"

#include "CSocket.h"
#include "HarkpostClient.h"
#include "ModalWatch.h"
#include "OpenInTextEditor.h"
#include "ProgressWait.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "ScratchFolder.h"
#include "TestSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#endif

using harkposttest::Client;
using harkposttest::Framed;
using harkposttest::kHeader;
using testsupport::Frame;
using testsupport::ModalAnswer;
using testsupport::ReadFile;

namespace {

// The log is compared byte for byte, so these two lines carry the CR LF that the window writes. A
// plain session is expected as this line, the client's text and the closing line, joined with
// nothing between them.
const std::string kStart = "[Harkpost] Start of session with 127.0.0.1\r\n";
const std::string kClosed = "[Harkpost] Session closed\r\n\r\n";

// The fallback text tells a value that was never stored from one stored as an empty string. Both
// cases occur: ListenOnStart is missing after a first start, and an emptied port box stores "".
std::string Stored(const char* name)
{
    return registry::GetSettingValue(name, "<missing>");
}

QString StatusText(const frmMain& w)
{
    return w.lblStatus->text();
}

// Reads the colour from the label's palette, so a window that coloured its status by other means,
// such as a style sheet, wouldn't be seen here.
QColor StatusColour(const frmMain& w)
{
    return w.lblStatus->palette().color(QPalette::WindowText);
}

// The spelling is that of the window's own text and has to stay the same in both places.
QString Listening(long port)
{
    return QStringLiteral("Listenning on port %1").arg(port);
}

// What the display shows for logged text: the same lines, ended by line feeds.
QString AsDisplayed(const std::string& logged)
{
    // Decodes the bytes as UTF-8, while the display uses the system's code page. That makes no
    // difference for the ASCII texts passed here; the test with a letter of two bytes builds its
    // expected text with fromLocal8Bit instead.
    return QString::fromStdString(logged).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

#ifdef _WIN32
// True once the window has closed its end of the client's connection:
// Windows Sockets tell that by a read of nothing, looked at without taking it.
bool ClosedByWindow(int client)
{
    // A timeout of 0 makes this a look at the present state, so callers that expect the close to
    // come later have to repeat it with QTRY_VERIFY.
    WSAPOLLFD probe{static_cast<SOCKET>(client), POLLRDNORM, 0};
    if (::WSAPoll(&probe, 1, 0) != 1)
        return false;
    if ((probe.revents & (POLLHUP | POLLERR)) != 0)
        return true;
    char byte;
    // Reached only when the poll found something to read, so it doesn't block. An orderly close
    // gives 0 and an error gives a negative value; a byte that is there gives 1 and, being only
    // peeked at, is still there for ReceiveOne().
    return ::recv(static_cast<SOCKET>(client), &byte, 1, MSG_PEEK) <= 0;
}

// Ends the client's stream but keeps its socket open for reading. The window then sees the end of
// the data, and the test can still watch how the window closes its own side.
void ShutdownSend(int client)
{
    ::shutdown(static_cast<SOCKET>(client), SD_SEND);
}

// Gives 0 when the window closed in order, a negative value when the connection was reset, and 1
// if a byte came. It blocks until one of these is known, so the tests call it after
// ClosedByWindow() has turned true.
long ReceiveOne(int client)
{
    char byte;
    return ::recv(static_cast<SOCKET>(client), &byte, 1, 0);
}
#else
// True once the window has closed its end of the client's connection.
bool ClosedByWindow(int client)
{
    // POLLRDHUP must be asked for, while POLLHUP and POLLERR are reported unasked. It tells of the
    // far end's close without reading anything, and the timeout of 0 keeps the call from waiting.
    pollfd probe{client, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ShutdownSend(int client)
{
    ::shutdown(client, SHUT_WR);
}

long ReceiveOne(int client)
{
    char byte;
    return static_cast<long>(::recv(client, &byte, 1, 0));
}
#endif

void Click(QWidget* control)
{
    // A failed check here leaves only this helper. The failure is recorded, but the calling test
    // goes on with its next line, without the click.
    QVERIFY(control->isVisible());
    QTest::mouseClick(control, Qt::LeftButton);
}

// Replaces the whole text of a box by typing into it.
void TypeInto(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    // The keys below go to whichever widget has the focus, so this makes sure that the click has
    // moved it to the box. Without an active window the focus would not get there.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    // Removes the selected text in one stroke. With an empty `text` nothing is typed afterwards,
    // so the box stays empty, which the port test uses for its "empty" row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

} // namespace

// Each test makes a window of its own, and the window, the plain client sockets and the checks
// share the test's thread. The window therefore handles network events only while the test runs
// the event loop, through QTRY macros, qWait() or Session(). Functions ending in _data supply the
// rows for the test of the same name.
class HarkpostWindowTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and so outlasts the windows, which the tests hold as local
    // variables.
    net::QtNotificationChannel m_channel;
    // Both folders are replaced before each test, which deletes the previous test's folder
    // together with its settings or log.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_app;
    testsupport::TestSettings m_settings;

    // The slash at the end is needed: the log's name, and the path of a missing folder in one
    // test, are appended to it directly.
    std::string AppFolder() const { return m_app->path().toStdString() + "/"; }
    std::string LogPath() const { return AppFolder() + "listen.log"; }
    // Reads the file afresh at each call, so QTRY macros can repeat it until the window has
    // written more.
    std::string Log() const { return ReadFile(LogPath()); }

    std::unique_ptr<frmMain> Start()
    {
        auto w = std::make_unique<frmMain>(AppFolder());
        w->show();
        w->activateWindow();
        // Key and focus checks need an active window. A failure is only warned about, because
        // QVERIFY contains a plain return and can't be used in a function that gives back a value.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        return w;
    }

    // A window that listened on a free port at start-up.
    std::unique_ptr<frmMain> StartListening(long& port)
    {
        // The port goes back to the caller through the parameter, since the tests need it for
        // their clients and for the expected status text. The settings must be stored before
        // Start(), because the window reads them when it is made.
        port = loopback::UnusedPort();
        registry::SaveSettingValue("Port", std::to_string(port));
        registry::SaveSettingValue("ListenOnStart", "1");
        auto w = Start();
        if (StatusText(*w) != Listening(port))
            qWarning("not listening: %s", qPrintable(StatusText(*w)));
        return w;
    }

    // Runs one client session to its end, for as long as the window reads it.
    static bool Session(long port, const std::string& stream, std::size_t piece = 65536)
    {
        // The client connects and sends on its own thread from here on, while the wait below keeps
        // the window working. When the wait gives up, the destructor tells that thread to stop and
        // joins it before this function ends.
        Client client(port, stream, piece);
        // Connected() is asked only after Done(), when its value is final; a client that never got
        // a connection is done too, so Done() alone would not do. Callers compare the log right
        // after this returns, so the window must have written its closing line before it closes
        // the connection.
        return testsupport::WaitWhileProgressing([&] { return client.Done(); }, client.Read()) && client.Connected();
    }

    // TwoTexts() is what the window must make of this stream, so the two have to be changed
    // together.
    static std::string TwoMessages()
    {
        // As the compiler sends it: the header, an empty self-closing
        // message, then one frame per message.
        return Framed({kHeader, "<message level=\"1\"/>", "<message level=\"1\">Hello &apos;map&apos;\n</message>",
                       "<message level=\"2\">WARNING: &lt;b&gt; &amp; &quot;c&quot;\nline 2</message>"});
    }
    // The self-closing message adds nothing, line feeds become CR LF, and &apos; &lt; &gt; and
    // &quot; are decoded while &amp; stays as sent. Thus "&lt;b&gt; &amp;" is expected as "<b>
    // &amp;". The last message has no line feed, so its text ends in the middle of a line.
    static std::string TwoTexts() { return "Hello 'map'\r\nWARNING: <b> &amp; \"c\"\r\nline 2"; }

private slots:
    // Qt Test calls this before every test and again for every data row, so no row sees the log or
    // the settings of another.
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        m_app = std::make_unique<QTemporaryDir>();
        // Comes after the new folder is made, as it takes that folder's path.
        m_settings.Use("Harkpost", m_config->path());
        // The test of View Log installs an opener that refers to its local variables. If one of
        // its checks fails, it leaves before its own reset, and this call then keeps later tests
        // from using that opener.
        viewer::SetTextEditorOpener({});
    }

    void firstStartFillsAndStoresTheDefaults()
    {
        auto w = Start();
        QCOMPARE(w->windowTitle(), QStringLiteral("Harkpost"));
        QCOMPARE(w->txtPort->text(), QStringLiteral("14685"));
        QCOMPARE(w->txtLogFile->text(), QString::fromStdString(LogPath()));
        QVERIFY(w->chkDisplay->isChecked());
        QVERIFY(w->chkLog->isChecked());
        QVERIFY(!w->chkListenOnStart->isChecked());
        QCOMPARE(StatusText(*w), QStringLiteral("Nothing"));
        QCOMPARE(StatusColour(*w), QColor(Qt::black));
        // ListenOnStart isn't set, so the window opens with its socket closed and the status text
        // still untouched.
        QCOMPARE(w->lSocket->State(), long(net::sckClosed));
        QVERIFY(w->txtListen->toPlainText().isEmpty());

        QCOMPARE(Stored("LogFile"), LogPath());
        QCOMPARE(Stored("Port"), std::string("14685"));
        QCOMPARE(Stored("Display"), std::string("1"));
        QCOMPARE(Stored("Log"), std::string("1"));
        // The one default that a first start doesn't write. It appears in the settings once the
        // box has been clicked.
        QCOMPARE(Stored("ListenOnStart"), std::string("<missing>"));
#ifdef _WIN32
        // HKEY_CURRENT_USER\Software\Kestrova\Harkpost
        QCOMPARE(registry::SettingsStore::PathForProduct("Harkpost").filename().string(), std::string("Harkpost"));
#else
        QCOMPARE(registry::SettingsStore::PathForProduct("Harkpost").filename().string(), std::string("Harkpost.conf"));
#endif
    }

    void windowAndControlsHaveTheirGeometry()
    {
        auto w = Start();
        QCOMPARE(w->size(), QSize(387, 286));
        // l and t count from the parent, as geometry() does: for the controls in a frame that is
        // the frame's corner, not the window's.
        struct Placed {
            QWidget* control;
            int l, t, width, h; // twips; width 0 for a control sized to its text
        };
        const Placed placed[] = {
            {w->Frame1, 60, 60, 5655, 1395},          {w->Label1, 120, 300, 0, 0},
            {w->txtPort, 1020, 280, 1155, 285},       {w->cmdListen, 2220, 300, 915, 255},
            {w->cmdClose, 3180, 300, 915, 255},       {w->chkListenOnStart, 4200, 330, 1395, 195},
            {w->Label2, 120, 660, 0, 0},              {w->txtLogFile, 780, 640, 4395, 285},
            {w->cmdSaveFile, 5220, 660, 315, 255},    {w->Label4, 120, 1020, 0, 0},
            {w->chkDisplay, 1320, 1040, 855, 195},    {w->chkLog, 2220, 1040, 615, 195},
            {w->cmdDeleteLog, 3540, 1020, 975, 255},  {w->cmdViewLog, 4560, 1020, 975, 255},
            {w->Frame2, 60, 1500, 5655, 2715},        {w->Label5, 180, 240, 0, 0},
            {w->lblStatus, 1260, 240, 0, 0},          {w->txtListen, 180, 480, 5295, 1815},
            {w->cmdClear, 4680, 2340, 795, 255},
        };
        for (const Placed& p : placed) {
            // At 96 dots per inch a pixel is 15 twips, so txtPort's 1020, 280, 1155, 285 become
            // 68, 18, 77 and 19. The division drops the remainder (280 / 15 is 18.67), which is
            // why the checks allow one pixel either way.
            const QRect r = p.control->geometry();
            const QByteArray name = p.control->objectName().toLatin1();
            QVERIFY2(std::abs(r.x() - p.l / 15) <= 1 && std::abs(r.y() - p.t / 15) <= 1, name.constData());
            if (p.width)
                QVERIFY2(std::abs(r.width() - p.width / 15) <= 1 && std::abs(r.height() - p.h / 15) <= 1, name.constData());
            // The corner is carried from the control's own coordinates to the window's. This is
            // the check that catches a label whose text grew too wide, as controls with width 0
            // skip the size check above.
            QVERIFY2(w->rect().contains(p.control->mapTo(w.get(), p.control->rect().bottomRight())), name.constData());
        }
        QCOMPARE(w->txtPort->parentWidget(), static_cast<QWidget*>(w->Frame1));
        QCOMPARE(w->txtListen->parentWidget(), static_cast<QWidget*>(w->Frame2));
        QCOMPARE(w->Frame1->title(), QStringLiteral("Settings"));
        QCOMPARE(w->Frame2->title(), QStringLiteral("Stuff"));
        QVERIFY(w->lblStatus->font().bold());
        QVERIFY(!w->txtPort->accessibleName().isEmpty());
        QVERIFY(!w->txtLogFile->accessibleName().isEmpty());
        QVERIFY(!w->txtListen->accessibleName().isEmpty());
        QVERIFY(!w->cmdSaveFile->accessibleName().isEmpty());
    }

    void storedSettingsComeBackAndEveryChangeIsStored()
    {
        registry::SaveSettingValue("LogFile", "/logs/build.log");
        registry::SaveSettingValue("Port", "15000");
        registry::SaveSettingValue("Display", "0");
        registry::SaveSettingValue("Log", "0");
        // The window is made after the values are stored. All four differ from the defaults, so a
        // window that ignored its settings would fail the checks below.
        auto w = Start();
        QCOMPARE(w->txtLogFile->text(), QStringLiteral("/logs/build.log"));
        QCOMPARE(w->txtPort->text(), QStringLiteral("15000"));
        QVERIFY(!w->chkDisplay->isChecked());
        QVERIFY(!w->chkLog->isChecked());

        TypeInto(w->txtPort, QStringLiteral("15001"));
        QCOMPARE(Stored("Port"), std::string("15001"));
        TypeInto(w->txtLogFile, QStringLiteral("/logs/other.log"));
        QCOMPARE(Stored("LogFile"), std::string("/logs/other.log"));
        // Display and Log were loaded as 0, so one click turns each on and must store "1".
        Click(w->chkDisplay);
        Click(w->chkLog);
        Click(w->chkListenOnStart);
        QCOMPARE(Stored("Display"), std::string("1"));
        QCOMPARE(Stored("Log"), std::string("1"));
        QCOMPARE(Stored("ListenOnStart"), std::string("1"));
        Click(w->chkListenOnStart);
        // Switching the box off stores "0"; it doesn't remove the setting, which would read as
        // "<missing>".
        QCOMPARE(Stored("ListenOnStart"), std::string("0"));
    }

    void listenOnStartOpensListening()
    {
        long port = 0;
        auto w = StartListening(port);
        QCOMPARE(StatusText(*w), Listening(port));
        QCOMPARE(StatusColour(*w), QColor(0, 150, 0));
        QCOMPARE(w->lSocket->State(), long(net::sckListening));
        // The socket is bound to the loopback address alone, so other machines can't reach it.
        QCOMPARE(loopback::AddressOf(w->lSocket->SocketHandle()), std::string("127.0.0.1"));
    }

    // A port on the command line means: listen there now, whatever Listen
    // on Start says.
    void aPortGivenForThisRunIsListenedOnButNotStored_data()
    {
        QTest::addColumn<QString>("listenOnStart");
        QTest::newRow("Listen on Start checked") << QStringLiteral("1");
        QTest::newRow("Listen on Start clear") << QStringLiteral("0");
    }

    void aPortGivenForThisRunIsListenedOnButNotStored()
    {
        QFETCH(QString, listenOnStart);
        // Differs from the stored 14685, so the checks can tell which of the two ports the window
        // took.
        const long port = loopback::UnusedPort();
        registry::SaveSettingValue("Port", "14685");
        registry::SaveSettingValue("ListenOnStart", listenOnStart.toStdString());
        frmMain w(AppFolder(), nullptr, std::to_string(port));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.txtPort->text(), QString::number(port));
        QCOMPARE(StatusText(w), Listening(port));
        QCOMPARE(w.lSocket->State(), long(net::sckListening));
        // The box shows the given port, yet filling it at start-up must not store it as typing
        // does.
        QCOMPARE(Stored("Port"), std::string("14685"));
        QCOMPARE(Stored("ListenOnStart"), listenOnStart.toStdString());
        // What the user types is stored as always.
        w.txtPort->setFocus();
        // One key is enough to change the port, for example from 40123 to 4012. The next line
        // compares with whatever the box then holds, so it doesn't depend on where the cursor
        // stood.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(Stored("Port"), w.txtPort->text().toStdString());
    }

    void listenOnStartWithABadPortPutsTheFocusInThePortBox()
    {
        registry::SaveSettingValue("Port", "port");
        registry::SaveSettingValue("ListenOnStart", "1");
        auto w = Start();
        QCOMPARE(StatusText(*w), QStringLiteral("Port is not numeric!"));
        QCOMPARE(StatusColour(*w), QColor(255, 0, 0));
        // The status is set by the time Start() returns, but the focus may need further turns of
        // the event loop to arrive.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->txtPort));
    }

    void thePortBoxTakesOnlyPortNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        // The values lie just outside the range 1 to 65535 or are forms that lenient parsers
        // accept: strtol takes " 80" and "+80", and a floating-point parser reads "8e3" as 8000.
        // The last one doesn't fit into 32 bits. The empty text gets a row name of its own.
        for (const char* text : {"", "abc", "0", "65536", "12a", " 80", "-80", "+80", "8e3", "99999999999"})
            QTest::newRow(text[0] ? text : "empty") << QString::fromLatin1(text);
    }

    void thePortBoxTakesOnlyPortNumbers()
    {
        QFETCH(QString, typed);
        long port = 0;
        // Starts out listening, so that the test can see a rejected port leave the existing socket
        // alone.
        auto w = StartListening(port);
        TypeInto(w->txtPort, typed);
        Click(w->cmdListen);
        QCOMPARE(StatusText(*w), QStringLiteral("Port is not numeric!"));
        QCOMPARE(StatusColour(*w), QColor(255, 0, 0));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->txtPort));
        // The text is stored as it is typed, before Listen judges it, so an invalid port ends up
        // in the settings too.
        QCOMPARE(Stored("Port"), typed.toStdString());
        // Nothing else happened: the old socket still listens.
        QCOMPARE(w->lSocket->State(), long(net::sckListening));

        // Leading zeros still name the port.
        const long other = loopback::UnusedPort();
        // With port 40123 this types "040123". The status repeats the text as typed, while the
        // socket must listen on 40123, so the zero neither selects octal nor makes the text
        // invalid.
        TypeInto(w->txtPort, QStringLiteral("0%1").arg(other));
        Click(w->cmdListen);
        QCOMPARE(StatusText(*w), QStringLiteral("Listenning on port 0%1").arg(other));
        QCOMPARE(StatusColour(*w), QColor(0, 150, 0));
        QCOMPARE(loopback::PortOf(w->lSocket->SocketHandle()), other);
    }

    void aPortInUseCantBeListenedOn()
    {
        // Holds the port for as long as the window tries to listen on it.
        const int holder = loopback::Listen();
        auto w = Start();
        TypeInto(w->txtPort, QString::number(loopback::PortOf(holder)));
        Click(w->cmdListen);
        // Closed before the checks, because a failing QCOMPARE leaves the test at once and would
        // skip it.
        loopback::Close(holder);
        QCOMPARE(StatusText(*w), QStringLiteral("Error on listen, not listenning!"));
        QCOMPARE(StatusColour(*w), QColor(255, 0, 0));
    }

    void aSessionIsShownAndLoggedBetweenItsOwnLines()
    {
        long port = 0;
        auto w = StartListening(port);
        QVERIFY(Session(port, TwoMessages()));
        const std::string expected = kStart + TwoTexts() + kClosed;
        QCOMPARE(Log(), expected);
        // The display follows at its own pace.
        QTRY_COMPARE(w->txtListen->toPlainText(), AsDisplayed(expected));
        // The cursor stands behind the last character, so the display has followed the text to its
        // end.
        QCOMPARE(w->txtListen->textCursor().position(), w->txtListen->toPlainText().size());
        // Listening again for the next run, which appends.
        QCOMPARE(StatusText(*w), Listening(port));
        QCOMPARE(StatusColour(*w), QColor(0, 150, 0));
        // The same stream cut into single bytes by the network.
        QVERIFY(Session(port, TwoMessages(), 1));
        // Cut into pieces of one byte, the stream also has its length bytes, tags and entities
        // split between sends. The result must equal the first session's, added after it.
        QCOMPARE(Log(), expected + expected);
        QTRY_COMPARE(w->txtListen->toPlainText(), AsDisplayed(expected + expected));

        Click(w->cmdClear);
        QVERIFY(w->txtListen->toPlainText().isEmpty());
        // Clear empties the display and leaves the log file as it is.
        QCOMPARE(Log(), expected + expected);
    }

    void aLetterCutBetweenTwoMessagesIsShownWhole()
    {
        // The compiler cuts its text into messages by bytes, so a letter of
        // two bytes can end one message and start the next.
        long port = 0;
        auto w = StartListening(port);
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        QVERIFY(loopback::SendAll(client, Framed({kHeader, "<message level=\"1\">entering /maps/caf\xc3</message>"})));
        // Waits until the first half has been logged before the second is sent; otherwise both
        // could arrive in one read and the cut would not be tested. The log takes the lone byte as
        // it came, without waiting for the rest of the letter.
        QTRY_VERIFY(Log().ends_with("caf\xc3"));
        QVERIFY(loopback::SendAll(client, Framed({"<message level=\"1\">\xa9.map\n</message>"})));
        loopback::Close(client);
        QTRY_VERIFY(Log().ends_with(kClosed));
        QCOMPARE(Log(), kStart + "entering /maps/caf\xc3\xa9.map\r\n" + kClosed);
        // Shown in the system's code page (UTF-8 on Linux, where it is one
        // letter; Windows-1252 on Windows, where it is two).
        QTRY_VERIFY(w->txtListen->toPlainText().contains(QString::fromLocal8Bit("entering /maps/caf\xc3\xa9.map\n")));
    }

    void aConnectionShowsWhoIsConnected()
    {
        long port = 0;
        auto w = StartListening(port);
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        QTRY_COMPARE(StatusText(*w), QStringLiteral("Connected with 127.0.0.1"));
        QCOMPARE(StatusColour(*w), QColor(0, 150, 0));
        QCOMPARE(w->lSocket->State(), long(net::sckConnected));
        // The client hasn't sent anything yet: the opening line is written on connecting, not with
        // the first data.
        QCOMPARE(Log(), kStart);
        loopback::Close(client);
        QTRY_COMPARE(Log(), kStart + kClosed);
    }

    void recordedStreamsAreLoggedAsTheCompilerSaidThem()
    {
        long port = 0;
        auto w = StartListening(port);
        const std::string data = std::string(HARKPOST_FEEDBACK_DATA) + "/";
        QVERIFY(Session(port, ReadFile(data + "error-missingmap.bin"), 7));
        std::string log = Log();
        QVERIFY(log.starts_with(kStart + "2 threads\r\nQ3Map         - v1.0r (c) 1999 Id Software Inc.\r\n"));
        QVERIFY(log.ends_with("No shaderlist.txt found: loading all shaders\r\n"
                              "Script file /srv/q3map/game/testmod/maps/nosuch.map was not found: No such file or "
                              "directory\r\n************ ERROR ************\r\n\r\nDisconnecting\r\n" + kClosed));
        // This recording has no "<" in its text, so one in the log would be a piece of a tag. The
        // next recording has a "<" in a map's name, so the check can't be repeated there.
        QCOMPARE(log.find('<'), std::string::npos);

        QVERIFY(Session(port, ReadFile(data + "entities.bin")));
        // The old length is used before `log` is overwritten, so what remains is the second
        // session alone.
        log = Log().substr(log.size());
        QVERIFY(log.find("entering /srv/q3map/game/testmod/maps/a&amp;b<c>\"d'e.map\r\n") != std::string::npos);
        QVERIFY(log.find("Writing /tmp/peers/game/testmod/maps/a&amp;b<c>\"d'e.bsp\r\n") != std::string::npos);
        QVERIFY(log.ends_with("Disconnecting\r\n" + kClosed));

        // The long leak's polyline message comes cut across three frames:
        // log and display hold it whole, without the frames' length bytes.
        w->cmdClear->click();
        // The log has grown over two sessions; its length now marks where the third one starts.
        const std::size_t before = Log().size();
        QVERIFY(Session(port, ReadFile(data + "longleak.bin"), 100));
        log = Log().substr(before);
        const std::string points = "<point>-11264.000000 128.000000 128.000000</point><point>-12288.000000";
        QVERIFY(log.find(points) != std::string::npos);
        QVERIFY(testsupport::OnlyTextBytes(log));
        // The polyline's line is longer than a display line: it is shown
        // broken into several.
        QTRY_VERIFY(w->txtListen->toPlainText().endsWith(QStringLiteral("[Harkpost] Session closed\n\n")));
        const QString shown = w->txtListen->toPlainText();
        // The breaks that the display puts into a long line may fall inside the searched text, so
        // line feeds are taken out of a copy before looking for it.
        QVERIFY(QString(shown).remove(QLatin1Char('\n')).contains(QString::fromStdString(points)));
        QVERIFY(testsupport::OnlyTextBytes(shown.toStdString()));
    }

    void displayAndLogCanBeSwitchedOff_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("logWritable");
        QTest::newRow("display only") << true << false << true;
        QTest::newRow("log only") << false << true << true;
        QTest::newRow("neither") << false << false << true;
        QTest::newRow("log can't be written") << true << true << false;
    }

    void displayAndLogCanBeSwitchedOff()
    {
        QFETCH(bool, display);
        QFETCH(bool, log);
        QFETCH(bool, logWritable);
        long port = 0;
        auto w = StartListening(port);
        // The folder "missing" is never made, so the window can't create a log there.
        const std::string logPath = logWritable ? LogPath() : AppFolder() + "missing/listen.log";
        if (!logWritable)
            TypeInto(w->txtLogFile, QString::fromStdString(logPath));
        // Both boxes are checked on a first start, so one click switches them off.
        if (!display)
            Click(w->chkDisplay);
        if (!log)
            Click(w->chkLog);
        QCOMPARE(Stored("Display"), std::string(display ? "1" : "0"));
        QCOMPARE(Stored("Log"), std::string(log ? "1" : "0"));

        QVERIFY(Session(port, TwoMessages()));
        const std::string expected = kStart + TwoTexts() + kClosed;
        // When nothing may be logged, the file is expected to read as empty. The next line then
        // checks that it wasn't even created, which an empty text alone would not show.
        QCOMPARE(ReadFile(logPath), log && logWritable ? expected : std::string());
        QCOMPARE(std::filesystem::exists(logPath), log && logWritable);
        QTRY_COMPARE(w->txtListen->toPlainText(), display ? AsDisplayed(expected) : QString());
        // Even when the log can't be written, the session runs to its end and the window goes back
        // to listening without showing an error in its status.
        QCOMPARE(StatusText(*w), Listening(port));
    }

    void theSaveDialogChoosesTheLogFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("no ending") << QStringLiteral("mylog") << QStringLiteral("mylog.log");
        QTest::newRow("capital ending") << QStringLiteral("A.LOG") << QStringLiteral("A.LOG");
        // An ending other than .log is kept and .log is put after it, giving run.txt.log. The row
        // above shows that the comparison ignores case: A.LOG gets no second ending.
        QTest::newRow("other ending") << QStringLiteral("run.txt") << QStringLiteral("run.txt.log");
    }

    void theSaveDialogChoosesTheLogFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        const QString app = QString::fromStdString(AppFolder());
        auto w = Start();
        const QString before = w->txtLogFile->text();

        QString title;
        QString folder;
        QString filter;
        bool confirmsOverwrite = true;
        bool choose = false;
        // Serves both dialogs: it notes what the dialog looks like, then cancels it or picks a
        // name, depending on `choose`. It works on the test's variables by reference, so setting
        // `choose` later changes what it does.
        auto answer = [&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath() + QLatin1Char('/');
            // The name is that of the filter box inside Qt's own file dialog. A dialog without
            // such a box leaves `filter` empty, and the comparison below fails.
            if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                filter = combo->currentText();
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            if (!choose) {
                dialog->reject();
                return;
            }
            testsupport::ChooseInFileDialog(dialog, typed);
        };

        {
            // Must exist before the click, since Click() doesn't come back until the dialog has
            // been closed. The braces end this answer before the next one is set up.
            const ModalAnswer<QFileDialog> cancel(answer);
            Click(w->cmdSaveFile);
        }
        QCOMPARE(title, QStringLiteral("Select the .log filename to use"));
        QCOMPARE(folder, app);
        QCOMPARE(filter, QStringLiteral("Log Files (*.log)"));
        QVERIFY(!confirmsOverwrite);
        // Cancelling must leave the log's path as it was.
        QCOMPARE(w->txtLogFile->text(), before);

        choose = true;
        {
            const ModalAnswer<QFileDialog> choice(answer);
            Click(w->cmdSaveFile);
        }
        QCOMPARE(w->txtLogFile->text(), app + result);
        QCOMPARE(Stored("LogFile"), (app + result).toStdString());
    }

    void deleteLogAsksFirst()
    {
        auto w = Start();
        testsupport::WriteFile(LogPath(), "old session\r\n");
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Copies what is needed while the box is open; by the time the checks run, it has been
        // closed.
        auto look = [&](QMessageBox* box) {
            icon = box->icon();
            title = box->windowTitle();
            text = box->text();
            defaultButton = box->standardButton(box->defaultButton());
        };

        // Return takes the default answer, No.
        {
            const ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
                look(box);
                // Pressed on the box itself rather than on a button, so the box's default button
                // decides the answer.
                QTest::keyClick(box, Qt::Key_Return);
            });
            Click(w->cmdDeleteLog);
        }
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(title, QStringLiteral("Delete Log?"));
        QCOMPARE(text, QStringLiteral("Are you sure you want to totally delete the log:\n") + QString::fromStdString(LogPath()));
        QCOMPARE(defaultButton, QMessageBox::No);
        QVERIFY(std::filesystem::exists(LogPath()));

        auto deleteAnswered = [&w](QMessageBox::StandardButton which) {
            const ModalAnswer<QMessageBox> answer(testsupport::PressButton(which));
            Click(w->cmdDeleteLog);
        };
        deleteAnswered(QMessageBox::Yes);
        QVERIFY(!std::filesystem::exists(LogPath()));

        // A missing log, or a folder named as the log, is left alone.
        deleteAnswered(QMessageBox::Yes);
        // Puts a folder at the path where the log was, which was deleted above. The answer Yes
        // must not remove it, though deleting an empty folder would be possible.
        std::filesystem::create_directories(LogPath());
        deleteAnswered(QMessageBox::Yes);
        QVERIFY(std::filesystem::is_directory(LogPath()));
        QVERIFY(w->isVisible());
    }

    void viewLogOpensTheLogInTheTextEditor()
    {
        QStringList opened;
        // The opener below captures this by reference and returns its current value. Assigning a
        // new outcome later is thus enough to make the next click fail.
        platform::StartResult outcome;
        outcome.ok = true;
        // Stands in for starting an editor: it notes the path and gives back `outcome`, so no
        // program is run.
        viewer::SetTextEditorOpener([&](const QString& path, QWidget*) {
            opened << path;
            return outcome;
        });
        auto w = Start();
        Click(w->cmdViewLog);
        QCOMPARE(opened, QStringList{QString::fromStdString(LogPath())});

        // An editor that can't be started is reported.
        outcome = {false, 13, "gedit: Permission denied"};
        QString title;
        QString text;
        {
            const ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                // PressButton() gives back a function that takes the box; calling it here closes
                // the box once its texts have been copied.
                testsupport::PressButton(QMessageBox::Ok)(box);
            });
            Click(w->cmdViewLog);
        }
        QCOMPARE(title, QStringLiteral("cmdViewLog error"));
        // The number and the text behind it are those of the outcome set above, so the window
        // passes the opener's error on unchanged.
        QCOMPARE(text, QStringLiteral("Error in cmdViewLog:\n#13: gedit: Permission denied"));
        // The opener refers to `opened` and `outcome`, which end with this function, so it must be
        // taken out first.
        viewer::SetTextEditorOpener({});
    }

    void closeWhileListeningRefusesClients()
    {
        long port = 0;
        auto w = StartListening(port);
        Click(w->cmdClose);
        QCOMPARE(StatusText(*w), QStringLiteral("Socket closed and not listenning"));
        QCOMPARE(StatusColour(*w), QColor(Qt::black));
        QCOMPARE(loopback::Connect(port), -1);
        // Reads what the failed connect left behind, so no call that could change errno may be put
        // between the two checks.
        QCOMPARE(errno, ECONNREFUSED);
        // Runs the event loop for a moment, so that a line written with a delay would have reached
        // the file before the next check. Closing a socket that was merely listening logs nothing.
        QTest::qWait(50);
        QVERIFY(!std::filesystem::exists(LogPath()));

        Click(w->cmdListen);
        QCOMPARE(StatusText(*w), Listening(port));
        QVERIFY(Session(port, TwoMessages()));
        QCOMPARE(Log(), kStart + TwoTexts() + kClosed);
    }

    // Close and Listen during a session end it at once with its closing
    // line; the client is read to its end, never closed on (a compiler
    // would die of SIGPIPE), and nothing it sends afterwards is shown,
    // logged or carried into the next session.
    void endingASessionByHandDrainsItsClient_data()
    {
        QTest::addColumn<bool>("listenAgain");
        QTest::newRow("Close") << false;
        QTest::newRow("Listen") << true;
    }

    void endingASessionByHandDrainsItsClient()
    {
        QFETCH(bool, listenAgain);
        long port = 0;
        auto w = StartListening(port);
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        // Repeats the check while running the event loop, which the window needs in order to
        // accept the connection.
        QTRY_COMPARE(w->lSocket->State(), long(net::sckConnected));
        QVERIFY(loopback::SendAll(client, Framed({kHeader, "<message level=\"1\">before\n</message>"})));
        QTRY_COMPARE(Log(), kStart + "before\r\n");

        Click(listenAgain ? w->cmdListen : w->cmdClose);
        const std::string ended = kStart + "before\r\n[Harkpost] Manual session close\r\n\r\n";
        // Compared at once and without QTRY, so the closing line has to be written during the
        // click. It replaces the usual "Session closed" line; the session must not log both.
        QCOMPARE(Log(), ended);
        QCOMPARE(StatusText(*w), listenAgain ? Listening(port) : QStringLiteral("Socket closed and not listenning"));

        // A megabyte more, sent while the window reads it away.
        std::atomic<bool> sent{false};
        std::atomic<bool> sentAll{false};
        // The window reads on the test's thread. Sending this much from there would block as soon
        // as the socket buffers were full, with nobody left to empty them.
        std::thread sender([client, &sent, &sentAll] {
            const std::string more = Frame("<message level=\"1\">after the end\n</message>");
            std::string block;
            while (block.size() < 65536)
                block += more;
            bool ok = true;
            for (int i = 0; i < 16 && ok; ++i)
                ok = loopback::SendAll(client, block);
            // Stored before `sent`, so that whoever sees `sent` set also finds the final result
            // here.
            sentAll = ok;
            sent = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(sent.load(), 20000);
        sender.join();
        QVERIFY2(sentAll.load(), "the client was cut off");
        // The window has taken the data but must not have closed its side, as the client hasn't
        // ended its stream yet.
        QVERIFY(!ClosedByWindow(client));
        ShutdownSend(client);
        // The window closes its end only once the client has closed its own,
        // in order, without a reset.
        QTRY_VERIFY(ClosedByWindow(client));
        // 0 is an orderly end of the stream; a reset would give a negative value.
        QCOMPARE(ReceiveOne(client), 0L);
        loopback::Close(client);
        QCOMPARE(Log(), ended);
        QVERIFY(!w->txtListen->toPlainText().contains(QStringLiteral("after the end")));

        if (!listenAgain)
            Click(w->cmdListen);
        QCOMPARE(StatusText(*w), Listening(port));
        QVERIFY(Session(port, TwoMessages()));
        // The new session's text follows the manual closing line directly, so neither drained
        // bytes nor half a message were left over for it.
        QCOMPARE(Log(), ended + kStart + TwoTexts() + kClosed);
    }

    // Harkpost ends while the compiler still sends: the compiler's stream is
    // read on to its end (by a background process on Linux, a thread the
    // process waits for on Windows), so it is neither refused nor reset.
    void aCompilerStillSendingWhenHarkpostEndsFinishesItsRun()
    {
        long port = 0;
        auto w = StartListening(port);
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        QVERIFY(loopback::SendAll(client, Framed({kHeader, "<message level=\"1\">first\n</message>"})));
        QTRY_VERIFY(Log().ends_with("first\r\n"));
        // Destroys the window in the middle of the session, which is how this test ends Harkpost.
        w.reset();

        // Sent 32 times, this makes 2 MiB, meant to be more than the sockets hold unread. It needs
        // no frames or tags, since it is read only to be dropped. Unlike above, it can be sent
        // from the test's thread, because the reader no longer depends on that thread's event
        // loop.
        const std::string block(65536, 'b');
        for (int i = 0; i < 32; ++i)
            QVERIFY2(loopback::SendAll(client, block), "the compiler was cut off");
        QVERIFY(!ClosedByWindow(client));
        ShutdownSend(client);
        QTRY_VERIFY(ClosedByWindow(client));
        QCOMPARE(ReceiveOne(client), 0L);
        loopback::Close(client);
        // The listening port went with the window.
        net::CSocket again;
        // Whatever reads the client's stream to its end must not keep the listening socket open as
        // well, or this would find the port taken.
        QVERIFY(again.Listen(port));
    }

    void aSecondClientIsRefusedDuringASession()
    {
        long port = 0;
        auto w = StartListening(port);
        const int first = loopback::Connect(port);
        QVERIFY(first >= 0);
        QTRY_COMPARE(w->lSocket->State(), long(net::sckConnected));
        // A refusal, rather than a connection that waits its turn, means that the window doesn't
        // keep its listening socket open during a session.
        QCOMPARE(loopback::Connect(port), -1);
        QCOMPARE(errno, ECONNREFUSED);
        QVERIFY(loopback::SendAll(first, Framed({kHeader, "<message level=\"1\">first\n</message>"})));
        loopback::Close(first);
        QTRY_COMPARE(Log(), kStart + "first\r\n" + kClosed);
        QCOMPARE(StatusText(*w), Listening(port));
    }

    void aResetMidMessageKeepsWhatWasComplete_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("reset before anything was read") << false;
        QTest::newRow("reset after the data was read") << true;
    }

    void aResetMidMessageKeepsWhatWasComplete()
    {
        QFETCH(bool, readFirst);
        long port = 0;
        auto w = StartListening(port);
        const std::string leak = ReadFile(std::string(HARKPOST_FEEDBACK_DATA) + "/leak.bin");
        // Ends the data right after "MAP ", four characters into the text, so the message is left
        // without its end.
        const std::size_t cut = leak.find("MAP LEAKED") + 4;
        // Also catches a recording without that text: npos + 4 wraps round to 3, which fails here.
        QVERIFY(cut > 4);
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        QTRY_COMPARE(w->lSocket->State(), long(net::sckConnected));
        QVERIFY(loopback::SendAll(client, leak.substr(0, cut)));
        // Waits until the last complete message before the cut is in the log. In the other row the
        // reset follows the sending at once, and the window must still log the same text.
        if (readFirst)
            QTRY_VERIFY(Log().ends_with("block size = { 1024 1024 1024 }\r\n"));
        loopback::Reset(client);

        const std::string lost = "[Harkpost] Session lost: Connection reset by peer.\r\n\r\n";
        QTRY_VERIFY(Log().ends_with(lost));
        const std::string log = Log();
        QVERIFY(log.ends_with("block size = { 1024 1024 1024 }\r\n" + lost));
        QVERIFY(log.find("VFS Init: /srv/q3map/game/baseq3/\r\n") != std::string::npos);
        // The incomplete message is dropped whole; its first characters must not show up in the
        // log.
        QCOMPARE(log.find("MAP"), std::string::npos);

        // The next run is served.
        QCOMPARE(StatusText(*w), Listening(port));
        QVERIFY(Session(port, TwoMessages()));
        QCOMPARE(Log(), log + kStart + TwoTexts() + kClosed);
    }

    void aRunawayMessageIsCutAndSaidOnce()
    {
        long port = 0;
        auto w = StartListening(port);
        std::string stream = "<message level=\"1\">";
        // 40 MiB in one message passes the limit of 16 MiB more than twice, so a notice for each
        // overflow would appear repeatedly. The stream also has no header and no frames, which the
        // window accepts.
        stream += std::string(std::size_t(40) << 20, 'x');
        stream += "</message><message level=\"1\">after\n</message>";
        QVERIFY(Session(port, stream));
        // None of the x's are logged, as their message lost its beginning. The message after it is
        // whole again and is logged normally.
        QCOMPARE(Log(), kStart
                     + "[Harkpost] More than 16 MiB arrived without a complete message; the oldest part of it was "
                       "dropped\r\nafter\r\n"
                     + kClosed);
    }

    // One message of 10 MB and then more lines than the display keeps: the
    // display holds the newest lines, none longer than its bound, while the
    // log holds everything, and the window still answers a click.
    void theDisplayKeepsTheNewestLinesWithinItsBounds()
    {
        long port = 0;
        auto w = StartListening(port);
        // Stays below the 16 MiB at which a message is cut, so the log must hold it complete and
        // without a notice.
        const std::string huge(std::size_t(10) << 20, 'x');
        std::string lines;
        for (int i = 0; i < 20000; ++i)
            lines += "line " + std::to_string(i) + "\n";
        const std::string stream = "<message level=\"1\">" + huge + "\n</message><message level=\"1\">" + lines +
                                   "last\n</message>";
        QVERIFY(Session(port, stream));
        QTRY_VERIFY(w->txtListen->toPlainText().endsWith(QStringLiteral("line 19999\nlast\n[Harkpost] Session closed\n\n")));

        const QTextDocument* shown = w->txtListen->document();
        // The text ends with a line feed, which leaves an empty block at the end, hence the one
        // extra.
        QVERIFY(shown->blockCount() <= int(frmMain::kDisplayLines) + 1);
        for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= int(frmMain::kDisplayLineBytes) + 4);
        std::string logged = kStart + huge + "\r\n";
        for (int i = 0; i < 20000; ++i)
            logged += "line " + std::to_string(i) + "\r\n";
        // The bounds apply to the display alone: the log has the 10 MiB line unbroken and all
        // 20000 short ones.
        QCOMPARE(Log(), logged + "last\r\n" + kClosed);

        Click(w->cmdClear);
        QVERIFY(w->txtListen->toPlainText().isEmpty());
    }

    // Text that comes faster than the display takes it waits, cut to the
    // newest lines. Once its session has ended, the rest is shown at once (a
    // piece per turn of the event loop rather than at the pace kept while
    // text comes): the newest lines, in order, then the closing line.
    void theRestOfAnEndedSessionIsShownAtOnceInOrder()
    {
        long port = 0;
        auto w = StartListening(port);
        const int count = 12000; // about 1 MB, more lines than the display keeps
        auto line = [](int i) { return "line " + std::to_string(i) + " " + std::string(80, '.'); };
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line(i) + "\n";
        QVERIFY(Session(port, "<message level=\"1\">" + text + "</message>"));
        QVERIFY(Log().ends_with(line(count - 1) + "\r\n" + kClosed));

        const QTextDocument* shown = w->txtListen->document();
        auto closingLineShown = [shown] {
            // The closing line ends in two line feeds, so two empty blocks follow it and it is the
            // third block from the end. The count is checked first because a shorter document has
            // no such block.
            return shown->blockCount() >= 3 &&
                   shown->lastBlock().previous().previous().text() == QStringLiteral("[Harkpost] Session closed");
        };
        int turns = 0;
        // Counts turns of the event loop instead of waiting for time to pass. Text shown at the
        // slower pace would not be finished after 200 quick turns, which is what the check below
        // looks for.
        for (; !closingLineShown() && turns < 200; ++turns)
            QCoreApplication::processEvents();
        QVERIFY2(closingLineShown(), "the display still waits for the pace after the session ended");

        // The blocks before the closing line (and the empty block it leaves)
        // are the newest lines, one after the other, up to the last.
        QTextBlock block = shown->lastBlock().previous().previous().previous();
        int expected = count - 1;
        int lines = 0;
        for (; block.isValid(); block = block.previous(), --expected, ++lines)
            QCOMPARE(block.text(), QString::fromStdString(line(expected)));
        // Keeps the walk from passing on a display that holds little more than the closing line.
        QVERIFY(lines >= 1000);
        QVERIFY(lines <= int(frmMain::kDisplayLines));
    }
};

QTEST_MAIN(HarkpostWindowTest)
#include "HarkpostWindowTest.moc"
