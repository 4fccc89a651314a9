// Builds with logging through the main window: the Logging Options action,
// the listener a Build starts, and the compiler's feedback of every stage in
// the map's log, with the stand-in compiler run by the batch runner.
#include "frmMain.h"

#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "FeedbackFrames.h"
#include "LoopbackPeer.h"
#include "ModalWatch.h"
#include "OpenInTextEditor.h"
#include "ProgressWait.h"
#include "Process.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestSupport.h"
#include "frmBuildProgress.h"
#include "frmLoggingOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <filesystem>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif
#include <thread>

namespace fs = std::filesystem;
using testsupport::ReadFile;

using testsupport::Frame;

namespace {

// What the status shows when a build of box.map with the stand-in ends.
const QString kBuilt = QStringLiteral("Build succeeded with 2 warnings");

const std::string kOpening = Frame(testsupport::kFeedbackHeader);

// What the log receives for text the compiler printed: the compiler escapes
// '&', '<' and '>'; the log decodes all but "&amp;", and every line ends in
// CR LF.
std::string AsLogged(const std::string& printed)
{
    std::string logged;
    for (char c : printed) {
#ifdef _WIN32
        if (c == '\r') // a Windows program's console lines end in CR LF
            continue;
#endif
        if (c == '&')
            logged += "&amp;";
        else if (c == '\n')
            logged += "\r\n";
        else
            logged += c;
    }
    return logged;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

#ifdef _WIN32
constexpr int kEndSending = SD_SEND;
#else
constexpr int kEndSending = SHUT_WR;
#endif

// True once the listener has closed its end of the client's connection.
bool ClosedByListener(int client)
{
#ifdef _WIN32
    // Windows Sockets tell a closed end by a read that finds the end.
    WSAPOLLFD probe{static_cast<SOCKET>(client), POLLRDNORM, 0};
    if (::WSAPoll(&probe, 1, 0) != 1)
        return false;
    if (probe.revents & (POLLHUP | POLLERR))
        return true;
    char byte = 0;
    return ::recv(static_cast<SOCKET>(client), &byte, 1, MSG_PEEK) <= 0;
#else
    pollfd probe{client, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#endif
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace

class LoggingBuildFlowTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;

    fs::path Log() const { return m_scene->Game() / "logs" / "build_box.log"; }
    QString Listening() const { return QStringLiteral("Listening on %1").arg(m_scene->Port()); }
    QString Relistened() const { return QStringLiteral("Closed, listening on %1").arg(m_scene->Port()); }
    QString Stopped() const { return QStringLiteral("Stopped listening on %1").arg(m_scene->Port()); }

    // True when nothing listens on the build's port: a connection is refused.
    bool Refused() const
    {
        const int client = loopback::Connect(m_scene->Port());
        if (client >= 0) {
            loopback::Close(client);
            return false;
        }
        return errno == ECONNREFUSED;
    }

    // A build that runs until the returned file is removed: one BSP stage
    // whose compiler waits for that and connects nowhere, so the clients of
    // a test are all the listener hears while the build runs.
    fs::path HeldBuild() const
    {
#ifdef _WIN32
        // A batch file of its own, run through cmd.exe by the batch line;
        // ping waits the half second between looks.
        const fs::path compiler = m_scene->Root() / "held-compiler.bat";
        const fs::path hold = m_scene->Root() / "held-compiler.bat.hold";
        testsupport::WriteFile(compiler, "@echo off\r\n:wait\r\nif not exist \"%~f0.hold\" exit /b 0\r\n"
                                         "ping -n 1 -w 500 192.0.2.1 >nul\r\ngoto wait\r\n");
#else
        const fs::path compiler = m_scene->Root() / "held-compiler";
        const fs::path hold = m_scene->Root() / "held-compiler.hold";
        testsupport::WriteFile(compiler, "#!/bin/sh\nwhile [ -e \"$0.hold\" ]; do sleep 0.05; done\n");
#endif
        testsupport::MakeExecutable(compiler);
        testsupport::WriteFile(hold, "");
        registry::SaveSettingValue("Q3Map2", compiler.string());
        registry::SaveSettingValue("VIS", "0");
        registry::SaveSettingValue("LIGHT", "0");
        return hold;
    }

    // No compiler stage: the build runs only a BSPC that does nothing and
    // sends no feedback, so what connects afterwards is all the listener
    // hears. (A build with no stage at all would start nothing, not even
    // the listener.)
    void NoStages()
    {
        for (const char* stage : {"BSP", "VIS", "LIGHT"})
            registry::SaveSettingValue(stage, "0");
#ifdef _WIN32
        const fs::path bspc = m_scene->Root() / "quiet-bspc.bat";
        testsupport::WriteFile(bspc, "@exit /b 0\r\n");
#else
        const fs::path bspc = m_scene->Root() / "quiet-bspc";
        testsupport::WriteFile(bspc, "#!/bin/sh\nexit 0\n");
#endif
        testsupport::MakeExecutable(bspc);
        registry::SaveSettingValue("BSPCExe", bspc.string());
        registry::SaveSettingValue("BSPC", "1");
    }

    // The compiler lines of the map's batch file, split into arguments.
    std::vector<std::vector<std::string>> CompilerLines(const std::string& map = "box") const
    {
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : Lines(ReadFile(m_scene->App() / (map + ".bat"))))
            if (line.find("q3map2-standin") != std::string::npos)
                lines.push_back(platform::SplitCommandLine(line));
        return lines;
    }

    // Runs one compiler line again, sending to `port`, and returns what it
    // printed: the texts of its messages.
    static std::string RunAgain(std::vector<std::string> argv, long port)
    {
        for (std::string& arg : argv)
            if (arg.rfind("127.0.0.1:", 0) == 0)
                arg = "127.0.0.1:" + std::to_string(port);
        testsupport::RunOutput run = testsupport::RunProgram(argv);
        return run.finished ? run.output : std::string();
    }

private slots:
    void init()
    {
        // Characters that the stream escapes, so decoding shows in the log.
        // (Windows' file names can't hold '<' or '>'; the '&' is what
        // cmd.exe reads as the end of a command outside quotes.)
#ifdef _WIN32
        m_scene = std::make_unique<testsupport::BuildScene>("Quake III & Co");
#else
        m_scene = std::make_unique<testsupport::BuildScene>("Quake III & <Co>");
#endif
        m_scene->UseLogging(m_scene->Game() / "logs");
        // Builds of the unchanged map run every stage again, each logged.
        registry::SaveSettingValue("OnlyWhatChanged", "0");
    }
    void cleanup()
    {
        m_scene.reset();
        viewer::SetTextEditorOpener({});
    }

    void loggingOptionsActionAppliesTheAvailabilityRule()
    {
        registry::SaveSettingValue("SetLog", "False");
        frmMain w(m_scene->App().string());
        w.show();
        QVERIFY(!w.chkUseLogging->isEnabled());
        QVERIFY(!w.chkUseLogging->isChecked());
        const QString hint = QStringLiteral("You must set the Logging Options before using this");
        QCOMPARE(w.chkUseLogging->toolTip(), hint);

        // Cancel leaves logging unavailable.
        QString seen;
        auto answered = [&seen, &w](const char* button) {
            const testsupport::ModalAnswer<frmLoggingOptions> answer([&seen, button](frmLoggingOptions* dialog) {
                seen = dialog->windowTitle();
                QCOMPARE(dialog->parentWidget()->objectName(), QStringLiteral("frmMain"));
                QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
            });
            QTest::mouseClick(w.cmdLoggingOptions, Qt::LeftButton);
        };
        answered("cmdCancel");
        QCOMPARE(seen, QStringLiteral("Logging Options"));
        QVERIFY(!w.chkUseLogging->isEnabled());
        QCOMPARE(w.chkUseLogging->toolTip(), hint);

        // Saving the shown values makes it available, still unchecked.
        seen.clear();
        answered("cmdSave");
        QCOMPARE(seen, QStringLiteral("Logging Options"));
        QCOMPARE(QString::fromStdString(registry::GetSettingValue("SetLog", "")), QStringLiteral("True"));
        QVERIFY(w.chkUseLogging->isEnabled());
        QCOMPARE(w.chkUseLogging->toolTip(), QString());
        QVERIFY(!w.chkUseLogging->isChecked());
    }

    void buildLogsTheFeedbackOfEveryStage()
    {
        testsupport::WriteFile(Log(), "old log\r\n");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(w->chkUseLogging->isChecked());
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), Listening());
        QCOMPARE(w->LogPort, int(m_scene->Port()));
        QCOMPARE(w->lblFile->text(), QStringLiteral("build_box.log"));
        QVERIFY(w->cmdView->isEnabled());
        const auto lines = CompilerLines();
        QCOMPARE(lines.size(), size_t(3));
        for (const auto& argv : lines) {
            QVERIFY(argv.size() > 3);
            QCOMPARE(argv[argv.size() - 3], std::string("-connect"));
            QCOMPARE(argv[argv.size() - 2], "127.0.0.1:" + std::to_string(m_scene->Port()));
        }

        // Every stage ends with "Disconnecting"; the end of the build shows
        // over the listener's text, which stays in the tooltip: the port is
        // held only while the build runs.
        QTRY_COMPARE_WITH_TIMEOUT(Count(ReadFile(Log()), "Disconnecting\r\n"), size_t(3), 20000);
        QTRY_COMPARE(w->lblStatus->text(), kBuilt);
        QTRY_VERIFY2(w->lblStatus->toolTip().endsWith(Stopped()), qPrintable(w->lblStatus->toolTip()));
        QVERIFY(Refused());

        // The same compiler lines, run again towards a listener that only
        // takes the connection, print exactly the texts they send.
        const int sink = loopback::Listen();
        const long sinkPort = loopback::PortOf(sink);
        std::string printed;
        for (const auto& argv : lines)
            printed += RunAgain(argv, sinkPort);
        loopback::Close(sink);
        QVERIFY(printed.find("--- Light ---") != std::string::npos);
        const std::string expected = AsLogged(printed);
        QCOMPARE(ReadFile(Log()), expected);
#ifdef _WIN32
        QVERIFY(expected.find("Quake III &amp; Co") != std::string::npos);
#else
        QVERIFY(expected.find("Quake III &amp; <Co>") != std::string::npos);
#endif

        // The next Build starts a fresh log, there from the start, and finds
        // the same port free.
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), Listening());
        QVERIFY(fs::is_regular_file(Log()));
        QVERIFY(ReadFile(Log()).find("Disconnecting") == std::string::npos);
        QVERIFY(w->cmdView->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(Count(ReadFile(Log()), "Disconnecting\r\n"), size_t(3), 20000);
        QTRY_COMPARE(w->lblStatus->text(), kBuilt);
        QTRY_VERIFY(w->lblStatus->toolTip().endsWith(Stopped()));
        QCOMPARE(ReadFile(Log()), expected);
        QVERIFY(Refused());
    }

    // The compiler can't send text that is not plain ASCII: from the
    // message that holds some on, its feedback is empty and "Disconnecting"
    // never comes, though the stage builds. Each such stage is done with a
    // warning, and the log takes the rest of its lines from its console, so
    // it holds every line the compiler printed, once, in order.
