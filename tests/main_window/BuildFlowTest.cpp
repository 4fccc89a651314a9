// Whole flows through the main window: a map is selected, built by the
// stand-in compiler through the batch runner, viewed and played.
#include "frmMain.h"

#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "ModalWatch.h"
#include "OpenInTextEditor.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ModalAnswer;
using testsupport::ReadFile;
using testsupport::ShownMessage;
using testsupport::WriteFile;

class BuildFlowTest : public QObject {
    Q_OBJECT

private:
    // As in the program: the sockets of the batch runner's reports are served.
    net::QtNotificationChannel m_channel;
    // Null between tests: made in init and dropped in cleanup.
    std::unique_ptr<testsupport::BuildScene> m_scene;

    void SelectEntry(frmMain& w, const QString& entry)
    {
        // Entries are listed with the system's separator.
        auto items = w.lstMaps->findItems(QDir::toNativeSeparators(entry), Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        w.lstMaps->setCurrentItem(items.front());
    }

private slots:
    void init()
    {
        m_scene = std::make_unique<testsupport::BuildScene>("Quake III");
#ifdef _WIN32
        // The game stand-in records its arguments beside itself, in
        // game-standin.txt ("arg <argument>" each).
        fs::copy_file(m_scene->Tool("game-standin"), m_scene->Game() / "quake3.exe");
        // It ends on its own soon after, leaving nothing running after the suite.
        qputenv("GAME_STANDIN_LIMIT_MS", "3000");
        registry::SaveSettingValue("GameExe", (m_scene->Game() / "quake3.exe").string());
#else
        // The game stand-in records its arguments, one per line.
        WriteFile(m_scene->Game() / "quake3",
                  "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/played.txt\"\n");
        testsupport::MakeExecutable(m_scene->Game() / "quake3");
#endif
        registry::SaveSettingValue("BSPCExe", m_scene->Tool("bspc-standin").string());
        registry::SaveSettingValue("BSPC", "1");
        // The map is built again as it was: every stage runs each time.
        registry::SaveSettingValue("OnlyWhatChanged", "0");
    }

    void cleanup()
    {
        m_scene.reset();
        // The opener set by a test may hold a reference to a local list of that test, so it must
        // not outlive it. This runs after a failed check too.
        viewer::SetTextEditorOpener({});
    }

    void buildRunsTheStagesAndEnablesPlay()
    {
        registry::SaveSettingValue("LogDir", (m_scene->Game() / "logs").string() + "/");
        registry::SaveSettingValue("LogFilename", "build_%f");
        WriteFile(m_scene->Game() / "logs/build_box.log", "old log");
        frmMain w(m_scene->App().string());
        w.show();
        QTRY_COMPARE(w.lstMaps->count(), 1);
        SelectEntry(w, "baseq3/maps/box.map");
        QVERIFY(!w.cmdPlay->isEnabled());
        w.cmdBuild->click();

        const std::string q = "\"" + m_scene->Tool("q3map2-standin").string() + "\" -fs_basepath \"" +
                              m_scene->Game().string() + "\" -fs_game \"baseq3\"";
        // The batch file names what lies below the game folder with the system's separator.
        const auto below = [&](const char* relative) {
            return (m_scene->Game() / fs::path(relative).make_preferred()).string();
        };
        const std::string map = "\"" + below("baseq3/maps/box.map") + "\"";
        const std::string expected = q + " -meta " + map + "\r\n" +
                                     q + " -vis " + map + "\r\n" +
                                     q + " -light -fast -filter " + map + "\r\n" +
                                     "pushd \"" + below("baseq3/maps") + "\"\r\n" +
                                     "\"" + m_scene->Tool("bspc-standin").string() + "\" -bsp2aas \"" +
                                     below("baseq3/maps/box.bsp") + "\" -forcesidesvisible\r\n" +
                                     "popd\r\n";
        QCOMPARE(QString::fromStdString(ReadFile(m_scene->App() / "box.bat")), QString::fromStdString(expected));
        QVERIFY(w.cmdPlay->isEnabled());
        // Without logging no log is written: the last one stays as it was,
        // and View has none of this build's to show.
        QVERIFY(!w.cmdView->isEnabled());
        QCOMPARE(w.lblFile->text(), QString());
        QCOMPARE(w.LogFileTag(), std::string());
        QCOMPARE(ReadFile(m_scene->Game() / "logs/build_box.log"), std::string("old log"));
        QCOMPARE(w.LogPort, 0);
        QCOMPARE(w.MadeBatches().Paths().size(), 1u);
        QCOMPARE(fs::path(w.MadeBatches().Paths().front()).make_preferred(), (m_scene->App() / "box.bat").make_preferred());

        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(m_scene->Game() / "baseq3/maps/box.aas"), 20000);
        QVERIFY(fs::exists(m_scene->Game() / "baseq3/maps/box.bsp"));
        // BSPC ran in the map's folder: its log lies beside the map.
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(m_scene->Game() / "baseq3/maps/bspc.log"), 10000);
        QVERIFY(ReadFile(m_scene->Game() / "baseq3/maps/bspc.log").find("BSPC version") != std::string::npos);

