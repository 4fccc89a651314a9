// What a map uses and the game lacks, in the windows: a build of the test
// mod's map over the stand-in base game (its pillar and a patch use a
// texture found nowhere) lists it in the Build progress window and in the
// Map window, where a click on it marks both; a game folder whose base
// game holds no .pk3 files gives one note and no flood of problems.
#include "frmMain.h"

#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "MapPainter.h"
#include "MapViewWidget.h"
#include "PicturePixels.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestMod.h"
#include "frmBuildProgress.h"
#include "frmMapView.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using namespace mapview;

namespace {

constexpr const char* kMissing = "missing texture textures/tm/missing (3 faces)";

QPoint Screen(const MapViewWidget* view, const Vec3& p)
{
    const Vec2 s = view->Transform().ToScreen(Project(view->View(), p));
    return QPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
}

// The pixel at `at` or one beside it is about that colour.
bool ColourAround(const QImage& picture, QPoint at, const QColor& colour)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (picture.rect().contains(p) && picturepixels::Near(picture.pixelColor(p), colour, 60))
                return true;
        }
    }
    return false;
}

QTreeWidgetItem* FindRow(const frmMapView* window, const QString& text)
{
    const QList<QTreeWidgetItem*> found =
        window->lstProblems->findItems(text, Qt::MatchExactly, frmMapView::ColProblem);
    return found.isEmpty() ? nullptr : found.front();
}

QStringList RowsStartingWith(const frmMapView* window, const QString& start)
{
    QStringList rows;
    for (int i = 0; i < window->lstProblems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->lstProblems->topLevelItem(i);
        if (item->text(frmMapView::ColProblem).startsWith(start))
            rows << QStringList{item->text(frmMapView::ColStage), item->text(frmMapView::ColProblem),
                                item->text(frmMapView::ColCount), item->text(frmMapView::ColPlace)}
                        .join(QLatin1Char('|'));
    }
    return rows;
}

void ClickRow(frmMapView* window, QTreeWidgetItem* item)
{
    window->lstProblems->scrollToItem(item);
    const QRect rect = window->lstProblems->visualItemRect(item);
    QTest::mouseClick(window->lstProblems->viewport(), Qt::LeftButton, {}, rect.center());
}

// The lines of the Build progress window's log, as it shows them.
QStringList LogLines(const frmBuildProgress* progress)
{
    QStringList lines;
    const QAbstractItemModel* model = progress->lstLog->model();
    for (int i = 0; i < model->rowCount(); ++i)
        lines << model->data(model->index(i, 0)).toString();
    return lines;
}

// The middles of the west edges, seen from above, of the pillar (x 100..132,
// y 100..132) and of the patch (x -200..-136, y 100..164).
const Vec3 kPillarEdge{100, 116, 32};
const Vec3 kPatchEdge{-200, 132, 8};

} // namespace

class MissingAssetsWindowTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;

    static bool WaitForEnd(frmMain& w)
    {
        return QTest::qWaitFor([&] { return w.Builds().Latest() && w.Builds().Latest()->Ended(); }, 30000);
    }

    // Opens the selected map's "Map" window from the map list's context menu.
    static frmMapView* ShowFromMapList(frmMain& w)
    {
        const QRect row = w.lstMaps->visualItemRect(w.lstMaps->item(0));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row.center(), w.lstMaps->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(w.lstMaps->viewport(), &menuEvent);
        QMenu* menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                             5000))
            return nullptr;
        QTest::keyClick(menu, Qt::Key_M);
        frmMapView* window = nullptr;
        if (!QTest::qWaitFor([&] { return (window = w.findChild<frmMapView*>()) != nullptr; }, 5000) ||
            !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    // Builds the selected map and shows its Build progress window.
    static frmBuildProgress* Build(frmMain& w)
    {
        QTest::mouseClick(w.cmdBuild, Qt::LeftButton);
        if (!WaitForEnd(w))
            return nullptr;
        frmBuildProgress* progress = w.Builds().ShowWindow();
        if (!progress || !QTest::qWaitForWindowExposed(progress) ||
            !QTest::qWaitFor([&] { return progress->cmdMap->isVisible(); }, 5000))
            return nullptr;
        return progress;
    }

private slots:
    void init()
    {
        m_scene = std::make_unique<testsupport::BuildScene>();
        for (const char* stage : {"VIS", "LIGHT", "BSPC"})
            registry::SaveSettingValue(stage, "0");
        registry::SaveSettingValue("BSP", "1");
        registry::SaveSettingValue("PlayAfterBuild", "0");
        qunsetenv("Q3MAP2_STANDIN_MODE");
    }

    void cleanup() { m_scene.reset(); }

    void missingAssetsAreListedAndAClickMarksTheirBrushesAndPatches()
    {
        // The test mod beside a base game with its .pk3 files; its map alone in the list.
        fs::remove(m_scene->Game() / "baseq3/maps/box.map");
        testmod::MakeBase(m_scene->Game() / "baseq3");
        testmod::Options options;
        options.missingPatch = true;
        testmod::MakeMod(m_scene->Game() / "tmod", options);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);

        // Before any build, the map list's Map window lists it.
        frmMapView* before = ShowFromMapList(*w);
        QVERIFY(before);
        QCOMPARE(RowsStartingWith(before, QStringLiteral("missing")),
                 QStringList{QStringLiteral("Check|%1||2 places, line 54").arg(kMissing)});
        before->close();
        QTRY_VERIFY(!w->findChild<frmMapView*>());

        // The build: its window counts it and its log tells it, with the line.
        frmBuildProgress* progress = Build(*w);
        QVERIFY(progress);
        const QStringList log = LogLines(progress);
        QVERIFY2(log.contains(QStringLiteral("tmbox.map:54: warning: %1").arg(kMissing)),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY2(log.filter(QStringLiteral("missing ")).size() == 1, qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY2(progress->lblProblems->text().contains(QStringLiteral("1 warning")),
                 qPrintable(progress->lblProblems->text()));

        // Show map: the row, a row for each place below it.
        QTest::mouseClick(progress->cmdMap, Qt::LeftButton);
        frmMapView* window = w->Builds().MapWindow();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QCOMPARE(RowsStartingWith(window, QStringLiteral("missing")),
                 QStringList{QStringLiteral("Check|%1||2 places, line 54").arg(kMissing)});
        QTreeWidgetItem* row = FindRow(window, QString::fromLatin1(kMissing));
        QVERIFY(row);
        QCOMPARE(row->childCount(), 2);
        QCOMPARE(row->child(0)->text(frmMapView::ColPlace), QStringLiteral("Entity 0, Brush 6"));
        QCOMPARE(row->child(1)->text(frmMapView::ColPlace), QStringLiteral("Entity 0, Brush 7"));

        // Nothing is highlighted before the click; after it, the pillar and the patch both are.
        MapViewWidget* view = window->picMap;
        QImage picture = view->grab().toImage();
        QVERIFY(!ColourAround(picture, Screen(view, kPillarEdge), colours::Picked()));
        QVERIFY(!ColourAround(picture, Screen(view, kPatchEdge), colours::Picked()));
        ClickRow(window, row);
        picture = view->grab().toImage();
        QVERIFY(ColourAround(picture, Screen(view, kPillarEdge), colours::Picked()));
        QVERIFY(ColourAround(picture, Screen(view, kPatchEdge), colours::Picked()));
        const Bounds2 visible = view->Transform().Visible();
        QVERIFY(visible.Contains({-200, 100}) && visible.Contains({132, 164}));

        // The patch's own row: the picture centres on it, and only it is highlighted.
        row->setExpanded(true);
        ClickRow(window, row->child(1));
        QCOMPARE(view->Transform().Center().x, -168.0);
        QCOMPARE(view->Transform().Center().y, 132.0);
        picture = view->grab().toImage();
        QVERIFY(ColourAround(picture, Screen(view, kPatchEdge), colours::Picked()));
        QVERIFY(!ColourAround(picture, Screen(view, kPillarEdge), colours::Picked()));

        // After a restart the map list's window has the build's problems and
        // the check of the map as it is now: the missing texture once.
        w->close();
        w.reset();
        w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* later = ShowFromMapList(*w);
        QVERIFY(later);
        QVERIFY2(later->lblProblemsFrom->text().startsWith(QStringLiteral("Problems of the build of ")),
                 qPrintable(later->lblProblemsFrom->text()));
        QCOMPARE(RowsStartingWith(later, QStringLiteral("missing")),
                 QStringList{QStringLiteral("Check|%1||2 places, line 54").arg(kMissing)});
    }

    // box.map lies in a base game folder without .pk3 files, and uses
    // textures found nowhere: no asset is listed, a note says why, once.
    void aBaseGameWithoutItsDataGivesANoteNotAFlood()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmBuildProgress* progress = Build(*w);
        QVERIFY(progress);
        const QStringList log = LogLines(progress);
        QVERIFY2(log.filter(QStringLiteral("missing ")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
        const QStringList notes = log.filter(QStringLiteral("were not looked for"));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.front().startsWith(QStringLiteral("box.map: note: the base game's folder ")) &&
                     notes.front().contains(QStringLiteral("holds no .pk3 files")),
                 qPrintable(notes.front()));
        for (const ProblemGroup& group : w->Builds().Latest()->Progress().Problems().Groups())
            QVERIFY2(group.text.rfind("missing", 0) != 0, group.text.c_str());

        // The Map window of the map list says so above its list.
        frmMapView* window = ShowFromMapList(*w);
        QVERIFY(window);
        QVERIFY(RowsStartingWith(window, QStringLiteral("missing")).isEmpty());
        QVERIFY(window->lblProblemsFrom->isVisible());
        QVERIFY2(window->lblProblemsFrom->text().contains(QStringLiteral("holds no .pk3 files")),
                 qPrintable(window->lblProblemsFrom->text()));
    }
};

QTEST_MAIN(MissingAssetsWindowTest)
#include "MissingAssetsWindowTest.moc"
