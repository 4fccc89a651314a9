// Harkpost receiving the stand-in compiler's stream for all three stages of
// a map whose path holds & < > " and '.

#include "frmMain.h"

#include "CSocket.h"
#include "LoopbackPeer.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

// What the log holds for text that the compiler printed: its own lines
// end in CR LF, and "&", which the stream carries as "&amp;", stays so.
std::string AsLogged(const std::string& printed)
{
    std::string logged;
    for (char c : printed) {
        if (c == '\n')
            logged += "\r\n";
        else if (c == '&')
            logged += "&amp;";
        else
            logged += c;
    }
    return logged;
}

} // namespace

class HarkpostEndToEndTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;

private slots:
    void compilerStagesAreLoggedAsSessions()
    {
        QTemporaryDir config;
        TempFolder folder;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        registry::SetSettingsProduct("Harkpost");
        const long port = loopback::UnusedPort();
        registry::SaveSettingValue("Port", std::to_string(port));
        registry::SaveSettingValue("ListenOnStart", "1");
        registry::SaveSettingValue("Display", "0");
        frmMain window(folder.Slashed());
        window.show();
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Listenning on port %1").arg(port));

        const std::filesystem::path maps = folder / "game" / "a&b<c>\"d'e" / "maps";
        std::filesystem::create_directories(maps);
        const std::string map = (maps / "box.map").string();
        WriteFile(map, ReadFile(std::string(HARKPOST_BUILD_DATA) + "/box.map"));

        const std::string connect = "127.0.0.1:" + std::to_string(port);
        const std::vector<std::vector<std::string>> stages = {
            {"-meta", "-connect", connect, map},
            {"-vis", "-fast", "-connect", connect, map},
            {"-light", "-fast", "-filter", "-connect", connect, map},
        };
        std::string expected;
        for (const std::vector<std::string>& stage : stages) {
            std::vector<std::string> argv = {BinFolder() + "q3map2-standin"};
            argv.insert(argv.end(), stage.begin(), stage.end());
            RunOutput run;
            std::atomic<bool> finished = false;
            std::thread compiler([&] {
                run = RunProgram(argv);
                finished = true;
            });
            QVERIFY(QTest::qWaitFor([&] { return finished.load(); }, 30000));
            compiler.join();
            QVERIFY(run.finished);
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.output.find("Disconnecting\n") != std::string::npos);
            expected += "[Harkpost] Start of session with 127.0.0.1\r\n" + AsLogged(run.output)
                + "[Harkpost] Session closed\r\n\r\n";
            QTRY_COMPARE(ReadFile(folder / "listen.log"), expected);
            QCOMPARE(window.lSocket->State(), long(net::sckListening));
        }
        QVERIFY(expected.find("a&amp;b<c>\"d'e/maps/box.map") != std::string::npos);
        QVERIFY(ReadFile(maps / "box.bsp").ends_with("BSP\nVIS\nLIGHT\n"));
    }

    // Close or Listen pressed, or Harkpost ended, while a stage of the
    // compiler sends: the session ends at once, and the compiler still
    // finishes its run.
    void aSessionEndedByHandLetsTheCompilerFinish_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Close") << QStringLiteral("cmdClose");
        QTest::newRow("Listen") << QStringLiteral("cmdListen");
        QTest::newRow("Harkpost ends") << QString();
    }

    void aSessionEndedByHandLetsTheCompilerFinish()
    {
        QFETCH(QString, button);
        QTemporaryDir config;
        TempFolder folder;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        registry::SetSettingsProduct("Harkpost");
        const long port = loopback::UnusedPort();
        registry::SaveSettingValue("Port", std::to_string(port));
        registry::SaveSettingValue("ListenOnStart", "1");
        auto window = std::make_unique<frmMain>(folder.Slashed());
        window->show();
        QCOMPARE(window->lblStatus->text(), QStringLiteral("Listenning on port %1").arg(port));

        const std::filesystem::path maps = folder / "game" / "baseq3" / "maps";
        std::filesystem::create_directories(maps);
        const std::string map = (maps / "box.map").string();
        WriteFile(map, ReadFile(std::string(HARKPOST_BUILD_DATA) + "/box.map"));

        qputenv("Q3MAP2_STANDIN_MODE", "slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "50");
        RunOutput run;
        std::atomic<bool> finished = false;
        std::thread compiler([&] {
            run = RunProgram({BinFolder() + "q3map2-standin", "-meta", "-connect", "127.0.0.1:" + std::to_string(port),
                              map});
            finished = true;
        });
        // Its slow phases are under way.
        const bool sending = QTest::qWaitFor(
            [&] { return ReadFile(folder / "listen.log").find("0...1...") != std::string::npos || finished; }, 20000);
        if (sending && !finished) {
            if (button.isEmpty())
                window.reset();
            else
                QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
        }
        const bool done = QTest::qWaitFor([&] { return finished.load(); }, 30000);
        compiler.join();
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
        QVERIFY(sending);
        QVERIFY(done);
        QCOMPARE(run.signal, 0);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.find("Disconnecting\n") != std::string::npos);
        QVERIFY(std::filesystem::exists(maps / "box.bsp"));

        const std::string log = ReadFile(folder / "listen.log");
        if (!button.isEmpty())
            QVERIFY(log.ends_with("[Harkpost] Manual session close\r\n\r\n"));
        QCOMPARE(log.find("Disconnecting"), std::string::npos);
    }
};

QTEST_MAIN(HarkpostEndToEndTest)
#include "HarkpostEndToEndTest.moc"