#ifndef _WIN32
    // Left out on Windows: the compiler's lines are in the system's code
    // page there (Windows-1252 under Wine), and under Wine the build of the
    // first case never ends.
    void textThatIsNotPlainAsciiLosesNothing_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("texture");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("notes");
        QTest::newRow("the map's path") << QStringLiteral("\u00fcmlaut") << false
                                        << "BSP:done with 1 warning VIS:done with 1 warning LIGHT:done with 1 warning"
                                        << "Build succeeded with 3 warnings" << 3;
        // The stream brings the stage's first lines and stops at the warning
        // that names the texture.
        QTest::newRow("a texture's name") << QStringLiteral("box") << true
                                          << "BSP:done with 1 warning VIS:done LIGHT:done"
                                          << "Build succeeded with 1 warning" << 1;
    }

    void textThatIsNotPlainAsciiLosesNothing()
    {
        QFETCH(QString, map);
        QFETCH(bool, texture);
        QFETCH(QString, rows);
        QFETCH(QString, outcome);
        QFETCH(int, notes);
        // A plain game folder: the stream's "&amp;" would stand beside the
        // console's '&'.
        m_scene.reset();
        m_scene = std::make_unique<testsupport::BuildScene>("game");
        m_scene->UseLogging(m_scene->Game() / "logs");
        const fs::path maps = m_scene->Game() / "baseq3/maps";
        std::string text = ReadFile(maps / "box.map");
        for (std::size_t at = text.find("base_floor/concrete"); texture && at != std::string::npos;
             at = text.find("base_floor/concrete", at))
            text.replace(at, 19, "base_floor/b\xc3\xa9ton");
        fs::remove(maps / "box.map");
        testsupport::WriteFile(maps / (map.toStdString() + ".map"), text);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 30000);
        QTRY_COMPARE(w->lblStatus->text(), outcome);
        QStringList shown;
        for (int i = 0; i < window->lstStages->topLevelItemCount(); ++i)
            shown << window->lstStages->topLevelItem(i)->text(frmBuildProgress::ColStage) + QLatin1Char(':') +
                         window->lstStages->topLevelItem(i)->text(frmBuildProgress::ColState);
        QCOMPARE(shown.join(QLatin1Char(' ')), rows);

        // The same compiler lines, run again towards a listener that only
        // takes the connection, print what the log must hold.
        const fs::path log = m_scene->Game() / "logs" / ("build_" + map.toStdString() + ".log");
        const auto lines = CompilerLines(map.toStdString());
        QCOMPARE(lines.size(), size_t(3));
        const int sink = loopback::Listen();
        std::string printed;
        for (const auto& argv : lines)
            printed += RunAgain(argv, loopback::PortOf(sink));
        loopback::Close(sink);
        QVERIFY(printed.find("Disconnecting") != std::string::npos);
        // The log: each note on a line of its own, and every printed line
        // once, in order, around them.
        const std::string logged = ReadFile(log);
        const std::string note = "[Orvane] ";
        std::string withoutNotes;
        int found = 0;
        for (const std::string& line : Lines(logged)) {
            if (line.rfind(note, 0) == 0) {
                ++found;
                QVERIFY2(line.find(": the compiler's feedback stopped early; ") != std::string::npos, line.c_str());
                continue;
            }
            withoutNotes += line + "\r\n";
        }
        QCOMPARE(found, notes);
        QCOMPARE(withoutNotes, AsLogged(printed));
        if (texture) {
            // What the stream brought comes first, once.
            QVERIFY(logged.find("--- BSP ---\r\n") < logged.find(note));
            QVERIFY(logged.find("the rest of its output") != std::string::npos);
        }
        // The live log has the lines too, and says why.
        QStringList live;
        for (int i = 0; i < window->lstLog->model()->rowCount(); ++i)
            live << window->lstLog->model()->index(i, 0).data().toString();
        QVERIFY2(live.contains(QStringLiteral("Writing ") + QString::fromStdString((maps / (map.toStdString() +
                                                                                         ".bsp")).string())),
                 qPrintable(live.join(QLatin1Char('\n'))));
        const QStringList ended = live.filter(QStringLiteral("BSP: done with 1 warning in "));
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended[0].endsWith(QStringLiteral(" (the compiler's feedback stopped early)")));
    }