        w.cmdPlay->click();
#ifdef _WIN32
        QTRY_VERIFY_WITH_TIMEOUT(
            ReadFile(m_scene->Game() / "game-standin.txt").find("arg +devmap\narg box\n") != std::string::npos, 10000);
#else
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(m_scene->Game() / "played.txt"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(m_scene->Game() / "played.txt").find("+devmap\nbox\n") != std::string::npos,
                                 5000);
#endif
    }

    // box.map was built before; box.bsp selected with BSPC at None has
    // nothing to run. Build (its caption "BSPC") says so in a box and
    // touches nothing: no listener, no log, no batch file, no terminal.
    void aBspEntryWithNothingToRunTouchesNothing()
    {
        m_scene->UseLogging(m_scene->Root() / "logs");
        registry::SaveSettingValue("BSPC", "0");
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", m_scene->Game() / "baseq3/maps/box.bsp");
        const fs::path log = m_scene->Root() / "logs/build_box.log";
        const fs::path batch = m_scene->App() / "box.bat";
        WriteFile(log, "the last build's log");
        WriteFile(batch, "the last build's batch file");
        auto w = m_scene->StartActive();
        QVERIFY(w);
        QVERIFY(w->optBSPC[0]->isChecked());

        // The .bsp files listed, as a user types the pattern.
        w->cmbSearch->lineEdit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("*.bsp"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!w->IsSearching() && w->lstMaps->count() == 1 &&
                    w->lstMaps->item(0)->text() == QDir::toNativeSeparators("baseq3/maps/box.bsp"));
        QTest::mouseClick(w->lstMaps->viewport(), Qt::LeftButton, {},
                          w->lstMaps->visualItemRect(w->lstMaps->item(0)).center());
        QCOMPARE(w->cmdBuild->text(), QStringLiteral("&BSPC"));

        QList<ShownMessage> boxes;
        {
            const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
            QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Build"));
        QCOMPARE(boxes[0].text, QStringLiteral("Nothing to build: every stage of box.bsp is None"));
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(ReadFile(log), std::string("the last build's log"));
        QCOMPARE(ReadFile(batch), std::string("the last build's batch file"));
        QVERIFY(!w->Builds().Latest());
        QVERIFY(w->MadeBatches().Paths().empty());
        QVERIFY(!w->cmdView->isEnabled());
        QVERIFY(!fs::exists(m_scene->Game() / "baseq3/maps/box.aas"));
    }

    void viewBatShowsTheConfiguredPortAndTheFileInTheEditor()
    {
        registry::SaveSettingValue("SetLog", "True");
        registry::SaveSettingValue("UseLogging", "1");
        registry::SaveSettingValue("Port", "468");
        QStringList opened;
        viewer::SetTextEditorOpener([&opened](const QString& path, QWidget*) {
            opened << path;
            // Reports a successful start, so the window takes the editor as opened though no
            // process was started.
            return platform::StartResult{true, 0, {}};
        });
        frmMain w(m_scene->App().string());
        w.show();
        QTRY_COMPARE(w.lstMaps->count(), 1);
        SelectEntry(w, "baseq3/maps/box.map");
        QVERIFY(w.chkUseLogging->isChecked());
        w.cmdOpen->click();
        QCOMPARE(opened, QStringList{QString::fromStdString((m_scene->App() / "box.bat").string())});
        QCOMPARE(w.LogPort, 468);
        // The space and quote after the port pin its end: 4680 would not match.
        QVERIFY(ReadFile(m_scene->App() / "box.bat").find("-connect 127.0.0.1:468 \"") != std::string::npos);
        QVERIFY(!fs::exists(m_scene->Game() / "baseq3/maps/box.bsp")); // nothing was run
    }

    // A compiler stage that fails ends the build: the lines after it are
    // skipped, no game starts, and the outcome says why in the compiler's
    // words, from its stream or, without one, its console. BSPC's console is
    // what tells of its failures, and it goes to the log file and the live
    // log.
    void aFailedStageEndsTheBuildAndSaysWhy_data()
    {
        QTest::addColumn<QString>("q3map2Mode");
        QTest::addColumn<QString>("bspcMode");
        QTest::addColumn<bool>("logging");
        QTest::addColumn<bool>("bspcOnly"); // BSP, VIS and LIGHT at None, and no .bsp to read
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("rows");
        const QString afterBsp = QStringLiteral("BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed "
                                                "BSPC:skipped: BSP failed");
        QTest::newRow("broken map, logging") << "bsp:broken" << "" << true << false
                                             << "Failed at BSP: Line 12 is incomplete" << afterBsp;
        QTest::newRow("broken map, no logging: the console tells")
            << "bsp:broken" << "" << false << false << "Failed at BSP: Line 12 is incomplete" << afterBsp;
        QTest::newRow("crash") << "bsp:crash" << "" << true << false << "Failed at BSP: Q3Map2 crashed (signal 11)"
                               << afterBsp;
        QTest::newRow("VIS fails") << "vis:fail" << "" << false << false
                                   << "Failed at VIS: Stand-in failure asked for by Q3MAP2_STANDIN_MODE"
                                   << "BSP:done VIS:failed LIGHT:skipped: VIS failed "
                                      "BSPC:skipped: VIS failed";
        QTest::newRow("BSPC finds no .bsp and exits 0") << "" << "" << true << true
                                                        << "Failed at BSPC: no files found" << "BSPC:failed";
        QTest::newRow("BSPC's own error") << "" << "leak" << true << false << "Failed at BSPC: leaked"
                                          << "BSP:done with 2 warnings VIS:done LIGHT:done BSPC:failed";
    }

    void aFailedStageEndsTheBuildAndSaysWhy()
    {
        QFETCH(QString, q3map2Mode);
        QFETCH(QString, bspcMode);
        QFETCH(bool, logging);
        QFETCH(bool, bspcOnly);
        QFETCH(QString, outcome);
        QFETCH(QString, rows);
        qputenv("Q3MAP2_STANDIN_MODE", q3map2Mode.toUtf8());
        qputenv("BSPC_STANDIN_MODE", bspcMode.toUtf8());
        const fs::path logs = m_scene->Root() / "logs";
        if (logging)
            m_scene->UseLogging(logs);
        registry::SaveSettingValue("PlayAfterBuild", "1");
        for (const char* stage : {"BSP", "VIS", "LIGHT"})
            registry::SaveSettingValue(stage, bspcOnly ? "0" : "1");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        w->cmdBuild->click();
        QVERIFY(QTest::qWaitFor([&] { return w->Builds().Latest() && w->Builds().Latest()->Ended(); }, 30000));
        const progress::BuildSession& session = *w->Builds().Latest();
        QCOMPARE(QString::fromStdString(session.Progress().GetOutcome().title), outcome);
        QString shown;
        for (const progress::ProgressRow& row : session.Progress().Rows())
            shown += (shown.isEmpty() ? "" : " ") + QString::fromStdString(row.name + ":" + progress::RowStateText(row));
        QCOMPARE(shown, rows);
        QTRY_VERIFY(w->lblStatus->text().startsWith(outcome));
        // No game: the build failed. Whatever follows the end has been heard.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!fs::exists(m_scene->Game() / "played.txt"));
        if (!bspcOnly && rows.contains(QStringLiteral("BSPC:skipped")))
            QVERIFY(!fs::exists(m_scene->Game() / "baseq3/maps/box.aas"));

        // BSPC's console, in the live log and in the log file, before the
        // line that tells how it ended.
        if (bspcMode == QStringLiteral("leak") || bspcOnly) {
            const std::string said = bspcOnly ? "no files found" : "ERROR: **** leaked ****";
            std::string live;
            for (const auto& line : session.Log().View(false))
                live += line->text + "\n";
            const std::size_t console = live.find("[Orvane] BSPC: its output from its console follows:");
            QVERIFY2(console != std::string::npos, live.c_str());
            QVERIFY2(live.find(said, console) < live.find("BSPC: failed", console), live.c_str());
            const std::string log = ReadFile(logs / "build_box.log");
            QVERIFY2(log.find("BSPC version 2.2") != std::string::npos, log.c_str());
            QVERIFY2(log.find(said + "\r\n") != std::string::npos, log.c_str());
            QVERIFY(fs::exists(m_scene->Game() / "baseq3/maps/bspc.log"));
        }
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("BSPC_STANDIN_MODE");
    }

    void failuresAreReportedAndTheWindowKeepsRunning()
    {
        frmMain w(m_scene->App().string());
        w.show();
        QTRY_COMPARE(w.lstMaps->count(), 1);
        SelectEntry(w, "baseq3/maps/box.map");
        // Done only after the window is up and the map selected, so that the failure comes from
        // the build itself.
        fs::remove_all(m_scene->App()); // no folder to write the batch file into

        QList<ShownMessage> boxes;
        {
            // One click brings two boxes in turn, first from MakeBatch and then from cmdBuild, so
            // the answer has to serve both.
            const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes), testsupport::ModalOptions().Count(2));
            w.cmdBuild->click();
        }
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("MakeBatch error"));
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Error in MakeBatch:\r\n#")), qPrintable(boxes[0].text));
        QCOMPARE(boxes[1].title, QStringLiteral("cmdBuild error"));
        QVERIFY(boxes[1].text.startsWith(QStringLiteral("Error in cmdBuild:\r\n#")));
        QVERIFY(!w.cmdPlay->isEnabled());

        // A game executable that can't be started.
        fs::create_directories(m_scene->App());
        // Saved while the window is open: Play has to pick up the setting at the click.
        registry::SaveSettingValue("GameExe", (m_scene->Game() / "missing-game").string());
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", m_scene->Game() / "baseq3/maps/box.bsp");
        boxes.clear();
        // The failed build left Play disabled, and click() does nothing on a disabled button.
        w.cmdPlay->setEnabled(true);
        {
            const ModalAnswer<QMessageBox> answer(testsupport::RecordAndPress(&boxes));
            w.cmdPlay->click();
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("cmdPlay error"));
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Error in cmdPlay:\r\n#2: ")));
        QVERIFY(w.isVisible());
    }
};

// Supplies main with the QApplication that widgets need and runs the private slots as tests. The
// .moc file is included below because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(BuildFlowTest)
#include "BuildFlowTest.moc"
