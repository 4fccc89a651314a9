// The "Map" window through the user's path: builds through the main window
// with the stand-in compiler (a leak whose trail runs through the map, and
// warnings with places), the Build progress window's Show map, the map
// list's context menu, clicks on problems and in the picture, pan, zoom,
// view switches and Export PNG.
#include "frmMain.h"

#include "BuildScene.h"
#include "BuildSession.h"
#include "BuildSessions.h"
#include "ControlsFit.h"
#include "LeakTrailFile.h"
#include "MapPainter.h"
#include "PicturePixels.h"
#include "MapViewWidget.h"
#include "ModalWatch.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "TestSupport.h"
#include "frmBuildProgress.h"
#include "frmMapView.h"
#include "frmPackage.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using namespace mapview;
using picturepixels::Near;
using picturepixels::TrailColouredPixels;

namespace {


QPoint Screen(const MapViewWidget* view, const Vec3& p)
{
    const Vec2 s = view->Transform().ToScreen(Project(view->View(), p));
    return QPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
}

// The points along the trail, away from its ends and their labels, that
// lie inside the picture: each must show the trail's colour.
QStringList TrailFaults(MapViewWidget* view, const LeakTrail& leak, int* checked)
{
    const QImage picture = view->grab().toImage();
    QStringList faults;
    *checked = 0;
    const QPoint first = Screen(view, leak.points.front());
    const QPoint last = Screen(view, leak.points.back());
    for (std::size_t i = 0; i + 1 < leak.points.size(); ++i) {
        const QPointF a = Screen(view, leak.points[i]);
        const QPointF b = Screen(view, leak.points[i + 1]);
        for (int step = 1; step < 40; ++step) {
            const QPointF p = a + (b - a) * (step / 40.0);
            const QPoint pixel(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
            if (!picture.rect().adjusted(2, 2, -2, -2).contains(pixel) ||
                (pixel - first).manhattanLength() < 40 || (pixel - last).manhattanLength() < 40)
                continue;
            ++*checked;
            const QColor seen = picture.pixelColor(pixel);
            if (!Near(seen, colours::Trail()))
                faults << QStringLiteral("(%1,%2) is %3").arg(pixel.x()).arg(pixel.y()).arg(seen.name());
        }
    }
    return faults;
}


// The pixel at `at`, or one beside it, is about that colour: a line one
// pixel wide lands within a pixel of where its point rounds to.
bool ColourAround(const QImage& picture, QPoint at, const QColor& colour, int tolerance = 40)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (picture.rect().contains(p) && Near(picture.pixelColor(p), colour, tolerance))
                return true;
        }
    }
    return false;
}

