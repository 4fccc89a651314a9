// The "Build progress" window end to end: real builds through the main
// window (the stand-in compiler in each of its modes, the batch runner, a
// stand-in terminal), Stop through the window's button, bad streams sent to
// the listener, the ways the window opens, the main window's status text and
// the desktop notification.
#include "frmMain.h"

#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "ControlsFit.h"
#include "DesktopNotification.h"
#include "FeedbackFrames.h"
#include "LiveLogModel.h"
#include "LoopbackPeer.h"
#include "MapViewWidget.h"
#include "PicturePixels.h"
#include "Process.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "StageHistory.h"
#include "TestSupport.h"
#include "frmBuildProgress.h"
#include "frmPackage.h"
#include "frmMapView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ProcessesNaming;
using testsupport::ReadFile;
using testsupport::WriteFile;

using testsupport::Frame;

namespace {

const std::string kOpening = Frame(testsupport::kFeedbackHeader);

std::string Message(int level, const std::string& text)
{
    return Frame("<message level=\"" + std::to_string(level) + "\">" + text + "</message>");
}

// "stage:outcome" of each history line of the map.
QStringList HistoryOf(const std::string& map)
{
    QStringList lines;
    std::string text = ReadFile(progress::StageHistoryPath());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        progress::StageTiming timing;
        if (progress::ParseHistoryLine(text.substr(start, end - start), timing) && timing.map == map)
            lines << QString::fromStdString(timing.stage + ":" + timing.outcome);
    }
    return lines;
}

QString Rows(const frmBuildProgress* window)
{
    QStringList rows;
    for (int i = 0; i < window->lstStages->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->lstStages->topLevelItem(i);
        rows << item->text(frmBuildProgress::ColStage) + QLatin1Char(':') + item->text(frmBuildProgress::ColState);
    }
    return rows.join(QLatin1Char(' '));
}

// The rows of the live log view, as shown.
QStringList LogRows(const frmBuildProgress* window)
{
    QStringList rows;
    QAbstractItemModel* model = window->lstLog->model();
    for (int i = 0; i < model->rowCount(); ++i)
        rows << model->index(i, 0).data().toString();
    return rows;
}

// The log's rows without the note, which a build of box.map in the test's
// game folder has once, that the map's assets were not looked for (its
// base game holds no .pk3 files); false when it isn't there once.
bool TakeAssetNote(QStringList& rows)
{
    const QString note = QStringLiteral("box.map: note: the base game's folder ");
    const QStringList notes = rows.filter(note);
    if (notes.size() != 1 || !notes.front().startsWith(note) || !notes.front().contains(QStringLiteral("no .pk3 files")))
        return false;
    rows.removeAll(notes.front());
    return true;
}

} // namespace

class BuildProgressWindowTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;

    fs::path Played() const { return m_scene->Game() / "played.txt"; }
    QString Relistened() const { return QStringLiteral("Closed, listening on %1").arg(m_scene->Port()); }
    QString Stopped() const { return QStringLiteral("Stopped listening on %1").arg(m_scene->Port()); }

    static bool WaitForEnd(frmMain& w, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return w.Builds().Latest() && w.Builds().Latest()->Ended(); }, ms);
    }

    void OnlyStages(const std::vector<const char*>& on)
    {
        for (const char* stage : {"BSP", "VIS", "LIGHT", "BSPC"}) {
            const bool wanted = std::find_if(on.begin(), on.end(), [&](const char* s) {
                                    return std::string(s) == stage;
                                }) != on.end();
            registry::SaveSettingValue(stage, wanted ? "1" : "0");
        }
    }

    // The game, BSPC and all four stages, Play after build; Logging Options
    // saved when asked, else none, as a new user has it.
    void MakeScene(bool logging)
    {
        m_scene.reset();
        m_scene = std::make_unique<testsupport::BuildScene>("Quake III");
        WriteFile(m_scene->Game() / "quake3", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/played.txt\"\n");
        testsupport::MakeExecutable(m_scene->Game() / "quake3");
        registry::SaveSettingValue("BSPCExe", (m_scene->Bin() / "bspc-standin").string());
        OnlyStages({"BSP", "VIS", "LIGHT", "BSPC"});
        registry::SaveSettingValue("PlayAfterBuild", "1");
        // The map is built again as it was: every stage runs each time.
        registry::SaveSettingValue("OnlyWhatChanged", "0");
        if (logging)
            m_scene->UseLogging(m_scene->Game() / "logs");
    }

