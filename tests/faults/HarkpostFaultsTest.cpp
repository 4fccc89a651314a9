// Faults met by Harkpost while it runs, through its window: a client that
// sends nothing, one that sends 100 MB without ever completing a message,
// and a settings folder that can't be written.

#include "frmMain.h"

#include "CSocket.h"
#include "DeniedPath.h"
#include "Flood.h"
#include "HarkpostClient.h"
#include "ProcessResources.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/resource.h>

using harkposttest::Framed;
using harkposttest::kHeader;
using testsupport::DeniedPath;
using testsupport::ReadFile;

namespace {

const std::string kStart = "[Harkpost] Start of session with 127.0.0.1\r\n";
const std::string kClosed = "[Harkpost] Session closed\r\n\r\n";

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string OneMessage(const std::string& text)
{
    return Framed({kHeader, "<message level=\"1\">" + text + "\n</message>"});
}

} // namespace

class HarkpostFaultsTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<QTemporaryDir> m_dir;

    std::filesystem::path Root() const { return m_dir->path().toStdString(); }
    std::string AppFolder() const { return (Root() / "app").string() + "/"; }
    std::string Log() const { return ReadFile(AppFolder() + "listen.log"); }
    QString Listening(long port) const { return QStringLiteral("Listenning on port %1").arg(port); }

    std::unique_ptr<frmMain> StartListening(long port)
    {
        registry::SaveSettingValue("Port", std::to_string(port));
        registry::SaveSettingValue("ListenOnStart", "1");
        auto w = std::make_unique<frmMain>(AppFolder());
        w->show();
        w->activateWindow();
        return w;
    }

    static bool Session(long port, const std::string& stream)
    {
        harkposttest::Client client(port, stream);
        return QTest::qWaitFor([&] { return client.Done(); }, 20000) && client.Connected();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        std::filesystem::create_directories(Root() / "app");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((Root() / "config").string()));
        registry::SetSettingsProduct("Harkpost");
    }

    void cleanup() { m_dir.reset(); }

    // A client that connects and sends nothing holds the session but costs
    // nothing while it waits, and the window works on; when it goes, the
    // next compiler run is served.
    void clientThatSendsNothing()
    {
        const long port = loopback::UnusedPort();
        auto w = StartListening(port);
        QCOMPARE(w->lblStatus->text(), Listening(port));
        const int silent = loopback::Connect(port);
        QVERIFY(silent >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected with 127.0.0.1"));
        const double cpu = CpuSeconds();
        QTest::qWait(1000);
        const double used = CpuSeconds() - cpu;
        qInfo("processor time while the client waited 1 s: %.3f s", used);
        QVERIFY2(used < 0.5, "the window spins while the client sends nothing");
        QTest::mouseClick(w->cmdClear, Qt::LeftButton);
        QVERIFY(w->txtListen->toPlainText().isEmpty());
        QVERIFY(w->lblStatus->text().startsWith(QStringLiteral("Connected")));

        ::close(silent);
        QTRY_COMPARE(Log(), kStart + kClosed);
        QCOMPARE(w->lblStatus->text(), Listening(port));
        QVERIFY(Session(port, OneMessage("next")));
        QCOMPARE(Log(), kStart + kClosed + kStart + "next\r\n" + kClosed);
    }

    // 100 MB without a complete message: what waits for the message's end is
    // capped, so memory stays bounded; the cut is said once in the log, and
    // the message after it is logged.
    void hundredMegabytesWithoutAMessage()
    {
        const long port = loopback::UnusedPort();
        auto w = StartListening(port);
        QCOMPARE(w->lblStatus->text(), Listening(port));
        const int client = loopback::Connect(port);
        QVERIFY(client >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected with 127.0.0.1"));
        QVERIFY(loopback::SendAll(client, Framed({kHeader, "<message level=\"1\">"})));
        QTest::qWait(100);

        const double grownMiB =
            faults::HeapGrowthWhileFlooding(client, "</message>" + Framed({"<message level=\"1\">after\n</message>"}),
                                            [&] { return Log().find("after\r\n") != std::string::npos; });
        QVERIFY2(grownMiB >= 0, "the flood was not sent, or the next message never arrived");
        // At most 16 MiB wait for a message's end, in a buffer that never
        // holds more than twice that.
        qInfo("heap in use grew by at most %.1f MiB while 100 MiB arrived", grownMiB);
        QVERIFY2(grownMiB < 48, "the waiting feedback is not capped");

        ::close(client);
        QTRY_VERIFY(Log().ends_with(kClosed));
        QCOMPARE(Log(), kStart +
                            "[Harkpost] More than 16 MiB arrived without a complete message; the oldest part of it "
                            "was dropped\r\nafter\r\n" +
                            kClosed);
        QCOMPARE(w->lblStatus->text(), Listening(port));
    }

    // A settings folder that can't be written: a port typed for this run is
    // listened on and the session is logged; only the storing is lost, and
    // the next start shows what was stored before.
    void settingsFolderThatCantBeWritten()
    {
        const long stored = loopback::UnusedPort();
        registry::SaveSettingValue("Port", std::to_string(stored));
        registry::SaveSettingValue("ListenOnStart", "0");
        const std::filesystem::path file = Root() / "config/Kestrova/Harkpost.conf";
        const std::string before = ReadFile(file);
        QVERIFY(!before.empty());
        DeniedPath denied(file.parent_path(), DeniedPath::Deny::Write);
        if (!denied.Denied())
            QSKIP(denied.Problem().c_str());
        qInfo("settings folder made read-only by: %s", denied.Way().c_str());

        auto w = std::make_unique<frmMain>(AppFolder());
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QCOMPARE(w->txtPort->text(), QString::number(stored));
        const long typed = loopback::UnusedPort();
        QTest::mouseClick(w->txtPort, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->txtPort));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::number(typed));
        QTest::mouseClick(w->chkListenOnStart, Qt::LeftButton);
        QVERIFY(w->chkListenOnStart->isChecked());
        QTest::mouseClick(w->cmdListen, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), Listening(typed));
        QVERIFY(Session(typed, OneMessage("kept")));
        QCOMPARE(Log(), kStart + "kept\r\n" + kClosed);
        QCOMPARE(ReadFile(file), before);

        w.reset();
        denied.Release();
        w = std::make_unique<frmMain>(AppFolder());
        QCOMPARE(w->txtPort->text(), QString::number(stored));
        QVERIFY(!w->chkListenOnStart->isChecked());
    }
};

QTEST_MAIN(HarkpostFaultsTest)
#include "HarkpostFaultsTest.moc"