// Points of the standing pipe of pipes.map (radius 64 round the z axis) on
// its surface: the middles and quarters of the quadratic arcs from one
// point of the circle over the corner of its square to the next.
std::vector<Vec3> PipeSurfacePoints()
{
    const double corners[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<Vec3> points;
    for (int q = 0; q < 4; ++q) {
        for (double u : {0.25, 0.5, 0.75}) {
            const double w0 = (1 - u) * (1 - u), w1 = 2 * u * (1 - u), w2 = u * u;
            points.push_back({64 * (w0 * corners[2 * q][0] + w1 * corners[2 * q + 1][0] + w2 * corners[2 * q + 2][0]),
                              64 * (w0 * corners[2 * q][1] + w1 * corners[2 * q + 1][1] + w2 * corners[2 * q + 2][1]),
                              0});
        }
    }
    return points;
}

// Points of the pipe's control net that are not on its surface, seen from above.
std::vector<Vec3> PipeNetOnlyPoints()
{
    return {{64, 64, 0},  {-64, 64, 0}, {-64, -64, 0}, {64, -64, 0},
            {64, 40, 0}, {-40, 64, 0}, {-64, -40, 0}, {40, -64, 0}};
}

void Wheel(MapViewWidget* view, QPoint at, int notches)
{
    QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

QStringList ProblemRows(const frmMapView* window)
{
    QStringList rows;
    for (int i = 0; i < window->lstProblems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->lstProblems->topLevelItem(i);
        rows << QStringList{item->text(frmMapView::ColStage), item->text(frmMapView::ColProblem),
                            item->text(frmMapView::ColCount), item->text(frmMapView::ColPlace)}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

QTreeWidgetItem* FindRow(const frmMapView* window, const QString& text)
{
    const QList<QTreeWidgetItem*> found =
        window->lstProblems->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, frmMapView::ColProblem);
    return found.isEmpty() ? nullptr : found.front();
}

// Clicks a row of the problem list as a user does.
void ClickRow(frmMapView* window, QTreeWidgetItem* item)
{
    window->lstProblems->scrollToItem(item);
    const QRect rect = window->lstProblems->visualItemRect(item);
    QTest::mouseClick(window->lstProblems->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class MapWindowTest : public QObject {
    Q_OBJECT

private:
    net::QtNotificationChannel m_channel;
    std::unique_ptr<testsupport::BuildScene> m_scene;

    fs::path MapFile() const { return m_scene->Game() / "baseq3/maps/box.map"; }

    static bool WaitForEnd(frmMain& w, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return w.Builds().Latest() && w.Builds().Latest()->Ended(); }, ms);
    }

    // Builds the selected map (BSP only) in the stand-in's mode and opens
    // the build's "Map" window with Show map.
    frmMapView* BuildAndShowMap(frmMain& w, const char* mode)
    {
        qputenv("Q3MAP2_STANDIN_MODE", mode);
        QTest::mouseClick(w.cmdBuild, Qt::LeftButton);
        if (!WaitForEnd(w)) {
            qWarning("the build did not end");
            return nullptr;
        }
        frmBuildProgress* progress = w.Builds().ShowWindow();
        if (!progress || !QTest::qWaitForWindowExposed(progress) ||
            !QTest::qWaitFor([&] { return progress->cmdMap->isVisible(); }, 5000)) {
            qWarning("no Show map in the Build progress window");
            return nullptr;
        }
        QTest::mouseClick(progress->cmdMap, Qt::LeftButton);
        frmMapView* map = w.Builds().MapWindow();
        if (!map || !QTest::qWaitForWindowExposed(map)) {
            qWarning("no Map window");
            return nullptr;
        }
        return map;
    }

    // Opens the selected map's "Map" window from the map list's context
    // menu, as a user does before any build; null when it did not come.
    static frmMapView* ShowFromMapList(frmMain& w)
    {
        if (!ChooseInMapListMenu(w, Qt::Key_M))
            return nullptr;
        frmMapView* window = nullptr;
        if (!QTest::qWaitFor([&] { return (window = w.findChild<frmMapView*>()) != nullptr; }, 5000) ||
            !QTest::qWaitForWindowExposed(window)) {
            qWarning("no Map window");
            return nullptr;
        }
        return window;
    }

    // Opens the map list's context menu on its first map and presses `key`
    // there; false when no menu came.
    static bool ChooseInMapListMenu(frmMain& w, Qt::Key key)
    {
        const QRect row = w.lstMaps->visualItemRect(w.lstMaps->item(0));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row.center(), w.lstMaps->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(w.lstMaps->viewport(), &menuEvent);
        QMenu* menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                             5000) ||
            menu->objectName() != QStringLiteral("mnuMaps")) {
            qWarning("no context menu on the map list");
            return false;
        }
        QTest::keyClick(menu, key);
        return true;
    }

private slots:
    void init()
    {
        m_scene = std::make_unique<testsupport::BuildScene>();
        for (const char* stage : {"VIS", "LIGHT", "BSPC"})
            registry::SaveSettingValue(stage, "0");
        registry::SaveSettingValue("BSP", "1");
        registry::SaveSettingValue("PlayAfterBuild", "0");
        m_scene->UseLogging(m_scene->Game() / "logs");
        qunsetenv("Q3MAP2_STANDIN_MODE");
    }

    void cleanup()
    {
        m_scene.reset();
        qunsetenv("Q3MAP2_STANDIN_MODE");
    }

    void aLeakingBuildShowsItsTrailAndItsProblems()
    {
        // The long corridor: the stand-in's trail runs from outside its far
        // end along the corridor to the player start.
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "longleak.map", MapFile(), fs::copy_options::overwrite_existing);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* window = BuildAndShowMap(*w, "bsp:trail");
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Map - box.map"));

        // The list: the shader warning, the select, the leak with its trail.
        QCOMPARE(ProblemRows(window), (QStringList{
                                          "BSP|Couldn't find image for shader textures/base_wall/concrete||",
                                          "BSP|Entity leaked||Entity 1, Brush 0",
                                          "BSP|MAP LEAKED||trail of 4 points",
                                      }));
        QCOMPARE(window->lblProblems->text(), QStringLiteral("&Problems: 1 error, 2 warnings"));
        const mapview::ProblemList& problems = w->Builds().Latest()->Progress().Problems();
        QVERIFY(problems.Leak());
        const LeakTrail leak = *problems.Leak();
        QCOMPARE(leak.entity, 1);
        QCOMPARE(leak.points.back().x, -29936.0);

        // The view opened framed on the trail, and draws it in its colour.
        MapViewWidget* view = window->picMap;
        const Bounds2 visible = view->Transform().Visible();
        for (const Vec3& p : leak.points)
            QVERIFY(visible.Contains(Project(ViewAxis::Top, p)));
        int checked = 0;
        QStringList faults = TrailFaults(view, leak, &checked);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY2(checked > 50, qPrintable(QString::number(checked)));
        // The entity that leaked is ringed in the trail's colour.
        const QImage picture = view->grab().toImage();
        const QPoint entity = Screen(view, leak.points.back());
        int ring = 0;
        for (int dy = 10; dy <= 16; ++dy)
            ring += Near(picture.pixelColor(entity + QPoint(0, dy)), colours::Trail()) ? 1 : 0;
        QVERIFY(ring > 0);

        // Seen from the front, and from the side (where the corridor's long
        // trail runs towards the viewer), the trail is still drawn.
        QTest::mouseClick(window->optFront, Qt::LeftButton);
        QCOMPARE(view->View(), ViewAxis::Front);
        faults = TrailFaults(view, leak, &checked);
        QVERIFY2(faults.isEmpty() && checked > 50, qPrintable(faults.join(QLatin1Char('\n'))));
        QTest::mouseClick(window->optSide, Qt::LeftButton);
        QCOMPARE(view->View(), ViewAxis::Side);
        QVERIFY(TrailColouredPixels(view->grab().toImage()) > 20);
        QTest::mouseClick(window->optTop, Qt::LeftButton);

        // Choosing the leak in the list frames the trail again after a zoom.
        QWheelEvent wheel(QPointF(view->rect().center()), view->mapToGlobal(QPointF(view->rect().center())), QPoint(),
                          QPoint(0, 120 * 8), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QVERIFY(view->UserMoved());
        QVERIFY(!view->Transform().Visible().Contains(Project(ViewAxis::Top, leak.points.front())));
        ClickRow(window, FindRow(window, QStringLiteral("MAP LEAKED")));
        QVERIFY(view->Transform().Visible().Contains(Project(ViewAxis::Top, leak.points.front())));
        QVERIFY(view->Transform().Visible().Contains(Project(ViewAxis::Top, leak.points.back())));
    }

    void problemsWithPlacesMoveThePictureWhenClicked()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* window = BuildAndShowMap(*w, "bsp:places");
        QVERIFY(window);
        QCOMPARE(ProblemRows(window),
                 (QStringList{
                     "BSP|Couldn't find image for shader textures/base_floor/concrete||",
                     "BSP|Couldn't find image for shader textures/base_wall/concrete||",
                     QStringLiteral("BSP|Couldn't find image for shader textures/standin/missing|\u00d7 12|"),
                     QStringLiteral("BSP|duplicate plane|\u00d7 2|2 places"),
                     "BSP|Stand-in point||(0.5 0.5 128.5)",
                     "BSP|Stand-in winding||polygon of 4 corners",
                 }));
        QTreeWidgetItem* planes = FindRow(window, QStringLiteral("duplicate plane"));
        QVERIFY(planes);
        QCOMPARE(planes->childCount(), 2);
        QCOMPARE(planes->child(1)->text(frmMapView::ColPlace), QStringLiteral("Entity 0, Brush 3"));
        // Nothing in this build leaked: the trail's colour is nowhere.
        MapViewWidget* view = window->picMap;
        QCOMPARE(TrailColouredPixels(view->grab().toImage()), 0);

        // Zoomed in on a corner, away from every place.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(view, Qt::Key_Plus);
        view->setFocus();
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(view, Qt::Key_Left);
        const double scale = view->Transform().Scale();
        QVERIFY(!view->Transform().Visible().Contains({0.5, 0.5}));

        // The point: the picture centres on it, at the same zoom, marked.
        ClickRow(window, FindRow(window, QStringLiteral("Stand-in point")));
        QCOMPARE(view->Transform().Center().x, 0.5);
        QCOMPARE(view->Transform().Center().y, 0.5);
        QCOMPARE(view->Transform().Scale(), scale);
        QImage picture = view->grab().toImage();
        const QPoint middle = view->rect().center();
        int picked = 0;
        for (int dx = -14; dx <= 14; ++dx)
            picked += Near(picture.pixelColor(middle + QPoint(dx, 0)), colours::Picked()) ? 1 : 0;
        QVERIFY2(picked > 3, qPrintable(QString::number(picked)));

        // A brush of the group: the picture centres on that brush (brush 3
        // of box.map, the wall at x 256..272).
        planes->setExpanded(true);
        ClickRow(window, planes->child(1));
        QCOMPARE(view->Transform().Center().x, 264.0);
        QCOMPARE(view->Transform().Center().y, 0.0);
        // The polygon, from the front: it lies flat at z 128.5.
        QTest::mouseClick(window->optFront, Qt::LeftButton);
        ClickRow(window, FindRow(window, QStringLiteral("Stand-in winding")));
        QCOMPARE(view->Transform().Center().x, 0.5);
        QCOMPARE(view->Transform().Center().y, 128.5);
        // A row without a place leaves the picture where it is.
        const Vec2 before = view->Transform().Center();
        ClickRow(window, FindRow(window, QStringLiteral("Couldn't find image for shader textures/standin/missing")));
        QCOMPARE(view->Transform().Center().x, before.x);
    }

    // "Package for release..." in the map list's context menu opens the
    // package window of the selected map.
    void theMapListOpensTheReleasePackage()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(ChooseInMapListMenu(*w, Qt::Key_R));
        frmPackage* window = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (window = w->findChild<frmPackage*>()) != nullptr; }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->windowTitle().endsWith(QStringLiteral(" - box")));
        window->close();
    }

    void theMapListShowsAMapAndClicksNameWhatIsThere()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        // The map list's context menu, with no build of the map yet.
        frmMapView* window = ShowFromMapList(*w);
        QVERIFY(window);
        QCOMPARE(ProblemRows(window), QStringList());
        QCOMPARE(window->lblProblems->text(), QStringLiteral("&Problems: none"));
        MapViewWidget* view = window->picMap;

        // A click in a wall names it; a click on the light names that.
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {264, 0, 0}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 3 (worldspawn)"));
        QCOMPARE(view->PickedText(), window->lblPicked->text());
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {100, -100, 0}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 0 (worldspawn)"));
        // Hovering a point entity tells its class; from above, the player
        // start and the light stand on one point.
        // (The pointer moves as the windowing system reports it: a move
        // without a button goes through the window.)
        QTest::mouseMove(window->windowHandle(), view->mapTo(window, Screen(view, {0, 0, 192}) + QPoint(2, 1)));
        QTRY_COMPARE(view->HoverText(), QStringLiteral("info_player_deathmatch, light"));
        QTest::mouseMove(window->windowHandle(), view->mapTo(window, Screen(view, {100, 100, 0})));
        QTRY_COMPARE(view->HoverText(), QString());
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {0, 0, 0}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 1: info_player_deathmatch at (0 0 40)"));
        QTest::mouseClick(window->optFront, Qt::LeftButton);
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {0, 0, 192}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 2: light at (0 0 192)"));
    }

    // Show map in the map list after a restart lists the problems and the
    // leak trail of the map's last build, and says when the map has changed
    // since.
    void theLastBuildsProblemsShowAfterARestart()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* built = BuildAndShowMap(*w, "bsp:trail");
        QVERIFY(built);
        const QStringList rows = ProblemRows(built);
        QVERIFY2(rows.filter(QStringLiteral("MAP LEAKED")).size() == 1 && rows.size() >= 3,
                 qPrintable(rows.join('\n')));
        const QString counted = built->lblProblems->text();
        // The build's own window: its problems come from no earlier build;
        // the one note is that the test's base game, without .pk3 files,
        // had no assets to look for.
        QVERIFY2(built->lblProblemsFrom->text().startsWith(QStringLiteral("The base game's folder ")) &&
                     built->lblProblemsFrom->text().contains(QStringLiteral("were not looked for")),
                 qPrintable(built->lblProblemsFrom->text()));
        w->close();
        w.reset();
        qunsetenv("Q3MAP2_STANDIN_MODE");

        w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* window = ShowFromMapList(*w);
        QVERIFY(window);
        QCOMPARE(ProblemRows(window), rows);
        QCOMPARE(window->lblProblems->text(), counted);
        QTRY_VERIFY(TrailColouredPixels(window->picMap->grab().toImage()) > 20);
        QVERIFY(window->lblProblemsFrom->isVisible());
        const QString from = window->lblProblemsFrom->text();
        QVERIFY2(from.startsWith(QStringLiteral("Problems of the build of ")) &&
                     !from.contains(QStringLiteral("changed")),
                 qPrintable(from));

        // Saved since: the same list, and the window says the map changed.
        QPointer<frmMapView> closed(window);
        window->close();
        QTRY_VERIFY(!closed);
        testsupport::WriteFile(MapFile(), testsupport::ReadFile(MapFile()) + "// moved a wall\n");
        window = ShowFromMapList(*w);
        QVERIFY(window);
        QCOMPARE(ProblemRows(window), rows);
        QVERIFY2(window->lblProblemsFrom->text().contains(QStringLiteral("the map has changed since")),
                 qPrintable(window->lblProblemsFrom->text()));
    }

    void aValveMapShowsAsItsClassicTwin()
    {
        // The same room written as "Quake3 (Valve)" and with classic faces,
        // each in turn as the listed map.
        QImage pictures[2];
        int i = 0;
        for (const char* twin : {"room-valve.map", "room-classic.map"}) {
            fs::copy_file(fs::path(ORVANE_TEST_DATA) / twin, MapFile(), fs::copy_options::overwrite_existing);
            auto w = m_scene->StartWithMapSelected();
            QVERIFY(w);
            frmMapView* window = ShowFromMapList(*w);
            QVERIFY(window);
            QCOMPARE(ProblemRows(window), QStringList());
            MapViewWidget* view = window->picMap;
            pictures[i++] = view->grab().toImage();
            // The pillar turned 45 degrees, and a wall, are there to click.
            QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {128, 128, 0}));
            QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 6 (worldspawn)"));
            QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {264, 0, 0}));
            QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 3 (worldspawn)"));
            window->close();
        }
        QCOMPARE(pictures[0].size(), pictures[1].size());
        QVERIFY(pictures[0] == pictures[1]);
    }

    void panZoomFitAndTheGrid()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* window = frmMapView::OpenFile(MapFile().string(), w.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        MapViewWidget* view = window->picMap;
        const ViewTransform fitted = view->Transform();
        QCOMPARE(window->lblGrid->text(), QStringLiteral("Grid: %1 units").arg(view->GridStep()));

        // A drag moves the picture with the pointer.
        const QPoint from = view->rect().center();
        const Vec2 grabbed = view->Transform().ToMap({double(from.x()), double(from.y())});
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(view, from + QPoint(8 * i, -5 * i));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(80, -50));
        const Vec2 now = view->Transform().ToScreen(grabbed);
        QCOMPARE(now.x, from.x() + 80.0);
        QCOMPARE(now.y, from.y() - 50.0);
        QVERIFY(view->UserMoved());
        // A drag names nothing.
        QCOMPARE(view->PickedText(), QString());

        // The wheel zooms about the pointer: the point under it stays.
        const QPoint pointer = view->rect().center() + QPoint(-60, 40);
        const Vec2 under = view->Transform().ToMap({double(pointer.x()), double(pointer.y())});
        QWheelEvent wheel(QPointF(pointer), view->mapToGlobal(QPointF(pointer)), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QCOMPARE(view->Transform().Scale(), fitted.Scale() * 1.25 * 1.25);
        const Vec2 after = view->Transform().ToScreen(under);
        QVERIFY(std::abs(after.x - pointer.x()) < 1e-6 && std::abs(after.y - pointer.y()) < 1e-6);
        QTRY_COMPARE(window->lblGrid->text(), QStringLiteral("Grid: %1 units").arg(view->GridStep()));

        // Fit brings the whole map back.
        QTest::mouseClick(window->cmdFit, Qt::LeftButton);
        const QImage whole = view->grab().toImage();
        // Dragged far beyond the picture kept for panning and back, the
        // picture is the same, pixel for pixel.
        const QPoint step(view->width() / 8, view->height() / 10);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(view, from + step * i);
        QVERIFY(view->grab().toImage() != whole);
        for (int i = 11; i >= 0; --i)
            QTest::mouseMove(view, from + step * i);
        QTest::mouseRelease(view, Qt::LeftButton, {}, from);
        QCOMPARE(view->grab().toImage(), whole);
        QTest::mouseClick(window->cmdFit, Qt::LeftButton);
        QCOMPARE(view->Transform().Scale(), fitted.Scale());
        QCOMPARE(view->Transform().Center().x, fitted.Center().x);
        QVERIFY(!view->UserMoved());

        // The keyboard reaches the same: + zooms, Home fits.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(view->Transform().Scale(), fitted.Scale() * 1.25);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->Transform().Scale(), fitted.Scale());
        // Alt+F is the front view.
        window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(view->View(), ViewAxis::Front);
        QVERIFY(window->optFront->isChecked());
    }

    void exportWritesThePictureAsShown()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* window = frmMapView::OpenFile(MapFile().string(), w.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const fs::path target = m_scene->Root() / "pictures" / "box top.png";
        fs::create_directories(target.parent_path());
        // The file dialog, answered with a file name as a user gives one.
        auto typeName = [](const fs::path& file) {
            return [file](QFileDialog* dialog) {
                testsupport::ChooseInFileDialog(dialog, QString::fromStdString(file.string()));
            };
        };
        QString suggested;
        {
            testsupport::ModalAnswer<QFileDialog> dialog(
                [&](QFileDialog* shown) {
                    suggested = shown->selectedFiles().value(0);
                    typeName(target)(shown);
                },
                testsupport::ModalOptions().Named(QStringLiteral("ExportPictureDialog")));
            QTest::mouseClick(window->cmdExport, Qt::LeftButton);
            QTRY_VERIFY(fs::exists(target));
        }
        QCOMPARE(suggested, QString::fromStdString((m_scene->Game() / "baseq3/maps/box-top.png").string()));
        QImage written(QString::fromStdString(target.string()));
        QCOMPARE(written.size(), window->picMap->size());
        QVERIFY(window->lblPicked->text().startsWith(QStringLiteral("Picture written to ")));

        // A folder that isn't there: an error box, and nothing written.
        const fs::path nowhere = m_scene->Root() / "missing" / "box.png";
        QString error;
        {
            testsupport::ModalAnswer<QFileDialog> dialog(
                typeName(nowhere), testsupport::ModalOptions().Named(QStringLiteral("ExportPictureDialog")));
            testsupport::ModalAnswer<QMessageBox> box(
                [&](QMessageBox* shown) {
                    error = shown->text();
                    testsupport::PressButton(QMessageBox::Ok)(shown);
                },
                testsupport::ModalOptions().Named(QStringLiteral("ExportErrorBox")));
            QTest::mouseClick(window->cmdExport, Qt::LeftButton);
            QTRY_VERIFY(!error.isEmpty());
        }
        QVERIFY2(error.contains(QString::fromStdString(nowhere.string())), qPrintable(error));
        QVERIFY(!fs::exists(nowhere));
    }

    void theChecksAreListedBeforeTheCompilerRuns()
    {
        // No player start, and a light far outside the room.
        std::string text = testsupport::ReadFile(MapFile());
        const std::size_t start = text.find("// entity 1");
        const std::size_t end = text.find("// entity 2");
        text = text.substr(0, start) + text.substr(end);
        const int lightLine = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        text += "{\n\"classname\" \"light\"\n\"origin\" \"0 0 9000\"\n}\n";
        testsupport::WriteFile(MapFile(), text);
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        // The map is read beside the window; the compiler's first line waits
        // for the findings.
        progress::BuildSession* session = w->Builds().Latest();
        QVERIFY(session);
        QTRY_VERIFY(session->Map());
        const mapview::ProblemList& problems = session->Progress().Problems();
        QVERIFY(problems.Groups().size() >= std::size_t(2));
        QCOMPARE(QString::fromStdString(problems.Groups()[0].text),
                 QStringLiteral("No player start (info_player_deathmatch or info_player_start)"));
        QCOMPARE(QString::fromStdString(problems.Groups()[1].stage), QStringLiteral("Check"));
        QCOMPARE(problems.Groups()[1].severity, Severity::Error);
        // The build goes on all the same, and its window lists both, in the
        // live log too.
        QVERIFY(WaitForEnd(*w));
        frmBuildProgress* progress = w->Builds().Window();
        QVERIFY(progress);
        QAbstractItemModel* log = progress->lstLog->model();
        QTRY_VERIFY(log->rowCount() > 2);
        QCOMPARE(log->index(0, 0).data().toString(),
                 QStringLiteral("box.map:1: warning: No player start (info_player_deathmatch or info_player_start)"));
        QCOMPARE(log->index(1, 0).data().toString(),
                 QStringLiteral("box.map:%1: error: Entity 2: light outside the world's brushes; the map leaks there")
                     .arg(lightLine));
        QTRY_COMPARE(progress->lblProblems->text(), QStringLiteral("1 error, 3 warnings"));
        QTRY_COMPARE(progress->lstStages->topLevelItem(0)->text(frmBuildProgress::ColState),
                     QStringLiteral("done with 2 warnings"));
        QTest::mouseClick(progress->cmdMap, Qt::LeftButton);
        frmMapView* window = w->Builds().MapWindow();
        QVERIFY(window);
        QCOMPARE(ProblemRows(window).mid(0, 2),
                 (QStringList{"Check|No player start (info_player_deathmatch or info_player_start)||line 1",
                              QStringLiteral("Check|light outside the world's brushes; the map leaks there||(0 0 9000), "
                                             "line %1").arg(lightLine)}));
    }

    void aBuildWithoutLoggingTakesTheTrailFromTheLinFile()
    {
        registry::SaveSettingValue("UseLogging", "0");
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        QVERIFY(!w->chkUseLogging->isChecked());
        // An old trail beside the map is not this build's.
        testsupport::WriteFile(m_scene->Game() / "baseq3/maps/box.lin", "1 1 1\n2 2 2\n");
        fs::last_write_time(m_scene->Game() / "baseq3/maps/box.lin",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(WaitForEnd(*w));
        QVERIFY(!w->Builds().Latest()->Progress().Problems().Leak());

        qputenv("Q3MAP2_STANDIN_MODE", "bsp:trail");
        QTest::mouseClick(w->cmdBuild, Qt::LeftButton);
        QVERIFY(WaitForEnd(*w));
        const mapview::ProblemList& problems = w->Builds().Latest()->Progress().Problems();
        QVERIFY(problems.Leak());
        QCOMPARE(QString::fromStdString(problems.Leak()->source), QStringLiteral("box.lin"));
        QCOMPARE(problems.Leak()->points.size(), std::size_t(4));
        frmMapView* window = w->Builds().ShowMapWindow();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QCOMPARE(ProblemRows(window).last(), QStringLiteral("BSP|MAP LEAKED (trail from box.lin)||trail of 4 points"));
        int checked = 0;
        const QStringList faults = TrailFaults(window->picMap, *problems.Leak(), &checked);
        QVERIFY2(faults.isEmpty() && checked > 20, qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void curvedPatchesAreDrawnAsTheirSurfaceAndNamedWhenClicked()
    {
        // A floor, a pipe standing on it (brush 1) and an arch (brush 2).
        const fs::path file = m_scene->Root() / "pipes.map";
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "pipes.map", file);
        std::unique_ptr<frmMapView> window(frmMapView::OpenFile(file.string(), nullptr));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MapViewWidget* view = window->picMap;
        QCOMPARE(view->View(), ViewAxis::Top);
        // Zoomed in on the pipe, as a user looks at it closer.
        Wheel(view, Screen(view, {0, 0, 0}), 4);
        QVERIFY(view->Transform().Scale() > 1);

        // Its curve is drawn in the patch's colour, its control net's
        // straight lines are not.
        QImage picture = view->grab().toImage();
        QStringList faults;
        for (const Vec3& p : PipeSurfacePoints()) {
            if (!ColourAround(picture, Screen(view, p), colours::WorldPatch()))
                faults << QStringLiteral("curve (%1 %2) not drawn").arg(p.x).arg(p.y);
        }
        for (const Vec3& p : PipeNetOnlyPoints()) {
            if (ColourAround(picture, Screen(view, p), colours::WorldPatch()))
                faults << QStringLiteral("net (%1 %2) drawn").arg(p.x).arg(p.y);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

        // A click inside it names it as the compiler counts it, and it is
        // highlighted; a click off its surface, in its control square's
        // corner, names the floor.
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {10, 20, 0}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 1 (worldspawn patch)"));
        picture = view->grab().toImage();
        for (const Vec3& p : PipeSurfacePoints())
            QVERIFY2(ColourAround(picture, Screen(view, p), colours::Picked(), 60), qPrintable(QString::number(p.x)));
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {58, 58, 0}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 0 (worldspawn)"));
        picture = view->grab().toImage();
        QVERIFY(!ColourAround(picture, Screen(view, PipeSurfacePoints()[1]), colours::Picked(), 60));

        // From the front, a click on the arch's curve names the arch.
        QTest::mouseClick(window->optFront, Qt::LeftButton);
        QCOMPARE(view->View(), ViewAxis::Front);
        QTest::mouseClick(view, Qt::LeftButton, {}, Screen(view, {208, 0, 176}));
        QCOMPARE(window->lblPicked->text(), QStringLiteral("Entity 0, Brush 2 (worldspawn patch)"));
    }

    void aProblemAtAPatchCentresAndMarksIt()
    {
        const fs::path file = m_scene->Root() / "pipes.map";
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "pipes.map", file);
        std::unique_ptr<frmMapView> window(frmMapView::OpenFile(file.string(), nullptr));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The checks' findings, then the compiler's word on the arch, brush
        // 2 of the world.
        mapview::ProblemList problems = ProblemsOfMapFile(*window->picMap->Map());
        mapview::Problem problem;
        problem.stage = "BSP";
        problem.text = "Entity 0, Brush 2: patch has a degenerate row";
        problem.place = Place::OfBrush(0, 2);
        problems.Add(problem);
        window->SetProblems(problems);
        MapViewWidget* view = window->picMap;
        QTest::mouseClick(window->optFront, Qt::LeftButton);
        Wheel(view, view->rect().center(), 6);
        QVERIFY(!view->Transform().Visible().Contains({256, 160}));

        ClickRow(window.get(), FindRow(window.get(), QStringLiteral("patch has a degenerate row")));
        // Centred on the arch's control points (x 192..320, z 128..192),
        // with its curve marked; its apex is its middle control point.
        QCOMPARE(view->Transform().Center().x, 256.0);
        QCOMPARE(view->Transform().Center().y, 160.0);
        const QImage picture = view->grab().toImage();
        QVERIFY(ColourAround(picture, Screen(view, {256, 200, 192}), colours::Picked(), 60));
        QVERIFY(ColourAround(picture, Screen(view, {208, 200, 176}), colours::Picked(), 60));
        QVERIFY(!ColourAround(picture, Screen(view, {200, 200, 188}), colours::Picked(), 60));
    }

    void aPointEntityPastAnyMapIsLeftOutOfThePicture()
    {
        // The same map twice, once with a light 3,000,000 units away.
        const std::string text = testsupport::ReadFile(fs::path(ORVANE_TEST_DATA) / "pipes.map");
        const fs::path nearFile = m_scene->Root() / "near" / "pipes.map";
        const fs::path farFile = m_scene->Root() / "far" / "pipes.map";
        fs::create_directories(nearFile.parent_path());
        fs::create_directories(farFile.parent_path());
        testsupport::WriteFile(nearFile, text);
        testsupport::WriteFile(farFile, text + "{\n\"classname\" \"light\"\n\"origin\" \"3000000 0 64\"\n}\n");
        std::unique_ptr<frmMapView> plain(frmMapView::OpenFile(nearFile.string(), nullptr));
        std::unique_ptr<frmMapView> far(frmMapView::OpenFile(farFile.string(), nullptr));
        QVERIFY(QTest::qWaitForWindowExposed(plain.get()) && QTest::qWaitForWindowExposed(far.get()));
        QCOMPARE(far->picMap->Map()->points.size(), std::size_t(2));
        QCOMPARE(far->picMap->size(), plain->picMap->size());
        for (QPushButton* frmMapView::*side : {&frmMapView::optTop, &frmMapView::optFront, &frmMapView::optSide}) {
            for (frmMapView* window : {plain.get(), far.get()}) {
                QTest::mouseClick(window->*side, Qt::LeftButton);
                QTest::mouseClick(window->cmdFit, Qt::LeftButton);
            }
            const ViewTransform& seen = far->picMap->Transform();
            QCOMPARE(seen.Scale(), plain->picMap->Transform().Scale());
            QCOMPARE(seen.Center().x, plain->picMap->Transform().Center().x);
            QCOMPARE(seen.Center().y, plain->picMap->Transform().Center().y);
            QCOMPARE(far->picMap->grab().toImage(), plain->picMap->grab().toImage());
        }
    }

    void controlsAreReadableAndFitTheirPlaces()
    {
        auto w = m_scene->StartWithMapSelected();
        QVERIFY(w);
        frmMapView* window = frmMapView::OpenFile(MapFile().string(), w.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QStringList faults = testsupport::ControlFitFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        const QStringList unread = testsupport::UnreadableControls(window);
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(QLatin1Char(' '))));
        // Escape closes the window.
        window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == window);
        QPointer<frmMapView> alive(window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!alive);
    }
};

QTEST_MAIN(MapWindowTest)
#include "MapWindowTest.moc"