private slots:
    void init()
    {
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
        MakeScene(true);
    }

    void cleanup()
    {
        m_scene.reset();
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
        progress::SetDesktopNotifier({});
    }

    void eachStandinModeEndsAsItShould_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<bool>("played");
        const QString leakTitle = QStringLiteral("Map leaked");
        // The stand-in warns of the two textures of box.map in BSP.
        QTest::newRow("normal") << QString() << "BSP:done with 2 warnings VIS:done LIGHT:done BSPC:done"
                                << "Build succeeded with 2 warnings"
                                << QStringList{"BSP:warnings", "VIS:done", "LIGHT:done", "BSPC:done"} << true;
        QTest::newRow("slow") << "light:slow" << "BSP:done with 2 warnings VIS:done LIGHT:done BSPC:done"
                              << "Build succeeded with 2 warnings"
                              << QStringList{"BSP:warnings", "VIS:done", "LIGHT:done", "BSPC:done"} << true;
        QTest::newRow("warn") << "light:warn"
                              << "BSP:done with 2 warnings VIS:done LIGHT:done with 2 warnings BSPC:done"
                              << "Build succeeded with 4 warnings"
                              << QStringList{"BSP:warnings", "VIS:done", "LIGHT:warnings", "BSPC:done"} << true;
        // A failed stage ends the build, and says why.
        QTest::newRow("fail") << "light:fail"
                              << "BSP:done with 2 warnings VIS:done LIGHT:failed BSPC:skipped: LIGHT failed"
                              << "Failed at LIGHT: Stand-in failure asked for by Q3MAP2_STANDIN_MODE"
                              << QStringList{"BSP:warnings", "VIS:done", "LIGHT:failed"} << false;
        QTest::newRow("broken") << "bsp:broken"
                                << "BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed "
                                   "BSPC:skipped: BSP failed"
                                << "Failed at BSP: Line 12 is incomplete" << QStringList{"BSP:failed"} << false;
        // "Stop at a leak" is on unless unchecked: nothing after the BSP stage runs.
        QTest::newRow("leak") << "bsp:leak" << "BSP:leaked VIS:skipped LIGHT:skipped BSPC:skipped" << leakTitle
                              << QStringList{"BSP:leaked"} << false;
        // VIS's feedback stops early, but VIS exits 0: a warning, and the build goes on.
        QTest::newRow("die") << "vis:die" << "BSP:done with 2 warnings VIS:done with 1 warning LIGHT:done BSPC:done"
                             << "Build succeeded with 3 warnings"
                             << QStringList{"BSP:warnings", "VIS:warnings", "LIGHT:done", "BSPC:done"} << true;
    }

    void eachStandinModeEndsAsItShould()
    {
        QFETCH(QString, mode);
        QFETCH(QString, rows);
        QFETCH(QString, title);
        QFETCH(QStringList, history);
        QFETCH(bool, played);
        if (!mode.isEmpty())
            qputenv("Q3MAP2_STANDIN_MODE", mode.toUtf8());
        qputenv("Q3MAP2_STANDIN_STEP_MS", "5");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);

        // A build with logging opens its window at once.
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("Build progress"));
        QCOMPARE(window->lstStages->topLevelItemCount(), 4);

        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(window->lblTitle->text(), title);
        QCOMPARE(Rows(window), rows);
        QVERIFY(!window->cmdStop->isEnabled());
        const progress::Outcome outcome = w->Builds().Latest()->Progress().GetOutcome();
        QCOMPARE(QString::fromStdString(outcome.title), title);

        // The main window's status: the outcome, and the listener's last
        // text in the tooltip until its next text: it listens no more.
        QTRY_COMPARE(w->lblStatus->text(), QString::fromStdString(outcome.Text()));
        QTRY_VERIFY2(w->lblStatus->toolTip().endsWith(Stopped()), qPrintable(w->lblStatus->toolTip()));
        QCOMPARE(HistoryOf("box"), history);

        // Play after build: the game starts on success only.
        if (played) {
            QTRY_VERIFY_WITH_TIMEOUT(fs::exists(Played()), 10000);
        } else {
            QTest::qWait(300);
            QVERIFY(!fs::exists(Played()));
        }

        const QStringList log = LogRows(window);
        QVERIFY(log.contains(QStringLiteral("--- BSP ---")));
        QVERIFY(log.contains(QStringLiteral("Disconnecting")));
        if (mode == QLatin1String("light:slow")) {
            QVERIFY(log.contains(QStringLiteral("0...1...2...3...4...5...6...7...8...9... (0)")));
            QCOMPARE(window->prgStages[2]->value(), window->prgStages[2]->maximum());
        }
        if (mode == QLatin1String("light:fail")) {
            QCOMPARE(window->lblDetail->text(),
                     QStringLiteral("LIGHT: Stand-in failure asked for by Q3MAP2_STANDIN_MODE"));
        }
        if (mode == QLatin1String("bsp:leak")) {
            QVERIFY(window->lblDetail->text().contains(QStringLiteral("(128 280 128)")));
            QVERIFY(window->lblDetail->text().contains(QStringLiteral("box.lin")));
            QVERIFY(fs::exists(m_scene->Game() / "baseq3/maps/box.lin"));
            // The skipped stages never started: nothing of theirs is there.
            QVERIFY(!fs::exists(m_scene->Game() / "baseq3/maps/box.aas"));
            QCOMPARE(ReadFile(m_scene->Game() / "baseq3/maps/box.bsp").find("VIS"), std::string::npos);
            // Double-clicking the select line copies what it names (through
            // the window, as the system delivers a double click).
            const int row = static_cast<int>(log.indexOf(QStringLiteral("Entity 2, Brush 0: Entity leaked")));
            QVERIFY(row >= 0);
            const QModelIndex index = window->lstLog->model()->index(row, 0);
            window->lstLog->scrollTo(index);
            QApplication::clipboard()->clear();
            QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                               window->lstLog->viewport()->mapTo(window, window->lstLog->visualRect(index).center()));
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Entity 2, Brush 0"));
            QVERIFY(window->lblHint->text().contains(QStringLiteral("Entity 2, Brush 0")));
            // A plain line copies nothing.
            QApplication::clipboard()->clear();
            const QModelIndex plain = window->lstLog->model()->index(0, 0);
            window->lstLog->scrollTo(plain);
            QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                               window->lstLog->viewport()->mapTo(window, window->lstLog->visualRect(plain).center()));
            QCOMPARE(QApplication::clipboard()->text(), QString());
        }

        // Warnings and errors only, in their colours.
        QTest::mouseClick(window->chkWarningsOnly, Qt::LeftButton);
        QVERIFY(window->chkWarningsOnly->isChecked());
        QAbstractItemModel* model = window->lstLog->model();
        QVERIFY(model->rowCount() > 0);
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
            QVERIFY2(colour == progress::LiveLogModel::WarningColour() || colour == progress::LiveLogModel::ErrorColour(),
                     qPrintable(index.data().toString()));
            const QString spoken = index.data(Qt::AccessibleTextRole).toString();
            QVERIFY(spoken.startsWith(QStringLiteral("Warning: ")) || spoken.startsWith(QStringLiteral("Error: ")));
        }
        QTest::mouseClick(window->chkWarningsOnly, Qt::LeftButton);
        QCOMPARE(LogRows(window), log);

        // Closing the window leaves the main window as it is.
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!w->Builds().Window());
        QVERIFY(w->isVisible());
    }

    void stopEndsTheBuildThroughTheVisibleButton()
    {
        qputenv("Q3MAP2_STANDIN_MODE", "light:slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "300");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QProgressBar* light = window->prgStages[2];
        // LIGHT runs, its bar moves with the dots.
        QTRY_VERIFY_WITH_TIMEOUT(window->lstStages->topLevelItem(2)->text(frmBuildProgress::ColState) ==
                                         QLatin1String("running") &&
                                     light->maximum() > 0 && light->value() >= light->maximum() / 5,
                                 20000);
        QCOMPARE(window->lstStages->topLevelItem(2)->text(frmBuildProgress::ColPhase), QStringLiteral("SlowPortalFlow"));
        QVERIFY(window->lblDetail->text().startsWith(QStringLiteral("Running LIGHT")));
        QVERIFY2(!ProcessesNaming(m_scene->Game().string()).empty(), "the stand-in compiler runs");
        QVERIFY(window->cmdStop->isEnabled());

        QTest::mouseClick(window->cmdStop, Qt::LeftButton);
        QCOMPARE(Rows(window), QStringLiteral("BSP:done with 2 warnings VIS:done LIGHT:stopped BSPC:not started"));
        QVERIFY(!window->cmdStop->isEnabled());
        QVERIFY(WaitForEnd(*w, 10000));
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("Build stopped"));
        QCOMPARE(Rows(window), QStringLiteral("BSP:done with 2 warnings VIS:done LIGHT:stopped BSPC:not started"));
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Build stopped"));

        // Nothing of the build is left: neither the compiler nor the runner.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(m_scene->Game().string()).empty(), 5000);
        QVERIFY(ProcessesNaming((m_scene->App() / "box.bat").string()).empty());
        QTRY_VERIFY_WITH_TIMEOUT(!w->Builds().Latest()->Ending(), 5000);
        // The later lines never ran.
        QTest::qWait(500);
        QVERIFY(!fs::exists(m_scene->Game() / "baseq3/maps/box.aas"));
        QVERIFY(!fs::exists(Played()));
        QCOMPARE(ReadFile(m_scene->Game() / "baseq3/maps/box.bsp").find("LIGHT"), std::string::npos);
        QCOMPARE(HistoryOf("box"), (QStringList{"BSP:warnings", "VIS:done", "LIGHT:stopped"}));
    }

    // Build pressed, or Orvane closed, while a stage sends its feedback: the
    // listener lets go of the connection, and the running compiler still
    // finishes its stage instead of dying of SIGPIPE.
    void aListenerThatLetsGoLetsTheCompilerFinish_data()
    {
        QTest::addColumn<bool>("closeOrvane");
        QTest::newRow("a new Build") << false;
        QTest::newRow("Orvane closed") << true;
    }

    void aListenerThatLetsGoLetsTheCompilerFinish()
    {
        QFETCH(bool, closeOrvane);
        qputenv("Q3MAP2_STANDIN_MODE", "light:slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "100");
        OnlyStages({"BSP", "VIS", "LIGHT"});
        registry::SaveSettingValue("PlayAfterBuild", "0");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        progress::BuildSession* first = w->Builds().Latest();
        QVERIFY(first);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QProgressBar* light = window->prgStages[2];
        QTRY_VERIFY_WITH_TIMEOUT(window->lstStages->topLevelItem(2)->text(frmBuildProgress::ColState) ==
                                         QLatin1String("running") &&
                                     light->maximum() > 0 && light->value() > 0,
                                 20000);

        if (closeOrvane) {
            w.reset();
        } else {
            // The next build runs BSPC alone, so it leaves the .bsp to the
            // running LIGHT (a build with no stage at all would run nothing,
            // and start no listener).
            for (auto* choice : {w->optBSP[0], w->optVIS[0], w->optLIGHT[0], w->optBSPC[1]})
                QTest::mouseClick(choice, Qt::LeftButton);
            QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
            QVERIFY(w->Builds().Latest() != first);
            QTRY_VERIFY_WITH_TIMEOUT(first->Ended(), 30000);
            const progress::ProgressRow& row = first->Progress().Rows()[2];
            QCOMPARE(row.name, std::string("LIGHT"));
            QVERIFY2(!row.signaled, "the compiler was killed");
            QCOMPARE(row.exitCode, 0);
            QCOMPARE(progress::RowStateText(row), std::string("done"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(m_scene->Game() / "baseq3/maps/box.bsp").ends_with("LIGHT\n"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(m_scene->Game().string()).empty(), 10000);
    }

    void badStreamsNeverFreezeTheWindow()
    {
        // A compiler that sends nothing and runs until the test lets it go;
        // the test sends the streams itself.
        const fs::path release = m_scene->Game() / "release";
        const fs::path compiler = m_scene->Game() / "quiet-compiler";
        WriteFile(compiler, "#!/bin/sh\nwhile [ ! -e '" + release.string() + "' ]; do sleep 0.05; done\n");
        testsupport::MakeExecutable(compiler);
        registry::SaveSettingValue("Q3Map2", compiler.string());
        OnlyStages({"BSP"});
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QTRY_COMPARE(window->lstStages->topLevelItem(0)->text(frmBuildProgress::ColState), QStringLiteral("running"));

        // The first connection: malformed progress, progress past 100%, an
        // unknown element, a tag that never ends, and a message cut off.
        const int first = loopback::Connect(m_scene->Port());
        QVERIFY(first >= 0);
        const std::string bad = kOpening + Message(1, "--- Odd ---\n0...1..x..2...\n") +
                                Message(1, "5...6...7...8...9...10...11...12... (3)\n") +
                                Frame("<frobnicate level=\"3\">unknown</frobnicate>") +
                                Message(1, "--- Long ---\n") + Frame("<" + std::string(200000, 'x')) +
                                Frame(">") + Message(2, "WARNING: after the long tag\n") +
                                Frame("<message level=\"1\">cut he");
        QVERIFY(loopback::SendAll(first, bad));
        ::close(first);
        QTRY_COMPARE_WITH_TIMEOUT(w->lblStatus->text(), Relistened(), 10000);
        // The same stage connects again.
        const int second = loopback::Connect(m_scene->Port());
        QVERIFY(second >= 0);
        QVERIFY(loopback::SendAll(second, kOpening + Message(2, "WARNING: second connection\n") +
                                              Message(1, "Disconnecting\n")));
        ::close(second);
        QTRY_COMPARE_WITH_TIMEOUT(w->lblStatus->text(), Relistened(), 10000);

        QTRY_VERIFY(LogRows(window).contains(QStringLiteral("WARNING: second connection")));
        const QStringList log = LogRows(window);
        QVERIFY(log.contains(QStringLiteral("0...1..x..2...")));
        QVERIFY(log.contains(QStringLiteral("WARNING: after the long tag")));
        QVERIFY(log.contains(QStringLiteral("cut he")));
        QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("unknown")));
        QTRY_COMPARE(window->lstStages->topLevelItem(0)->text(frmBuildProgress::ColPhase), QStringLiteral("Long"));
        QVERIFY(window->prgStages[0]->value() <= window->prgStages[0]->maximum());
        QCOMPARE(window->lstStages->topLevelItem(0)->text(frmBuildProgress::ColState), QStringLiteral("running"));
        // The window answers while the stage still runs.
        QTest::mouseClick(window->chkWarningsOnly, Qt::LeftButton);
        QCOMPARE(LogRows(window),
                 (QStringList{"WARNING: after the long tag", "WARNING: second connection"}));

        WriteFile(release, "");
        QVERIFY(WaitForEnd(*w));
        // The first connection ended without "Disconnecting": as the stage
        // exited 0, one more warning, beside the two of the streams.
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("Build succeeded with 3 warnings"));
        QCOMPARE(Rows(window), QStringLiteral("BSP:done with 3 warnings"));
        QCOMPARE(window->lstStages->topLevelItem(0)->toolTip(frmBuildProgress::ColState),
                 QStringLiteral("the compiler's feedback stopped early"));
        QCOMPARE(HistoryOf("box"), QStringList{"BSP:warnings"});
    }

    void opensOnRequestAndOnlyWhenAsked()
    {
        OnlyStages({"BSP"});
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QVERIFY(window->chkOpenAutomatically->isChecked());
        QTest::mouseClick(window->chkOpenAutomatically, Qt::LeftButton);
        QCOMPARE(registry::GetSettingValue("ShowBuildProgress", ""), std::string("0"));
        // Closing the window leaves the build running to its end.
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!w->Builds().Window());
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Build succeeded with 2 warnings"));

        // The next build with logging opens no window ...
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(!w->Builds().Window());
        QVERIFY(WaitForEnd(*w));
        // ... until the Logging Info frame's context menu asks for it, here
        // with the menu key on the View button.
        w->activateWindow();
        w->cmdView->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->cmdView));
        // The menu key, as the windowing system hands it on.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), w->cmdView->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(QApplication::focusWidget(), &menuKey);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(menu->objectName(), QStringLiteral("mnuLoggingInfo"));
        QTest::keyClick(menu, Qt::Key_P);
        QTRY_VERIFY(w->Builds().Window());
        window = w->Builds().Window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->lblTitle->text(), QStringLiteral("Build succeeded with 2 warnings"));
        QVERIFY(!window->chkOpenAutomatically->isChecked());
        QTest::mouseClick(window->chkOpenAutomatically, Qt::LeftButton);
        QCOMPARE(registry::GetSettingValue("ShowBuildProgress", ""), std::string("1"));
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!w->Builds().Window());

        // A build without logging that goes well opens nothing either; its
        // rows, and its live log, follow the batch runner alone.
        QTest::mouseClick(w->chkUseLogging, Qt::LeftButton);
        QVERIFY(!w->chkUseLogging->isChecked());
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(!w->Builds().Window());
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Build succeeded"));
        QVERIFY(!w->Builds().Window());
        window = w->Builds().ShowWindow();
        QVERIFY(window);
        QCOMPARE(Rows(window), QStringLiteral("BSP:done"));
        QCOMPARE(window->lblTitle->text(), QStringLiteral("Build succeeded"));
        // After a success: the map's release package, in a window of its own.
        QTRY_VERIFY(window->cmdPackage->isVisible());
        QTest::mouseClick(window->cmdPackage, Qt::LeftButton);
        QTRY_VERIFY(window->findChild<frmPackage*>(QStringLiteral("frmPackage")));
        QVERIFY(window->findChild<frmPackage*>(QStringLiteral("frmPackage"))->windowTitle().endsWith(
            QStringLiteral("box")));
        window->findChild<frmPackage*>(QStringLiteral("frmPackage"))->close();
        QStringList log = LogRows(window);
        QVERIFY2(TakeAssetNote(log), qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0], QStringLiteral("BSP: started"));
        QVERIFY2(log[1].startsWith(QStringLiteral("BSP: done in 0:0")), qPrintable(log[1]));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(Played()), 10000);
    }

    void notifiesTheDesktopOnlyWhenOrvaneIsNotActive()
    {
        QStringList notes;
        progress::SetDesktopNotifier([&notes](const QString& summary, const QString& body) {
            notes << summary + QLatin1Char('|') + body;
        });
        registry::SaveSettingValue("UseLogging", "0");
        OnlyStages({"BSP"});
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTRY_VERIFY(QApplication::activeWindow() == w.get());
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Build succeeded"));
        QVERIFY(notes.isEmpty());

        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        w->hide();
        QTRY_VERIFY(!QApplication::activeWindow());
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(notes.size(), 1);
        QCOMPARE(notes[0], QStringLiteral("Build succeeded|Map box"));
    }

    // A new user's settings: no Logging Options saved, so the compiler
    // sends no stream, and Stop at a leak on. The leak is known from the
    // trail file the BSP stage writes beside the map; one left there by an
    // earlier build is not this build's, however new.
    void aLeakWithoutLoggingIsKnownFromTheTrailFile()
    {
        MakeScene(false);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(!w->chkUseLogging->isChecked());
        QVERIFY(w->chkStopAtLeak->isChecked());
        const fs::path lin = m_scene->Game() / "baseq3/maps/box.lin";

        // The trail of an earlier build, written a moment ago; the map is sealed.
        WriteFile(lin, "1 1 1\n2 2 2\n");
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY2(!w->Builds().Window(), "no window at the start without logging");
        QVERIFY(WaitForEnd(*w));
        // Without the stream, the compiler's warnings are not known.
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Build succeeded"));
        QVERIFY(!w->Builds().Latest()->Progress().Problems().Leak());
        // The status came with the end, where a window would have opened.
        QVERIFY2(!w->Builds().Window(), "a build that went well opens no window");
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(Played()), 10000);
        for (const char* built : {"played.txt", "baseq3/maps/box.bsp", "baseq3/maps/box.aas"})
            fs::remove(m_scene->Game() / built);

        // Now the map leaks.
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:trail");
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(!w->Builds().Window());
        QVERIFY(WaitForEnd(*w));
        QTRY_VERIFY2(w->lblStatus->text().startsWith(QStringLiteral("Map leaked. First leak point (337 0 192)")),
                     qPrintable(w->lblStatus->text()));
        // The window opened by itself at the end, and says what the runner's
        // reports told, in its rows and its live log.
        QTRY_VERIFY(w->Builds().Window());
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->lblTitle->text(), QStringLiteral("Map leaked"));
        QVERIFY(window->lblDetail->text().contains(QStringLiteral("box.lin")));
        QCOMPARE(Rows(window), QStringLiteral("BSP:leaked VIS:skipped LIGHT:skipped BSPC:skipped"));
        QVERIFY(!window->lstStages->topLevelItem(0)->text(frmBuildProgress::ColTime).isEmpty());
        QStringList log = LogRows(window);
        QVERIFY2(TakeAssetNote(log), qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(log.size(), 5);
        QCOMPARE(log[0], QStringLiteral("BSP: started"));
        QVERIFY2(log[1].startsWith(QStringLiteral("BSP: leaked in 0:0")), qPrintable(log[1]));
        QCOMPARE(log.mid(2), (QStringList{"VIS: skipped", "LIGHT: skipped", "BSPC: skipped"}));
        QCOMPARE(HistoryOf("box").mid(4), QStringList{"BSP:leaked"});
        // Nothing after BSP ran, and no game.
        QCOMPARE(ReadFile(m_scene->Game() / "baseq3/maps/box.bsp").find("VIS"), std::string::npos);
        QVERIFY(!fs::exists(m_scene->Game() / "baseq3/maps/box.aas"));
        QTest::qWait(300);
        QVERIFY(!fs::exists(Played()));

        // Show map draws the trail of the file, listed once; a map that
        // leaked is not one to release.
        QTRY_VERIFY(window->cmdMap->isVisible());
        QVERIFY(!window->cmdPackage->isVisible());
        QCOMPARE(window->lblProblems->text(), QStringLiteral("1 error, 0 warnings"));
        QTest::mouseClick(window->cmdMap, Qt::LeftButton);
        frmMapView* map = w->Builds().MapWindow();
        QVERIFY(map);
        QVERIFY(QTest::qWaitForWindowExposed(map));
        const mapview::ProblemList& problems = w->Builds().Latest()->Progress().Problems();
        QVERIFY(problems.Leak());
        QCOMPARE(QString::fromStdString(problems.Leak()->source), QStringLiteral("box.lin"));
        QCOMPARE(problems.Leak()->points.size(), std::size_t(4));
        QCOMPARE(problems.Leak()->entity, 2);
        QCOMPARE(map->lstProblems->topLevelItemCount(), 1);
        QCOMPARE(map->lstProblems->topLevelItem(0)->text(frmMapView::ColProblem),
                 QStringLiteral("MAP LEAKED (trail from box.lin)"));
        QVERIFY(picturepixels::TrailColouredPixels(map->picMap->grab().toImage()) > 20);
    }

    // The map is read and checked beside the window: Build returns first,
    // and the findings join the build when they are ready, before anything
    // the compiler says.
    void theMapIsReadBesideTheWindow()
    {
        // No player start.
        const fs::path mapFile = m_scene->Game() / "baseq3/maps/box.map";
        std::string text = ReadFile(mapFile);
        text = text.substr(0, text.find("// entity 1")) + text.substr(text.find("// entity 2"));
        WriteFile(mapFile, text);
        OnlyStages({"BSP"});
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        progress::BuildSession* session = w->Builds().Latest();
        QVERIFY(session);
        QVERIFY(session->ReadingMap());
        QVERIFY(!session->Map());
        QVERIFY(session->Progress().Problems().Empty());

        QTRY_VERIFY(session->Map());
        const mapview::ProblemList& problems = session->Progress().Problems();
        QVERIFY(!problems.Groups().empty());
        QCOMPARE(QString::fromStdString(problems.Groups()[0].stage), QStringLiteral("Check"));
        QCOMPARE(QString::fromStdString(problems.Groups()[0].text),
                 QStringLiteral("No player start (info_player_deathmatch or info_player_start)"));
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QTRY_VERIFY(!LogRows(window).isEmpty());
        QCOMPARE(LogRows(window).first(),
                 QStringLiteral("box.map:1: warning: No player start (info_player_deathmatch or info_player_start)"));
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("Build succeeded with 2 warnings"));

        // Orvane closed before the map is read: what the worker reads goes nowhere.
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(w->Builds().Latest()->ReadingMap());
        w.reset();
        QTest::qWait(300);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(m_scene->Game().string()).empty(), 10000);
    }

    void controlsAreReadableAndFitTheirPlaces()
    {
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "200");
        OnlyStages({"BSP"});
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList faults = testsupport::ControlFitFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        const QStringList unread = testsupport::UnreadableControls(window);
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(QLatin1Char(' '))));
        QCOMPARE(window->prgStages[0]->accessibleName(), QStringLiteral("BSP progress"));
        // Keys reach the window's controls: Alt+S is Stop.
        window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == window);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_S, Qt::AltModifier);
        QVERIFY(WaitForEnd(*w, 10000));
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("Build stopped"));
    }
};

QTEST_MAIN(BuildProgressWindowTest)
#include "BuildProgressWindowTest.moc"