#endif

    void oneClientAtATimeAndAResetLosesNothingComplete()
    {
        const fs::path hold = HeldBuild();
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), Listening());
        // The clients below come while the build runs.
        const int first = loopback::Connect(m_scene->Port());
        QVERIFY(first >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected (127.0.0.1)"));
        // A second client while the first one sends is not served: nothing
        // it sends reaches the log, and it is read to its end instead of
        // being cut off (a compiler would die of that).
        const int intruder = loopback::Connect(m_scene->Port());
        QVERIFY(intruder >= 0);
        QVERIFY(loopback::SendAll(intruder, kOpening + Frame("<message level=\"1\">intruder\n</message>")));
        QTest::qWait(50);
        QVERIFY(!ClosedByListener(intruder));
        ::shutdown(intruder, kEndSending);
        QTRY_VERIFY(ClosedByListener(intruder));
        char byte;
        QCOMPARE(int(::recv(intruder, &byte, 1, 0)), 0);
        loopback::Close(intruder);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Connected (127.0.0.1)"));

        QVERIFY(loopback::SendAll(first, kOpening + Frame("<message level=\"1\">kept &lt;1&gt;\n</message>") +
                                             Frame("<message level=\"1\">lost with the res")));
        loopback::Reset(first);
        QTRY_COMPARE(w->lblStatus->text(), Relistened());
        QCOMPARE(ReadFile(Log()), std::string("kept <1>\r\n"));

        const int second = loopback::Connect(m_scene->Port());
        QVERIFY(second >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected (127.0.0.1)"));
        QVERIFY(loopback::SendAll(second, kOpening + Frame("<message level=\"2\">next\n</message>")));
        loopback::Close(second);
        QTRY_COMPARE(w->lblStatus->text(), Relistened());
        QCOMPARE(ReadFile(Log()), std::string("kept <1>\r\nnext\r\n"));

        // Once the build has ended nobody listens: a compiler run started
        // afterwards (from a shell, for another map) is refused rather than
        // written into this map's log.
        fs::remove(hold);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 20000);
        QTRY_VERIFY(w->lblStatus->toolTip().endsWith(Stopped()));
        QVERIFY(Refused());
        const std::string map = (m_scene->Game() / "baseq3/maps/box.map").string();
        RunAgain({(m_scene->Bin() / "q3map2-standin").string(), "-meta", "-connect",
                  "127.0.0.1:" + std::to_string(m_scene->Port()), map},
                 m_scene->Port());
        QVERIFY(Refused());
        QCOMPARE(ReadFile(Log()), std::string("kept <1>\r\nnext\r\n"));
    }

    // A connection still open when the build ends (a stopped compiler's
    // closes a moment later) is read to its end and logged, though the port
    // is given up at once, and doesn't hide the outcome when it closes: the
    // listener's text goes to the tooltip.
    void aConnectionThatOutlivesTheBuildLeavesTheOutcomeShown()
    {
        const fs::path hold = HeldBuild();
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        const int client = loopback::Connect(m_scene->Port());
        QVERIFY(client >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected (127.0.0.1)"));
        fs::remove(hold);
        QTRY_VERIFY_WITH_TIMEOUT(w->lblStatus->text().startsWith(QStringLiteral("Build ")), 20000);
        const QString outcome = w->lblStatus->text();
        QVERIFY(Refused());

        QVERIFY(!ClosedByListener(client));
        QVERIFY(loopback::SendAll(client, kOpening + Frame("<message level=\"1\">after the end\n</message>")));
        loopback::Close(client);
        QTRY_VERIFY2(w->lblStatus->toolTip().endsWith(Stopped()), qPrintable(w->lblStatus->toolTip()));
        QCOMPARE(w->lblStatus->text(), outcome);
        QVERIFY2(ReadFile(Log()).find("after the end\r\n") != std::string::npos, ReadFile(Log()).c_str());
        QVERIFY(Refused());
    }

    // Without logging nothing is written into a log: the last build's stays
    // as it was, and View goes on showing it. With no Logging Options saved
    // there is no log at all, and none to view.
    void aBuildWithoutLoggingLeavesTheLastLog()
    {
        QStringList opened;
        viewer::SetTextEditorOpener([&opened](const QString& path, QWidget*) {
            opened << path;
            return platform::StartResult{true, 0, {}};
        });
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 20000);
        QTRY_COMPARE(Count(ReadFile(Log()), "Disconnecting\r\n"), size_t(3));
        const std::string logged = ReadFile(Log());

        QTest::mouseClick(w->chkUseLogging, Qt::LeftButton, {}, QPoint(6, w->chkUseLogging->height() / 2));
        QVERIFY(!w->chkUseLogging->isChecked());
        progress::BuildSession* logging = w->Builds().Latest();
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(w->Builds().Latest() != logging);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 20000);
        QCOMPARE(ReadFile(Log()), logged);
        QCOMPARE(w->lblFile->text(), QStringLiteral("build_box.log"));
        QVERIFY(w->cmdView->isEnabled());
        QTest::mouseClick(w->cmdView, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QString::fromStdString(Log().string())});
        w.reset();

        m_scene.reset();
        m_scene = std::make_unique<testsupport::BuildScene>("game");
        w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(!w->chkUseLogging->isEnabled());
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest() && w->Builds().Latest()->Ended(), 20000);
        QCOMPARE(w->lblFile->text(), QString());
        QVERIFY(!w->cmdView->isEnabled());
        QVERIFY(!fs::exists(m_scene->App() / ".log"));
    }

    void noValidPortBuildsWithoutConnect()
    {
        NoStages();
        registry::SaveSettingValue("AutoIncrement", "0");
        const int taken = loopback::Listen(m_scene->Port());
        registry::SaveSettingValue("VIS", "1");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        loopback::Close(taken);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("No valid port found"));
        QCOMPARE(w->LogPort, 0);
        QVERIFY(!w->cmdView->isEnabled());
        QCOMPARE(w->lblFile->text(), QString());
        const std::string batch = ReadFile(m_scene->App() / "box.bat");
        QVERIFY(batch.find(" -vis ") != std::string::npos);
        QVERIFY(batch.find("-connect") == std::string::npos);
        QVERIFY(w->cmdPlay->isEnabled());
    }

    void portSettingThatIsNoNumberStopsTheBuild()
    {
        registry::SaveSettingValue("Port", "seven");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QString title, text;
        {
            const testsupport::ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
                title = box->windowTitle();
                text = box->text();
                testsupport::PressButton(QMessageBox::Ok)(box);
            });
            QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        }
        QCOMPARE(title, QStringLiteral("cmdBuild error"));
        QVERIFY2(text.startsWith(QStringLiteral("Error in cmdBuild:\r\n#22: ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Port")));
        QVERIFY(!fs::exists(m_scene->App() / "box.bat"));
        QVERIFY(!w->cmdPlay->isEnabled());
    }

    void droppedFeedbackIsToldInTheStatus()
    {
        const fs::path hold = HeldBuild();
        registry::SaveSettingValue("LogDir", (m_scene->Game() / "no such folder").string() + "/");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QCOMPARE(w->lblStatus->text(), Listening());
        // No log could be made: its name shows, but there is nothing to view.
        QCOMPARE(w->lblFile->text(), QStringLiteral("build_box.log"));
        QVERIFY(!w->cmdView->isEnabled());

        const int client = loopback::Connect(m_scene->Port());
        QVERIFY(client >= 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Connected (127.0.0.1)"));
        // More than 16 MiB that can't be written; sent from a thread so the
        // window can take it in meanwhile.
        // How long that takes depends on the machine: the wait goes on while
        // the window reads.
        const std::atomic<int> handle{client};
        std::atomic<std::uint64_t> bytes{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> sent{false};
        loopback::SetTimeouts(client, 1);
        std::thread sender([client, &bytes, &stop, &sent] {
            const std::string message = Frame("<message level=\"1\">" + std::string(1000, 'x') + "\n</message>");
            std::string block;
            for (int i = 0; i < 1024; ++i)
                block += message;
            for (int i = 0; i < 17 && testsupport::SendCounted(client, block, bytes, stop); ++i) {
            }
            sent = true;
        });
        const bool done = testsupport::WaitWhileProgressing([&sent] { return sent.load(); },
                                                            testsupport::ReadByFarEnd(handle, bytes));
        stop = true;
        sender.join();
        QVERIFY2(done, "the window stopped reading");
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Log unwritable, data lost"));
        QVERIFY(w->lblStatus->toolTip().contains(QStringLiteral("16 MiB")));
        loopback::Close(client);
        QTRY_COMPARE(w->lblStatus->text(), Relistened());
        QVERIFY(!fs::exists(m_scene->Game() / "no such folder"));
        fs::remove(hold);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 20000);
    }
};

QTEST_MAIN(LoggingBuildFlowTest)
#include "LoggingBuildFlowTest.moc"
