// The loop from save to play through the main window: the keys of Build
// and Play, "Stop at a leak" unchecked, "Rebuild on save" with an editor's
// two ways of saving, and "Build all listed maps", with the stand-in
// compiler, the batch runner and a stand-in terminal.
#include "frmMain.h"

#include "BackgroundBuilds.h"
#include "BuildQueue.h"
#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "CTooltip.h"
#include "DesktopNotification.h"
#include "LastProblems.h"
#include "MapFileWatch.h"
#include "OpenInTextEditor.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestSupport.h"
#include "frmBuildProgress.h"
#include "frmMapView.h"
#include "frmMapsProgress.h"
#include "MapViewWidget.h"
#include "PicturePixels.h"
#include "ProgressWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using testsupport::ProcessesNaming;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The label's whole text was cut after a word: what it shows is a start of
// it that ends before a space, then "…", within the label's width. Empty
// when so, else what is wrong.
QString CutAfterAWord(const ElidedLabel* label)
{
    const QString shown = label->ShownText();
    const QString whole = label->text();
    if (!shown.endsWith(QChar(0x2026)))
        return QStringLiteral("\"%1\" shows \"%2\" without \u2026").arg(whole, shown);
    const QString start = shown.chopped(1);
    if (start.isEmpty() || !whole.startsWith(start) || whole.at(start.size()) != QLatin1Char(' '))
        return QStringLiteral("\"%1\" is not cut after a word of \"%2\"").arg(shown, whole);
    if (label->fontMetrics().horizontalAdvance(shown) > label->contentsRect().width())
        return QStringLiteral("\"%1\" is wider than its place").arg(shown);
    return {};
}

// The tooltip that shows when the pointer rests on the control.
QString HoverTip(QWidget* window, QWidget* control)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return QStringLiteral("(an earlier tooltip stays)");
    QTest::mouseMove(window->windowHandle(), control->mapTo(window, control->rect().center()));
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000))
        return QStringLiteral("(no tooltip)");
    return QToolTip::text();
}

QString Rows(const QTreeWidget* list, int stateColumn)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char(':') + list->topLevelItem(i)->text(stateColumn);
    return rows.join(QLatin1Char(' '));
}

} // namespace

class BuildLoopTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;
    QStringList m_notified;
    QStringList m_status;

    fs::path Played() const { return m_scene->Game() / "played.txt"; }
    fs::path MapFile(const char* ending = ".map") const
    {
        return m_scene->Game() / "baseq3/maps" / (std::string("box") + ending);
    }

    std::unique_ptr<frmMain> Start()
    {
        auto w = m_scene->StartActive();
        if (!w)
            return nullptr;
        connect(&w->Background(), &BackgroundBuilds::Status, this, [this](const QString& text) { m_status << text; });
        return w;
    }

    // The build's progress window, which a build with logging opens, closed
    // with Escape, and the main window active again with the focus in its list.
    static void BackToTheMainWindow(frmMain& w)
    {
        if (frmBuildProgress* progress = w.Builds().Window()) {
            progress->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(progress));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!w.Builds().Window());
        }
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.lstMaps->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.lstMaps));
    }

    // Copies of box.map under these names, listed; false when the list did not show them.
    bool AddMaps(frmMain& w, const std::vector<std::string>& names) const
    {
        for (const std::string& name : names)
            fs::copy_file(MapFile(), m_scene->Game() / "baseq3/maps" / (name + ".map"));
        QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
        return QTest::qWaitFor([&] { return w.lstMaps->count() == static_cast<int>(names.size()) + 1; }, 10000);
    }

    // "Build all listed maps" from the map list's menu, opened with the menu
    // key; its window, or null when it did not open.
    static frmMapsProgress* BuildAll(frmMain& w)
    {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return nullptr;
        w.lstMaps->setFocus();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), w.lstMaps->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(QApplication::focusWidget(), &menuKey);
        if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
            return nullptr;
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
        return QTest::qWaitFor([&] { return w.Background().AllWindow() != nullptr; }) ? w.Background().AllWindow()
                                                                                        : nullptr;
    }

    // "Show build progress" from the Logging Info frame's menu; false when
    // the entry is not there or disabled.
    static bool ShowBuildProgress(frmMain& w)
    {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return false;
        const QPoint at(8, 8);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, w.Frame4->mapToGlobal(at));
        QApplication::sendEvent(w.Frame4, &menuEvent);
        if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
            return false;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* show = menu->findChild<QAction*>(QStringLiteral("actShowBuildProgress"));
        if (!show || !show->isEnabled()) {
            menu->close();
            return false;
        }
        QTest::keyClick(menu, Qt::Key_P);
        return true;
    }

    // These builds run every stage each time, the same map built again as it was.
    static void EveryStageEachTime() { registry::SaveSettingValue("OnlyWhatChanged", "0"); }

    int Rebuilds() const { return static_cast<int>(m_status.filter(QStringLiteral("Rebuilding box")).size()); }
    bool RebuildEnded(const QString& outcome) const
    {
        return m_status.contains(outcome + QStringLiteral(" (rebuild of box)"));
    }

