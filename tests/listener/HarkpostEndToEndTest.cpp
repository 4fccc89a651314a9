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

// A compiler run on a thread of its own, so the window's event loop keeps
// running while it sends.
class CompilerRun {
public:
    explicit CompilerRun(std::vector<std::string> argv)
        : m_thread([this, argv = std::move(argv)] {
            m_run = RunProgram(argv);
            m_finished = true;
        })
    {
    }
    ~CompilerRun()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Finished() const { return m_finished; }
    // Waits for the end (running the event loop); false when it didn't come.
    bool Wait()
    {
        const bool done = QTest::qWaitFor([this] { return Finished(); }, 30000);
        if (done)
            m_thread.join();
        return done;
    }
    const RunOutput& Output() const { return m_run; }

private:
    RunOutput m_run;
    std::atomic<bool> m_finished = false;
    std::thread m_thread;
};

class HarkpostEndToEndTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<TempFolder> m_folder;
    long m_port = 0;

    // Harkpost listening on a free port, logging into the test's folder.
    std::unique_ptr<frmMain> StartListening()
    {
        auto window = std::make_unique<frmMain>(m_folder->Slashed());
        window->show();
        if (window->lblStatus->text() != QStringLiteral("Listenning on port %1").arg(m_port))
            qWarning("not listening: %s", qPrintable(window->lblStatus->text()));
        return window;
    }

    // box.map in the maps folder of the mod folder `mod`.
    std::string Map(const std::string& mod) const
    {
        const std::filesystem::path maps = *m_folder / "game" / mod / "maps";
        std::filesystem::create_directories(maps);
        const std::string map = (maps / "box.map").string();
        WriteFile(map, ReadFile(std::string(HARKPOST_BUILD_DATA) + "/box.map"));
        return map;
    }

    std::string Log() const { return ReadFile(*m_folder / "listen.log"); }
    std::string Connect() const { return "127.0.0.1:" + std::to_string(m_port); }

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        m_folder = std::make_unique<TempFolder>();
        qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
        registry::SetSettingsProduct("Harkpost");
        m_port = loopback::UnusedPort();
        registry::SaveSettingValue("Port", std::to_string(m_port));
        registry::SaveSettingValue("ListenOnStart", "1");
    }

    void cleanup()
    {
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
    }

    void compilerStagesAreLoggedAsSessions()
    {
        registry::SaveSettingValue("Display", "0");
        auto window = StartListening();
        const std::string map = Map("a&b<c>\"d'e");
        const std::vector<std::vector<std::string>> stages = {
            {"-meta", "-connect", Connect(), map},
            {"-vis", "-fast", "-connect", Connect(), map},
            {"-light", "-fast", "-filter", "-connect", Connect(), map},
        };
        std::string expected;
        for (const std::vector<std::string>& stage : stages) {
            std::vector<std::string> argv = {BinFolder() + "q3map2-standin"};
            argv.insert(argv.end(), stage.begin(), stage.end());
            CompilerRun compiler(argv);
            QVERIFY(compiler.Wait());
            const RunOutput& run = compiler.Output();
            QVERIFY(run.finished);
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.output.find("Disconnecting\n") != std::string::npos);
            expected += "[Harkpost] Start of session with 127.0.0.1\r\n" + AsLogged(run.output)
                + "[Harkpost] Session closed\r\n\r\n";
            QTRY_COMPARE(Log(), expected);
            QCOMPARE(window->lSocket->State(), long(net::sckListening));
        }
        QVERIFY(expected.find("a&amp;b<c>\"d'e/maps/box.map") != std::string::npos);
        QVERIFY(ReadFile(std::filesystem::path(map).replace_extension(".bsp")).ends_with("BSP\nVIS\nLIGHT\n"));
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
        auto window = StartListening();
        const std::string map = Map("baseq3");
        qputenv("Q3MAP2_STANDIN_MODE", "slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "50");
        CompilerRun compiler({BinFolder() + "q3map2-standin", "-meta", "-connect", Connect(), map});
        // Its slow phases are under way.
        const bool sending = QTest::qWaitFor(
            [&] { return Log().find("0...1...") != std::string::npos || compiler.Finished(); }, 20000);
        if (sending && !compiler.Finished()) {
            if (button.isEmpty())
                window.reset();
            else
                QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
        }
        QVERIFY(compiler.Wait());
        QVERIFY(sending);
        const RunOutput& run = compiler.Output();
        QCOMPARE(run.signal, 0);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.find("Disconnecting\n") != std::string::npos);
        QVERIFY(std::filesystem::exists(std::filesystem::path(map).replace_extension(".bsp")));

        const std::string log = Log();
        if (!button.isEmpty())
            QVERIFY(log.ends_with("[Harkpost] Manual session close\r\n\r\n"));
        QCOMPARE(log.find("Disconnecting"), std::string::npos);
    }
};

QTEST_MAIN(HarkpostEndToEndTest)
#include "HarkpostEndToEndTest.moc"