private slots:
    void init()
    {
        m_scene = std::make_unique<testsupport::BuildScene>();
        WriteFile(m_scene->Game() / "quake3", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/played.txt\"\n");
        testsupport::MakeExecutable(m_scene->Game() / "quake3");
        registry::SaveSettingValue("BSPCExe", (m_scene->Bin() / "bspc-standin").string());
        registry::SaveSettingValue("BSPC", "1");
        m_scene->UseLogging(m_scene->Root() / "logs");
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "5");
        m_notified.clear();
        m_status.clear();
        progress::SetDesktopNotifier(
            [this](const QString& summary, const QString& body) { m_notified << summary + QLatin1Char('|') + body; });
    }

    void cleanup()
    {
        m_scene.reset();
        qunsetenv("Q3MAP2_STANDIN_MODE");
        qunsetenv("Q3MAP2_STANDIN_STEP_MS");
        progress::SetDesktopNotifier({});
    }

    void keysBuildAndPlay()
    {
        EveryStageEachTime();
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->ButtonTooltip(0)->Text().contains(QStringLiteral("Ctrl+B")));
        QVERIFY(w->ButtonTooltip(0)->Text().contains(QStringLiteral("F5")));
        QVERIFY(w->ButtonTooltip(1)->Text().contains(QStringLiteral("Ctrl+Shift+P")));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
        QVERIFY(w->Builds().Latest());
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 30000);
        QVERIFY(fs::exists(MapFile(".aas")));
        QTest::qWait(300);
        QVERIFY(!fs::exists(Played()));
        QVERIFY(!w->chkPlayAfterBuild->isChecked());

        // F5: the same build, and the game at its end; the box stays as it was.
        BackToTheMainWindow(*w);
        progress::BuildSession* first = w->Builds().Latest();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QVERIFY(w->Builds().Latest() != first);
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(Played()), 30000);
        QTRY_VERIFY(ReadFile(Played()).find("+devmap box") != std::string::npos);
        QVERIFY(!w->chkPlayAfterBuild->isChecked());

        // Ctrl+Shift+P plays without building.
        fs::remove(Played());
        BackToTheMainWindow(*w);
        progress::BuildSession* second = w->Builds().Latest();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(Played()), 10000);
        QCOMPARE(w->Builds().Latest(), second);
    }

    void withoutStopAtALeakTheLaterStagesRun()
    {
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:leak");
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->chkStopAtLeak->isChecked());
        QVERIFY(w->chkStopAtLeak->toolTip().contains(QStringLiteral("without them nothing can be skipped")));
        QTest::mouseClick(w->chkStopAtLeak, Qt::LeftButton, {}, QPoint(6, w->chkStopAtLeak->height() / 2));
        QCOMPARE(registry::GetSettingValue("StopAtLeak", ""), "0");
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        frmBuildProgress* window = w->Builds().Window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 30000);
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("Map leaked"));
        // The leak left no portal file: VIS fails for want of it, and the
        // leak is what the build comes to.
        QCOMPARE(Rows(window->lstStages, frmBuildProgress::ColState),
                 QStringLiteral("BSP:leaked VIS:failed LIGHT:done BSPC:done"));
        const QString visError = window->lstStages->topLevelItem(1)->toolTip(frmBuildProgress::ColState);
        QVERIFY2(visError.contains(QStringLiteral("box.prt")), qPrintable(visError));
        QVERIFY(fs::exists(MapFile(".aas")));
    }

    void rebuildOnSaveInPlaceAndByRenaming()
    {
        EveryStageEachTime();
        registry::SaveSettingValue("PlayAfterBuild", "1");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        QCOMPARE(registry::GetSettingValue("RebuildOnSave", ""), "1");
        QCOMPARE(w->SaveWatch().File(), QString::fromStdString(MapFile().string()));

        // Written in place, three times within a second: one rebuild.
        for (int i = 0; i < 3; ++i) {
            std::ofstream(MapFile(), std::ios::app) << "// saved " << i << "\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QCOMPARE(Rebuilds(), 1);
        QVERIFY(fs::exists(MapFile(".aas")));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(Played()), 10000); // Play after build
        // Success says so in the status line only: no window, no terminal.
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("Build succeeded with 2 warnings (rebuild of box)"));
        QVERIFY(!w->Background().RebuildWindow());
        QVERIFY(!w->Builds().Latest());
        QVERIFY(m_notified.isEmpty());
        // The build's own files beside the map are no save.
        QTest::qWait(1500);
        QCOMPARE(Rebuilds(), 1);

        // A new file renamed over the map, as many editors save.
        m_status.clear();
        fs::remove(MapFile(".aas"));
        WriteFile(MapFile(".map.new"), ReadFile(MapFile()) + "// saved again\n");
        fs::rename(MapFile(".map.new"), MapFile());
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QCOMPARE(Rebuilds(), 1);
        QVERIFY(fs::exists(MapFile(".aas")));

        // And once more: the watch followed the name to the new file. The
        // compiler refuses the map: the stages after BSP never run, and the
        // outcome says why in its words.
        m_status.clear();
        fs::remove(MapFile(".aas"));
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:broken");
        std::ofstream(MapFile(), std::ios::app) << "// broken\n";
        const QString failed = QStringLiteral("Failed at BSP: Line 12 is incomplete");
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(failed), 30000);
        // A failure opens the map's Build progress window and tells the desktop.
        QTRY_VERIFY(w->Background().RebuildWindow());
        frmBuildProgress* window = w->Background().RebuildWindow();
        QVERIFY(window->isVisible());
        QTRY_COMPARE(window->lblTitle->text(), failed);
        QCOMPARE(Rows(window->lstStages, frmBuildProgress::ColState),
                 QStringLiteral("BSP:failed VIS:skipped: BSP failed LIGHT:skipped: BSP failed BSPC:skipped: BSP failed"));
        QVERIFY(!fs::exists(MapFile(".aas")));
        QCOMPARE(m_notified.size(), 1);
        QVERIFY(m_notified[0].startsWith(failed + QStringLiteral("|Map box")));
    }

    // What the stand-ins ran since the last call, one run a line ("q3map2
    // -meta -onlyents .../box.map"); the record starts empty again.
    QString Ran() const
    {
        const fs::path calls = m_scene->Root() / "calls.txt";
        const QString text = fs::exists(calls) ? QString::fromStdString(ReadFile(calls)) : QString();
        fs::remove(calls);
        return text;
    }

    // The map with `from` replaced by `to`, saved in place.
    void Edit(const std::string& from, const std::string& to) const
    {
        std::string text = ReadFile(MapFile());
        const std::size_t at = text.find(from);
        QVERIFY2(at != std::string::npos, from.c_str());
        text.replace(at, from.size(), to);
        WriteFile(MapFile(), text);
    }

    // Each edit and each way of building takes its path, shown in the Build
    // progress window with its rows, and the stand-ins run what it says.
    // "Only what changed" is on for a user with no settings saved.
    void buildRedoesOnlyWhatChanged()
    {
        qputenv("STANDIN_CALLS", QByteArray::fromStdString((m_scene->Root() / "calls.txt").string()));
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->chkOnlyWhatChanged->isChecked());
        QCOMPARE(w->chkOnlyWhatChanged->accessibleName(), QStringLiteral("Only what changed"));
        enum class Way { Key, KeyFully, MenuFully, BoxOff };
        struct Step {
            const char* name;
            std::function<void()> edit;
            Way way;
            QString path;                    // the start of the window's path line
            QString title;                   // the outcome
            QStringList in, out;             // in what the stand-ins ran, and not
            QString rows;                    // the rows' states, when they matter
        };
        const QString succeeded = QStringLiteral("Build succeeded with 2 warnings");
        const std::vector<Step> steps = {
            {"the first build", [] {}, Way::Key, QStringLiteral("full: no record"), succeeded, {QStringLiteral(" -vis ")}, {}, {}},
            {"unchanged", [] {}, Way::Key, QStringLiteral("up to date"), QStringLiteral("Up to date"), {},
             {QStringLiteral("q3map2"), QStringLiteral("bspc")},
             QStringLiteral("BSP:skipped (unchanged) VIS:skipped (unchanged) LIGHT:skipped (unchanged) "
                            "BSPC:skipped (unchanged)")},
            {"a spawn point moved", [this] { Edit("\"origin\" \"0 0 40\"", "\"origin\" \"16 0 40\""); }, Way::Key,
             QStringLiteral("entities only: 1 player start moved; bots' routes kept"), succeeded,
             {QStringLiteral(" -onlyents "), QStringLiteral(" -fixaas ")},
             {QStringLiteral(" -vis "), QStringLiteral(" -light "), QStringLiteral("bspc")},
             QStringLiteral("BSP:done with 2 warnings VIS:skipped (unchanged) LIGHT:skipped (unchanged) BSPC:done")},
            {"a light moved", [this] { Edit("\"origin\" \"0 0 192\"", "\"origin\" \"0 0 200\""); }, Way::Key,
             QStringLiteral("entities and light: 1 light moved; bots' routes kept"), succeeded,
             {QStringLiteral(" -onlyents "), QStringLiteral(" -light "), QStringLiteral(" -fixaas ")},
             {QStringLiteral(" -vis "), QStringLiteral("bspc")}, {}},
            // A rocket launcher is a place bots rocket-jump to: BSPC works
            // out the routes again.
            {"a rocket launcher added",
             [this] {
                 std::ofstream(MapFile(), std::ios::app)
                     << "{\n\"classname\" \"weapon_rocketlauncher\"\n\"origin\" \"0 32 40\"\n}\n";
             },
             Way::Key, QStringLiteral("entities only: 1 item added"), succeeded,
             {QStringLiteral(" -onlyents "), QStringLiteral("bspc -reach ")},
             {QStringLiteral(" -vis "), QStringLiteral("-fixaas")}, {}},
            {"a brush changed", [this] { Edit("( 272 272 0 ) ( 272 273 0 )", "( 272 272 8 ) ( 272 273 8 )"); },
             Way::Key, QStringLiteral("full: "), succeeded, {QStringLiteral(" -vis "), QStringLiteral("-bsp2aas")},
             {QStringLiteral("-onlyents")}, {}},
            {"Build fully with the keys", [] {}, Way::KeyFully, QStringLiteral("full: every stage"), succeeded,
             {QStringLiteral(" -vis ")}, {QStringLiteral("-onlyents")}, {}},
            {"Build fully from the menu", [] {}, Way::MenuFully, QStringLiteral("full: every stage"), succeeded,
             {QStringLiteral(" -vis ")}, {QStringLiteral("-onlyents")}, {}},
            {"the .bsp deleted", [this] { fs::remove(MapFile(".bsp")); }, Way::Key, QStringLiteral("full: "),
             succeeded, {QStringLiteral(" -vis ")}, {QStringLiteral("-onlyents")}, {}},
            {"an unknown class", [this] { Edit("\"light\"\n\"origin\"", "\"xyz_thing\"\n\"origin\""); }, Way::Key,
             QStringLiteral("full: "), succeeded, {QStringLiteral(" -vis ")}, {QStringLiteral("-onlyents")}, {}},
            {"the box off, a spawn point moved",
             [this] { Edit("\"origin\" \"16 0 40\"", "\"origin\" \"32 0 40\""); }, Way::BoxOff,
             QStringLiteral("full: every stage"), succeeded, {QStringLiteral(" -vis ")}, {QStringLiteral("-onlyents")},
             {}},
        };
        for (const Step& step : steps) {
            qInfo() << step.name;
            step.edit();
            Ran();
            BackToTheMainWindow(*w);
            const progress::BuildSession* before = w->Builds().Latest();
            // The outcome in the status line comes once the build is wholly
            // over, its record kept: the next step's edit must come after it,
            // or it would be an edit made during this build.
            QSignalSpy told(&w->Builds(), &progress::BuildSessions::LatestEnded);
            switch (step.way) {
            case Way::Key:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
                break;
            case Way::KeyFully:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case Way::MenuFully: {
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                          w->lstMaps->mapToGlobal(QPoint(4, 4)));
                QApplication::sendEvent(QApplication::focusWidget(), &menuKey);
                QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
                QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F);
                break;
            }
            case Way::BoxOff:
                QTest::mouseClick(w->chkOnlyWhatChanged, Qt::LeftButton, {},
                                  QPoint(6, w->chkOnlyWhatChanged->height() / 2));
                QCOMPARE(registry::GetSettingValue("OnlyWhatChanged", ""), "0");
                w->lstMaps->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
                break;
            }
            // Told only of the newest build, once it has ended.
            QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 30000);
            QVERIFY(w->Builds().Latest() != before);
            frmBuildProgress* window = w->Builds().ShowWindow();
            QVERIFY(window);
            QTRY_COMPARE(window->lblTitle->text(), step.title);
            QVERIFY2(window->lblPath->text().startsWith(step.path), qPrintable(window->lblPath->text()));
            if (!step.rows.isEmpty())
                QCOMPARE(Rows(window->lstStages, 1), step.rows);
            if (step.title == QStringLiteral("Up to date"))
                QTRY_VERIFY(w->lblStatus->text().contains(QStringLiteral("Up to date")));
            const QString ran = Ran();
            for (const QString& text : step.in)
                QVERIFY2(ran.contains(text), qPrintable(text + QStringLiteral(" in ") + ran));
            for (const QString& text : step.out)
                QVERIFY2(!ran.contains(text), qPrintable(text + QStringLiteral(" in ") + ran));
        }
        qunsetenv("STANDIN_CALLS");
    }

    // Rebuild on save with one item moved rewrites only the entities, and
    // says so in the status line; a short rebuild that fails makes the next
    // one full.
    void rebuildOnSaveRedoesOnlyWhatChanged()
    {
        qputenv("STANDIN_CALLS", QByteArray::fromStdString((m_scene->Root() / "calls.txt").string()));
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        std::ofstream(MapFile(), std::ios::app) << "// entity 3\n{\n\"classname\" \"item_health\"\n"
                                                   "\"origin\" \"64 0 16\"\n}\n";
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QVERIFY(Ran().contains(QStringLiteral(" -vis ")));

        m_status.clear();
        Edit("\"origin\" \"64 0 16\"", "\"origin\" \"96 0 16\"");
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        const QString ran = Ran();
        QVERIFY2(ran.contains(QStringLiteral(" -meta -onlyents ")) && ran.contains(QStringLiteral(" -fixaas ")),
                 qPrintable(ran));
        QVERIFY2(!ran.contains(QStringLiteral(" -vis ")) && !ran.contains(QStringLiteral(" -light ")), qPrintable(ran));
        buildqueue::BuildQueue* queue = w->Background().RebuildQueue();
        QVERIFY(queue && queue->Session(0));
        QCOMPARE(QString::fromStdString(queue->Session(0)->BuildPathText()),
                 QStringLiteral("entities only: 1 item moved; bots' routes kept"));

        // A failing short rebuild: the record goes, the next one is full.
        m_status.clear();
        qputenv("Q3MAP2_STANDIN_MODE", "light:fail");
        Edit("\"origin\" \"0 0 192\"", "\"origin\" \"0 0 200\"");
        QTRY_VERIFY_WITH_TIMEOUT(
            RebuildEnded(QStringLiteral("Failed at LIGHT: Stand-in failure asked for by Q3MAP2_STANDIN_MODE")), 30000);
        qunsetenv("Q3MAP2_STANDIN_MODE");
        m_status.clear();
        Ran();
        std::ofstream(MapFile(), std::ios::app) << "// saved\n";
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QVERIFY(Ran().contains(QStringLiteral(" -vis ")));
        qunsetenv("STANDIN_CALLS");
    }

    // An item saved below the hull: the rebuild takes the full path, whose
    // BSP stage finds the leak, and tells it as a leak (its window opens,
    // the game doesn't start). Mended with BSPC turned off, the rebuild makes
    // a new .bsp beside the old .aas, and the status line says so.
    void aRebuildOfAnItemMovedOutsideTheWorldLeaks()
    {
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        std::ofstream(MapFile(), std::ios::app) << "// entity 3\n{\n\"classname\" \"ammo_cells\"\n"
                                                   "\"origin\" \"64 0 16\"\n}\n";
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QVERIFY(fs::exists(MapFile(".aas")));

        m_status.clear();
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:trail");
        Edit("\"origin\" \"64 0 16\"", "\"origin\" \"64 0 -3000\"");
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Map leaked")), 30000);
        qunsetenv("Q3MAP2_STANDIN_MODE");
        buildqueue::BuildQueue* queue = w->Background().RebuildQueue();
        QVERIFY(queue && queue->Session(0));
        QCOMPARE(QString::fromStdString(queue->Session(0)->BuildPathText()),
                 QStringLiteral("full: ammo_cells moved outside the world"));
        QTRY_VERIFY(w->Background().RebuildWindow());

        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::mouseClick(w->optBSPC[0], Qt::LeftButton, {}, QPoint(6, w->optBSPC[0]->height() / 2));
        QVERIFY(w->optBSPC[0]->isChecked());
        m_status.clear();
        Edit("\"origin\" \"64 0 -3000\"", "\"origin\" \"64 0 16\"");
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings. The bots' areas are out "
                                                             "of date: BSPC did not run, and box.aas is older than "
                                                             "box.bsp")),
                                 30000);
    }

    // A rebuild that leaks opens its window, whose Show map draws the map
    // with the trail, as a Build from the button does.
    void aLeakingRebuildShowsItsMap()
    {
        qputenv("Q3MAP2_STANDIN_MODE", "bsp:trail");
        auto w = Start();
        QVERIFY(w);
        QVERIFY(w->chkStopAtLeak->isChecked());
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        std::ofstream(MapFile(), std::ios::app) << "// saved\n";
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Map leaked")), 30000);
        QTRY_VERIFY(w->Background().RebuildWindow());
        frmBuildProgress* window = w->Background().RebuildWindow();
        QTRY_VERIFY(window->cmdMap->isVisible());
        QTest::mouseClick(window->cmdMap, Qt::LeftButton);
        frmMapView* map = nullptr;
        QTRY_VERIFY((map = w->findChild<frmMapView*>()) && map->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(map));
        QTRY_VERIFY(picturepixels::TrailColouredPixels(map->picMap->grab().toImage()) > 20);
        QStringList problems;
        for (int i = 0; i < map->lstProblems->topLevelItemCount(); ++i)
            problems << map->lstProblems->topLevelItem(i)->text(frmMapView::ColProblem);
        QCOMPARE(problems.filter(QStringLiteral("MAP LEAKED")).size(), 1);
        // A second click brings the same window back rather than another.
        QTest::mouseClick(window->cmdMap, Qt::LeftButton);
        QCOMPARE(w->findChildren<frmMapView*>().size(), 1);
    }

    // After a rebuild on save, View opens the rebuild's log, and Show map
    // in the map list lists the rebuild's problems.
    void aRebuildGivesViewItsLogAndShowMapItsProblems()
    {
        EveryStageEachTime();
        QStringList opened;
        viewer::SetTextEditorOpener([&opened](const QString& path, QWidget*) {
            opened << path;
            return platform::StartResult{true, 0, {}};
        });
        auto w = Start();
        QVERIFY(w);
        QVERIFY(!w->cmdView->isEnabled());
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        std::ofstream(MapFile(), std::ios::app) << "// saved\n";
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QVERIFY(!w->Builds().Latest()); // nothing came through Build
        const fs::path log = m_scene->Root() / "logs/build_box.log";
        QCOMPARE(w->lblFile->text(), QStringLiteral("build_box.log"));
        QCOMPARE(w->LogFileTag(), log.string());
        QVERIFY(ReadFile(log).find("Disconnecting") != std::string::npos);
        QVERIFY(w->cmdView->isEnabled());
        QTest::mouseClick(w->cmdView, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QString::fromStdString(log.string())});

        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QRect row = w->lstMaps->visualItemRect(w->lstMaps->item(0));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row.center(),
                                    w->lstMaps->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(w->lstMaps->viewport(), &menuEvent);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_M);
        frmMapView* map = nullptr;
        QTRY_VERIFY((map = w->findChild<frmMapView*>()) && map->isVisible());
        QCOMPARE(map->lblProblems->text(), QStringLiteral("&Problems: 0 errors, 2 warnings"));
        QVERIFY2(map->lblProblemsFrom->text().startsWith(QStringLiteral("Problems of the build of ")),
                 qPrintable(map->lblProblemsFrom->text()));
        viewer::SetTextEditorOpener({});
    }

    // A long map name: the status line and the log's name show as much as
    // fits their places, cut after a word (the log's name in its middle),
    // and the whole text shows when the pointer rests on them, the
    // listener's line after a build's outcome.
    void longTextsAreShortenedWithTheWholeInTheTooltip()
    {
        EveryStageEachTime();
        const std::string name = "q3dm1sample_with_a_rather_long_name";
        fs::rename(MapFile(), m_scene->Game() / "baseq3/maps" / (name + ".map"));
        auto w = Start();
        QVERIFY(w);
        // A text that fits shows whole, with no tooltip of its own.
        QCOMPARE(w->lblStatus->ShownText(), QStringLiteral("Nothing"));
        QCOMPARE(w->lblStatus->ShownToolTip(), QString());
        const QString rebuilt =
            QStringLiteral("Build succeeded with 2 warnings (rebuild of %1)").arg(QString::fromStdString(name));
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        std::ofstream(m_scene->Game() / "baseq3/maps" / (name + ".map"), std::ios::app) << "// saved\n";
        QTRY_VERIFY_WITH_TIMEOUT(m_status.contains(rebuilt), 30000);
        QTRY_COMPARE(w->lblStatus->text(), rebuilt);
        QString fault = CutAfterAWord(w->lblStatus);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(HoverTip(w.get(), w->lblStatus), rebuilt);

        // The log's name, cut in its middle before View.
        const QString log = QString::fromStdString("build_" + name + ".log");
        QCOMPARE(w->lblFile->text(), log);
        const QString shownLog = w->lblFile->ShownText();
        QVERIFY2(shownLog.startsWith(QStringLiteral("build_")) && shownLog.endsWith(QStringLiteral(".log")) &&
                     shownLog.contains(QChar(0x2026)),
                 qPrintable(shownLog));
        QVERIFY(w->lblFile->geometry().right() < w->cmdView->geometry().left());
        QVERIFY(w->lblFile->fontMetrics().horizontalAdvance(shownLog) <= w->lblFile->contentsRect().width());
        QCOMPARE(HoverTip(w.get(), w->lblFile), QString::fromStdString(w->LogFileTag()));

        // A larger font: cut again, shorter, after a word still.
        const QString before = w->lblStatus->ShownText();
        QFont larger = w->lblStatus->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.4);
        w->lblStatus->setFont(larger);
        fault = CutAfterAWord(w->lblStatus);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(w->lblStatus->ShownText().size() < before.size());
        // Wider again: more shows.
        w->lblStatus->setFont(w->Frame4->font());
        w->lblStatus->resize(w->lblStatus->width() + 60, w->lblStatus->height());
        QVERIFY(w->lblStatus->ShownText().size() > before.size());

        // Build: the outcome first in the tooltip, then the listener's line.
        w->lblStatus->resize(w->lblStatus->width() - 60, w->lblStatus->height());
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest()->Ended(), 30000);
        BackToTheMainWindow(*w);
        const QString closed = QStringLiteral("Stopped listening on %1").arg(m_scene->Port());
        QTRY_COMPARE(w->lblStatus->toolTip(), QStringLiteral("Build succeeded with 2 warnings\n") + closed);
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Build succeeded with 2 warnings"));
        fault = CutAfterAWord(w->lblStatus);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(HoverTip(w.get(), w->lblStatus), QStringLiteral("Build succeeded with 2 warnings\n") + closed);
    }

    // View, Show build progress and its Stop follow the newest build: after
    // box and then arena built with Build, and three rebuilds of box on
    // save, each of which chooses its path beside the window (box has a
    // record), View names box's log, and
    // while a fourth runs Show build progress opens that rebuild's window,
    // whose Stop stops it.
    void viewAndShowBuildProgressFollowTheNewestBuild()
    {
        QStringList opened;
        viewer::SetTextEditorOpener([&opened](const QString& path, QWidget*) {
            opened << path;
            return platform::StartResult{true, 0, {}};
        });
        auto w = Start();
        QVERIFY(w);
        QVERIFY(AddMaps(*w, {"arena"}));
        auto select = [&w](const QString& entry) {
            const QList<QListWidgetItem*> items = w->lstMaps->findItems(entry, Qt::MatchExactly);
            QVERIFY(!items.isEmpty());
            QTest::mouseClick(w->lstMaps->viewport(), Qt::LeftButton, {},
                              w->lstMaps->visualItemRect(items.front()).center());
            QVERIFY(items.front()->isSelected());
        };
        for (const char* map : {"box", "arena"}) {
            select(QStringLiteral("baseq3/maps/%1.map").arg(QLatin1String(map)));
            progress::BuildSession* before = w->Builds().Latest();
            QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(w->Builds().Latest() != before && w->Builds().Latest()->Ended(), 30000);
            QCOMPARE(w->lblFile->text(), QStringLiteral("build_%1.log").arg(QLatin1String(map)));
            BackToTheMainWindow(*w);
        }

        select(QStringLiteral("baseq3/maps/box.map"));
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        const fs::path log = m_scene->Root() / "logs/build_box.log";
        std::ofstream(MapFile(), std::ios::app) << "// entity 3\n{\n\"classname\" \"item_health\"\n"
                                                   "\"origin\" \"64 0 16\"\n}\n";
        const char* moves[] = {"\"origin\" \"96 0 16\"", "\"origin\" \"128 0 16\""};
        for (int save = 0; save < 3; ++save) {
            if (save > 0) {
                m_status.clear();
                Edit(save == 1 ? "\"origin\" \"64 0 16\"" : moves[0], moves[save - 1]);
            }
            QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
            QCOMPARE(w->lblFile->text(), QStringLiteral("build_box.log"));
            QCOMPARE(w->LogFileTag(), log.string());
        }
        QCOMPARE(QString::fromStdString(w->Background().RebuildQueue()->Session(0)->BuildPathText()),
                 QStringLiteral("entities only: 1 item moved; bots' routes kept"));
        QVERIFY(w->cmdView->isEnabled());
        QTest::mouseClick(w->cmdView, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QString::fromStdString(log.string())});

        // A slow rebuild: its own window, with Stop.
        qputenv("Q3MAP2_STANDIN_MODE", "slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "300");
        m_status.clear();
        Edit(moves[1], "\"origin\" \"160 0 16\"");
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().RebuildQueue() && w->Background().RebuildQueue()->Session(0) &&
                                     !w->Background().RebuildQueue()->View(0).stage.empty(),
                                 30000);
        QVERIFY(!w->Background().RebuildWindow());
        QVERIFY(ShowBuildProgress(*w));
        QTRY_VERIFY(w->Background().RebuildWindow() && w->Background().RebuildWindow()->isVisible());
        frmBuildProgress* window = w->Background().RebuildWindow();
        QCOMPARE(&window->Session(), w->Background().RebuildQueue()->Session(0));
        QVERIFY(!w->Builds().Window()); // not arena's
        QTRY_VERIFY(window->cmdStop->isEnabled());
        QTest::mouseClick(window->cmdStop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().RebuildQueue()->Ended(), 30000);
        QCOMPARE(window->lblTitle->text(), QStringLiteral("Build stopped"));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(m_scene->Game().string()).empty(), 10000);
        viewer::SetTextEditorOpener({});
    }

    void aSaveStopsTheRebuildStillRunning()
    {
        qputenv("Q3MAP2_STANDIN_MODE", "light:slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "300");
        auto w = Start();
        QVERIFY(w);
        QTest::mouseClick(w->chkRebuildOnSave, Qt::LeftButton, {}, QPoint(6, w->chkRebuildOnSave->height() / 2));
        std::ofstream(MapFile(), std::ios::app) << "// first\n";
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().RebuildQueue() &&
                                     w->Background().RebuildQueue()->View(0).stage == "LIGHT",
                                 30000);
        QVERIFY(!ProcessesNaming(m_scene->Game().string()).empty());
        buildqueue::BuildQueue* first = w->Background().RebuildQueue();
        qputenv("Q3MAP2_STANDIN_STEP_MS", "5");
        std::ofstream(MapFile(), std::ios::app) << "// second\n";
        QTRY_VERIFY_WITH_TIMEOUT(Rebuilds() == 2, 30000);
        // The second started only once nothing of the first was left.
        QVERIFY(w->Background().RebuildQueue() != first);
        QTRY_VERIFY_WITH_TIMEOUT(RebuildEnded(QStringLiteral("Build succeeded with 2 warnings")), 30000);
        QCOMPARE(m_status.filter(QStringLiteral("(rebuild of box)")).size(), 1); // the stopped one tells nothing
        QVERIFY(m_notified.isEmpty());
        QVERIFY(!w->Background().RebuildWindow());
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(m_scene->Game().string()).empty(), 10000);
    }

    // A map whose path is not plain ASCII builds like any other: its
    // compiler's feedback stops early, a warning of each Q3Map2 stage, and
    // its log has every line all the same.
    void buildAllWithAMapNameThatIsNotPlainAscii()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        const std::string umlaut = "\xc3\xbcmlaut";
        QVERIFY(AddMaps(*w, {umlaut}));
        frmMapsProgress* window = BuildAll(*w);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().AllQueue()->Ended(), 60000);
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("2 maps built"));
        QCOMPARE(window->lblDetail->text(), QStringLiteral("2 built"));
        QStringList states;
        for (int i = 0; i < window->lstMaps->topLevelItemCount(); ++i)
            states << window->lstMaps->topLevelItem(i)->text(frmMapsProgress::ColState);
        states.sort();
        QCOMPARE(states, (QStringList{"Build succeeded with 2 warnings", "Build succeeded with 3 warnings"}));
        const std::string log = ReadFile(m_scene->Root() / "logs" / ("build_" + umlaut + ".log"));
        const std::string entering =
            "entering " + (m_scene->Game() / "baseq3/maps" / (umlaut + ".map")).string() + "\r\n";
        QVERIFY2(log.find(entering) != std::string::npos && log.find(entering) == log.rfind(entering), log.c_str());
        QVERIFY(log.find("[Orvane] LIGHT: the compiler's feedback stopped early") != std::string::npos);
        QVERIFY(fs::exists(m_scene->Game() / "baseq3/maps" / (umlaut + ".aas")));
    }

    // Stop in the middle of Build all: the counts add up (built, stopped
    // and never started each on their own), and the bar of the map that was
    // stopped stays where it stopped.
    void buildAllStoppedMidwayCountsEveryMap()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(AddMaps(*w, {"m2", "m3", "m4"}));
        qputenv("Q3MAP2_STANDIN_MODE", "light:slow");
        qputenv("Q3MAP2_STANDIN_STEP_MS", "100");
        frmMapsProgress* window = BuildAll(*w);
        QVERIFY(window);
        QTreeWidget* list = window->lstMaps;
        QCOMPARE(list->topLevelItemCount(), 4);
        const auto builtCount = [list] {
            int built = 0;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                built += list->topLevelItem(i)->text(frmMapsProgress::ColState).startsWith(QLatin1String("Build succ"));
            return built;
        };
        // The third map's LIGHT has come some way.
        int third = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (builtCount() != 2)
                    return false;
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    const QProgressBar* bar = window->prgMaps[static_cast<std::size_t>(i)];
                    if (list->topLevelItem(i)->text(frmMapsProgress::ColState) == QLatin1String("building") &&
                        list->topLevelItem(i)->text(frmMapsProgress::ColStage) == QLatin1String("LIGHT") &&
                        bar->maximum() > 0 && bar->value() >= bar->maximum() / 5) {
                        third = i;
                        return true;
                    }
                }
                return false;
            }(),
            60000);
        QTest::mouseClick(window->cmdStop, Qt::LeftButton);
        QProgressBar* stoppedBar = window->prgMaps[static_cast<std::size_t>(third)];
        const int stoppedAt = stoppedBar->value();
        QVERIFY(stoppedAt > 0 && stoppedAt < stoppedBar->maximum());

        QTRY_VERIFY_WITH_TIMEOUT(w->Background().AllQueue()->Ended(), 30000);
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("2 of 4 maps built"));
        QCOMPARE(window->lblDetail->text(), QStringLiteral("2 built, 1 stopped, 1 not started"));
        QCOMPARE(list->topLevelItem(third)->text(frmMapsProgress::ColState), QStringLiteral("Build stopped"));
        QCOMPARE(stoppedBar->value(), stoppedAt);
        QCOMPARE(stoppedBar->maximum(), progress::kBarSteps);
        int neverStarted = -1;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(frmMapsProgress::ColState) ==
                QLatin1String("Not built: stopped before it started"))
                neverStarted = i;
        }
        QVERIFY(neverStarted >= 0);
        QCOMPARE(window->prgMaps[static_cast<std::size_t>(neverStarted)]->value(), 0);
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("2 of 4 maps built"));

        // The stopped map's own window: LIGHT stopped, BSPC never started.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(third));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        frmBuildProgress* map = nullptr;
        QTRY_VERIFY((map = window->findChild<frmBuildProgress*>()) && map->isVisible());
        QCOMPARE(map->lblTitle->text(), QStringLiteral("Build stopped"));
        QCOMPARE(Rows(map->lstStages, frmBuildProgress::ColState),
                 QStringLiteral("BSP:done with 2 warnings VIS:done LIGHT:stopped BSPC:not started"));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessesNaming(m_scene->Game().string()).empty(), 10000);
    }

    void buildAllListedMaps()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        fs::copy_file(MapFile(), m_scene->Game() / "baseq3/maps/arena.map");
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QTRY_COMPARE(w->lstMaps->count(), 2);
        frmMapsProgress* window = BuildAll(*w);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Build progress"));
        QCOMPARE(window->lstMaps->topLevelItemCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().AllQueue()->Ended(), 60000);
        QTRY_COMPARE(window->lblTitle->text(), QStringLiteral("2 maps built"));
        const QString rows = Rows(window->lstMaps, frmMapsProgress::ColState);
        QVERIFY2(rows.contains(QStringLiteral("box:Build succeeded with 2 warnings")), qPrintable(rows));
        QVERIFY2(rows.contains(QStringLiteral("arena:Build succeeded with 2 warnings")), qPrintable(rows));
        QVERIFY(fs::exists(MapFile(".aas")));
        QVERIFY(fs::exists(m_scene->Game() / "baseq3/maps/arena.aas"));
        QVERIFY(!fs::exists(Played())); // never a game after many maps
        QTRY_COMPARE(w->lblStatus->text(), QStringLiteral("2 of 2 maps built"));
        // Each map's problems are kept for its Map window, in later runs too.
        for (const char* map : {"box", "arena"}) {
            const progress::LastProblemsRead kept = progress::ReadLastProblems(
                progress::LastProblemsFolder(), (m_scene->Game() / "baseq3/maps" / (std::string(map) + ".map")).string());
            QVERIFY2(kept.last, map);
            QCOMPARE(kept.last->problems.Count(mapview::Severity::Warning), std::size_t(2));
        }
        // View opens the log of the map built last.
        const QString last = QFileInfo(w->lstMaps->item(1)->text()).completeBaseName();
        QCOMPARE(w->lblFile->text(), QStringLiteral("build_%1.log").arg(last));
        QVERIFY(w->cmdView->isEnabled());

        // Enter on a row opens that map's own Build progress window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->lstMaps->setFocus();
        window->lstMaps->setCurrentItem(window->lstMaps->topLevelItem(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* map = window->findChild<frmBuildProgress*>();
        QVERIFY(map);
        QTRY_VERIFY(map->isVisible());
        QCOMPARE(map->lblTitle->text(), QStringLiteral("Build succeeded with 2 warnings"));
        QCOMPARE(Rows(map->lstStages, frmBuildProgress::ColState),
                 QStringLiteral("BSP:done with 2 warnings VIS:done LIGHT:done BSPC:done"));
        // Its Show map draws that map.
        QTRY_VERIFY(map->cmdMap->isVisible());
        QTest::mouseClick(map->cmdMap, Qt::LeftButton);
        frmMapView* drawn = nullptr;
        QTRY_VERIFY((drawn = window->findChild<frmMapView*>()) && drawn->isVisible());
        QVERIFY(drawn->windowTitle().contains(QStringLiteral("box")));

        // Closed, its window comes back from Show build progress: Build all
        // is the newest build.
        window->close();
        QTRY_VERIFY(!w->Background().AllWindow());
        QVERIFY(ShowBuildProgress(*w));
        QTRY_VERIFY(w->Background().AllWindow() && w->Background().AllWindow()->isVisible());
        QCOMPARE(w->Background().AllWindow()->lblTitle->text(), QStringLiteral("2 maps built"));
    }

    // box.map in baseq3 and in othermod: each row and each map's window names
    // its mod, and each log holds its own map's messages. Then the .bsp files
    // the build made listed, with BSPC at None: nothing to build for either,
    // and their logs and batch files stay as the first build left them.
    void buildAllKeepsMapsOfOneNameInTwoModsApart()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        fs::create_directories(m_scene->Game() / "othermod/maps");
        fs::copy_file(MapFile(), m_scene->Game() / "othermod/maps/box.map");
        QTest::mouseClick(w->cmdRefresh, Qt::LeftButton);
        QTRY_COMPARE(w->lstMaps->count(), 2);
        frmMapsProgress* window = BuildAll(*w);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().AllQueue()->Ended(), 60000);
        QTRY_COMPARE(Rows(window->lstMaps, frmMapsProgress::ColState),
                     QStringLiteral("box (baseq3):Build succeeded with 2 warnings "
                                    "box (othermod):Build succeeded with 2 warnings"));
        const std::string mods[] = {"baseq3", "othermod"};
        auto source = [this](const std::string& mod) { return (m_scene->Game() / mod / "maps/box.map").string(); };
        std::vector<std::string> files;
        for (const std::string& mod : mods) {
            const std::string log = ReadFile(m_scene->Root() / "logs" / ("build_box-" + mod + ".log"));
            QVERIFY2(log.find("entering " + source(mod)) != std::string::npos, log.c_str());
            QVERIFY2(log.find(source(mod == "baseq3" ? "othermod" : "baseq3")) == std::string::npos, log.c_str());
            QVERIFY(fs::exists(m_scene->Game() / mod / "maps/box.aas"));
            files.push_back(log);
            files.push_back(ReadFile(m_scene->App() / ("box-" + mod + ".bat")));
        }
        QVERIFY(!fs::exists(m_scene->Root() / "logs/build_box.log"));

        // Enter on the second row: its window names the mod too.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->lstMaps->setFocus();
        window->lstMaps->setCurrentItem(window->lstMaps->topLevelItem(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* map = window->findChild<frmBuildProgress*>();
        QVERIFY(map);
        QTRY_VERIFY(map->isVisible());
        QCOMPARE(map->lblMap->text(), QStringLiteral("Map: box (othermod)"));

        // The .bsp files, BSPC at None, once the window of the build is closed.
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        QTRY_VERIFY(!w->Background().AllWindow());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::mouseClick(w->optBSPC[0], Qt::LeftButton, {}, QPoint(6, w->optBSPC[0]->height() / 2));
        QVERIFY(w->optBSPC[0]->isChecked());
        w->cmbSearch->lineEdit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("*.bsp"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!w->IsSearching() && w->lstMaps->count() == 2 &&
                    w->lstMaps->item(0)->text().endsWith(QStringLiteral("/box.bsp")));
        QTest::mouseClick(w->lstMaps->viewport(), Qt::LeftButton, {},
                          w->lstMaps->visualItemRect(w->lstMaps->item(0)).center());
        window = BuildAll(*w);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(w->Background().AllQueue()->Ended(), 60000);
        const QString nothing = QStringLiteral("Not built: Nothing to build: every stage of box.bsp is None");
        QTRY_COMPARE(Rows(window->lstMaps, frmMapsProgress::ColState),
                     QStringLiteral("box (baseq3):") + nothing + QStringLiteral(" box (othermod):") + nothing);
        // Not failures: counted apart, and the header not in the error colour.
        QCOMPARE(window->lblDetail->text(), QStringLiteral("2 with nothing to build"));
        std::vector<std::string> after;
        for (const std::string& mod : mods) {
            after.push_back(ReadFile(m_scene->Root() / "logs" / ("build_box-" + mod + ".log")));
            after.push_back(ReadFile(m_scene->App() / ("box-" + mod + ".bat")));
        }
        QVERIFY(after == files);
    }
};

QTEST_MAIN(BuildLoopTest)
#include "BuildLoopTest.moc"
