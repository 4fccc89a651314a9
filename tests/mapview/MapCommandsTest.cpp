// `orvane --draw` and `orvane --check` through the built program, as a
// script runs them: without a display, beside a running Orvane that must not
// take them over, with their exit codes, their output and the PNG they write.

#include "LinFile.h"
#include "LoadedMap.h"
#include "MapPainter.h"
#include "PicturePixels.h"
#include "MapScene.h"
#include "ProgramFolder.h"
#include "SingleInstance.h"
#include "TextFile.h"

#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace mapview;
using picturepixels::Near;
using picturepixels::TrailColouredPixels;

namespace {

// What one run of the program left behind. A code of -1 means that it didn't start, didn't end in
// time or crashed, so it can't be mistaken for the 0, 1 or 2 the tests expect.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test runs the private slots as tests, feeding a test from the function of the same name with
// _data. Nearly every test starts the real program through Orvane() and then judges its exit code,
// its output or its picture. For pictures, the tests load the same map themselves and work out
// where its points must have been drawn.
class MapCommandsTest : public QObject {
    Q_OBJECT

private:
    // The folder is deleted along with this object, so it is held as a member to outlast the
    // single tests. It is empty until initTestCase, and Dir() and Temp() may only be called after
    // that.
    std::unique_ptr<QTemporaryDir> m_dir;

    fs::path Dir() const { return m_dir->path().toStdString(); }
    static QString Data(const char* name) { return QStringLiteral(ORVANE_TEST_DATA "/") + QLatin1String(name); }
    QString Temp(const char* name) const { return m_dir->filePath(QLatin1String(name)); }

    // The program with no display to talk to, its platform left to itself.
    Run Orvane(const QStringList& args, const QString& platform = {})
    {
        QProcess process;
        // Starts from the environment of this process, so the program gets the XDG folders set in
        // initTestCase as well.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process.setProcessEnvironment(env);
        // The program is looked for in the folder of the test program. The name is simply
        // appended, so the folder has to end with its separator.
        process.start(QString::fromStdString(platform::ExecutableFolder() + "orvane"), args);
        Run run;
        // Also false when the program couldn't be started at all. The run then goes back with code
        // -1 and no output, and the test fails on the code instead of hanging.
        if (!process.waitForFinished(60000))
            return run;
        // After a crash the exit code has no meaning, so it is replaced by -1.
        run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    // Where the picture of --draw puts a map point: the whole map and the
    // trail framed as the command frames them.
    static QPoint Pixel(const MapScene& scene, const LeakTrail& leak, QSize size, const Vec3& point)
    {
        ViewTransform view;
        view.SetViewport(size.width(), size.height());
        Bounds2 bounds = scene.Bounds();
        // The trail may run beyond the map's brushes, and the command frames both. Left out here,
        // the scale and the offset would differ from the picture's and every computed pixel would
        // be off.
        bounds.Merge(MapPainter::LeakBounds(scene, leak));
        // The same margin of 24 as the command uses; the two have to change together.
        view.Fit(bounds, 24);
        const Vec2 p = view.ToScreen(Project(scene.Axis(), point));
        // Rounds to the nearest pixel, as a plain cast would cut towards zero and shift points by
        // up to a pixel.
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }

private slots:
    // One folder for the whole run: the data functions, which make files
    // in it, run before each test's init.
    void initTestCase()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const fs::path runtime = Dir() / "runtime";
        fs::create_directories(runtime);
        // Replaces the permissions with access for the owner alone, as the XDG rules ask of a
        // runtime folder.
        fs::permissions(runtime, fs::perms::owner_all);
        // Set for this process and so passed on to the programs it starts. Both then meet in this
        // folder, apart from an Orvane the user may have open, and the user's own settings stay
        // out of the results.
        qputenv("XDG_RUNTIME_DIR", runtime.string().c_str());
        qputenv("XDG_CONFIG_HOME", (Dir() / "config").string().c_str());
    }

    // Each row gives a map, the exit code and the lines expected on standard output. The column
    // names and types must match the QFETCH lines of the test, and the values of a row follow the
    // order of the columns.
    void checkPrintsItsFindingsAndExitsByThem_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("lines");
        const QString broken = Temp("broken.map");
        std::ofstream(broken.toStdString()) << "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 zero ) t 0 0 0 1 1\n}\n}\n";
        const QString lonely = Temp("lonely.map");
        std::ofstream(lonely.toStdString()) << "{\n\"classname\" \"worldspawn\"\n}\n";
        const QString mixed = Temp("mixed.map");
        std::ofstream(mixed.toStdString())
            << "// Game: Quake 3\n// Format: Quake3 (Valve)\n// entity 0\n{\n\"classname\" \"worldspawn\"\n"
               "\"mapversion\" \"220\"\n// brush 0\n{\n"
               "( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) base/floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5 0 0 0\n"
               "( 0 0 0 ) ( 0 0 1 ) ( 0 1 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n}\n}\n";
        QTest::newRow("sound") << Data("box.map") << 0 << QStringList();
        QTest::newRow("Valve 220") << Data("room-valve.map") << 0 << QStringList();
        QTest::newRow("a classic face in a Valve 220 map")
            << mixed << 1
            << QStringList{mixed + ":10: error: Classic face in a Valve 220 map (its first face, on line 9, is Valve "
                                   "220); the compiler reads every face of a map in one form"};
        // A finding alone doesn't make the command fail: with warnings only the exit code stays 0,
        // while one error makes it 1.
        QTest::newRow("walls in a layer")
            << Data("layers.map") << 0
            << QStringList{Data("layers.map") + ":133: warning: Entity 5: info_player_deathmatch at (-264 128 40) "
                                                "stands in a solid brush (entity 1, brush 2); the player is stuck"};
        QTest::newRow("unreadable") << broken << 1 << QStringList{broken + ":4: error: Expected a number, but got 'zero'"};
        QTest::newRow("warnings only") << lonely << 0
                                       << QStringList{lonely + ":1: warning: No player start "
                                                               "(info_player_deathmatch or info_player_start)"};
        QTest::newRow("missing") << Temp("missing.map") << 1
                                 << QStringList{Temp("missing.map") +
                                                ":1: error: Can't open the file: No such file or directory"};
    }

    void checkPrintsItsFindingsAndExitsByThem()
    {
        QFETCH(QString, map);
        QFETCH(int, code);
        QFETCH(QStringList, lines);
        // No window toolkit at all: a platform that doesn't exist would stop it.
        const Run run = Orvane({QStringLiteral("--check"), map}, QStringLiteral("no-such-platform"));
        QCOMPARE(run.code, code);
        // Empty parts are skipped because the last line end would otherwise add an empty entry.
        // Without findings the list is empty too and equals the QStringList() of the sound maps.
        QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
        // Findings belong on standard output even when they are errors, so nothing may appear
        // here.
        QCOMPARE(run.err, QString());
    }

    void drawWritesThePictureWithTheTrail()
    {
        const QString out = Temp("longleak.png");
        const Run run = Orvane({QStringLiteral("--draw"), Data("longleak.map"), QStringLiteral("--lin"),
                                Data("longleak.lin"), QStringLiteral("--size"), QStringLiteral("1200x500"),
                                QStringLiteral("-o"), out});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QString());
        const QImage picture(out);
        // An image that couldn't be loaded has size 0 by 0, so this also proves that the picture
        // was written and can be read.
        QCOMPARE(picture.size(), QSize(1200, 500));

        // Along every stretch of the trail, away from its labelled ends: the
        // trail's colour.
        const auto map = LoadMap(Data("longleak.map").toStdString());
        // Seen from the top, because the command above was given no --view and that is the view it
        // then draws.
        const MapScene scene(map, ViewAxis::Top);
        LeakTrail leak;
        leak.points = ReadLinFile(Data("longleak.lin").toStdString()).points;
        // Guards front() and back() below against an empty trail. 62 points make 61 stretches to
        // test.
        QCOMPARE(leak.points.size(), std::size_t(62));
        const QPoint first = Pixel(scene, leak, picture.size(), leak.points.front());
        const QPoint last = Pixel(scene, leak, picture.size(), leak.points.back());
        int checked = 0;
        for (std::size_t i = 0; i + 1 < leak.points.size(); ++i) {
            // Held as floating point so that the middle isn't cut to whole pixels before the
            // division: between 10 and 13 it is 11.5, and toPoint rounds only at the end.
            const QPointF a = Pixel(scene, leak, picture.size(), leak.points[i]);
            const QPointF b = Pixel(scene, leak, picture.size(), leak.points[i + 1]);
            const QPoint middle = ((a + b) / 2).toPoint();
            // The distance is the sum of the steps across and down. Closer than 40 to an end, its
            // mark or label may cover the line, so that stretch is passed over.
            if ((middle - first).manhattanLength() < 40 || (middle - last).manhattanLength() < 40)
                continue;
            ++checked;
            QVERIFY2(Near(picture.pixelColor(middle), colours::Trail()),
                     qPrintable(QStringLiteral("(%1,%2) is %3").arg(middle.x()).arg(middle.y())
                                    .arg(picture.pixelColor(middle).name())));
        }
        // Without this count the loop could skip every stretch and still pass.
        QVERIFY(checked > 40);
        // The ends are told apart: a ring in the void, a filled square at the player start.
        QVERIFY(!Near(picture.pixelColor(first), colours::Trail()));
        // The centre of the ring must not have the trail's colour, while a point 7 pixels to its
        // right has to lie on the ring itself.
        QVERIFY(Near(picture.pixelColor(first + QPoint(7, 0)), colours::Trail(), 120));
        QVERIFY(Near(picture.pixelColor(last), colours::Trail()));

        // Without --lin, no trail at all; from the side, still a picture.
        const QString plain = Temp("plain.png");
        QCOMPARE(Orvane({QStringLiteral("--draw"), Data("longleak.map"), QStringLiteral("-o"), plain}).code, 0);
        const QImage noTrail(plain);
        // No --size was given, so this is the size the command picks by itself.
        QCOMPARE(noTrail.size(), QSize(1600, 1000));
        // Not one pixel may have the trail's colour. This also shows that nothing else in this
        // picture uses it, so the matches above did come from the trail.
        QCOMPARE(TrailColouredPixels(noTrail), 0);
        const QString side = Temp("side.png");
        QCOMPARE(Orvane({QStringLiteral("--draw"), Data("box.map"), QStringLiteral("--view"), QStringLiteral("side"),
                         QStringLiteral("--size"), QStringLiteral("300x200"), QStringLiteral("-o"), side})
                     .code,
                 0);
        QCOMPARE(QImage(side).size(), QSize(300, 200));
    }

    void aValveMapDrawsAsItsClassicTwin()
    {
        // Both under one file name, which the picture's caption shows.
        for (const char* form : {"valve", "classic"}) {
            fs::create_directories(Dir() / form);
            // The comparison with a std::string compares the text and not two pointers.
            // Overwriting is allowed because copy_file would otherwise throw when the target
            // already exists.
            fs::copy_file(Data(form == std::string("valve") ? "room-valve.map" : "room-classic.map").toStdString(),
                          Dir() / form / "room.map", fs::copy_options::overwrite_existing);
        }
        for (const char* view : {"top", "front"}) {
            // Filled in the order of the loop below: 0 is the Valve 220 form, 1 the classic one.
            QImage pictures[2];
            int i = 0;
            for (const char* form : {"valve", "classic"}) {
                const QString map = QString::fromStdString((Dir() / form / "room.map").string());
                const QString out = QString::fromStdString((Dir() / form / "room.png").string());
                const Run run = Orvane({QStringLiteral("--draw"), map, QStringLiteral("--view"), QLatin1String(view),
                                        QStringLiteral("--size"), QStringLiteral("640x400"), QStringLiteral("-o"), out});
                QVERIFY2(run.code == 0, qPrintable(run.err));
                pictures[i] = QImage(out);
                QCOMPARE(pictures[i].size(), QSize(640, 400));
                ++i;
            }
            // Compares every pixel exactly, with no tolerance, so the two forms must lead to the
            // very same lines and the same caption.
            QCOMPARE(pictures[0], pictures[1]);
            // And the room is in it: its walls in the world's colour.
            int world = 0;
            for (int y = 0; y < pictures[0].height(); ++y) {
                for (int x = 0; x < pictures[0].width(); ++x)
                    world += Near(pictures[0].pixelColor(x, y), colours::World(), 10) ? 1 : 0;
            }
            // Two pictures without any walls would be equal as well. Of the 256000 pixels, more
            // than 1000 must therefore have the world's colour.
            QVERIFY2(world > 1000, qPrintable(QString::number(world)));
        }
    }

    void layersDrawInTheWorldsColour()
    {
        const QString out = Temp("layers.png");
        // Has to match the --size given below, as the view that finds the edges is built from it.
        const QSize size(1200, 800);
        const Run run = Orvane({QStringLiteral("--draw"), Data("layers.map"), QStringLiteral("--size"),
                                QStringLiteral("1200x800"), QStringLiteral("-o"), out});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QImage picture(out);
        QCOMPARE(picture.size(), size);

        // The middle of every edge of a brush: the hull's layer (entity 1) and
        // the pillar's group (entity 2) as the world, the door (entity 3) as an
        // entity.
        const auto map = LoadMap(Data("layers.map").toStdString());
        const MapScene scene(map, ViewAxis::Top);
        ViewTransform view;
        view.SetViewport(size.width(), size.height());
        // No trail is drawn here, so the scene's bounds alone are framed, again with the margin of
        // 24.
        view.Fit(scene.Bounds(), 24);
        // Looks for a colour at the middle of an edge, away from its corners where other edges
        // meet it. The search covers the 3 by 3 pixels around that point, so a line drawn one
        // pixel beside the rounded position is still found.
        auto seen = [&](const MapScene::Segment& s, QColor colour) {
            const Vec2 p = view.ToScreen({(s.x1 + s.x2) / 2.0, (s.y1 + s.y2) / 2.0});
            const QPoint middle(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (Near(picture.pixelColor(middle + QPoint(dx, dy)), colour, 10))
                        return true;
                }
            }
            return false;
        };
        // Counts the tested edges by entity. Four places are enough because the brushes of this
        // map belong to entities 0 to 3; a brush added in a later entity would need more.
        int checked[4] = {0, 0, 0, 0};
        QStringList faults;
        for (const MapScene::Item& item : scene.Items()) {
            // Only for a brush does the item's index point into map->brushes, so other items have
            // to be skipped before it is used.
            if (!item.IsBrush())
                continue;
            const int entity = map->brushes[static_cast<std::size_t>(item.index)].entity;
            const QColor expected = entity == 3 ? colours::Entity() : colours::World();
            // The edges of all items lie in one shared list, and each item owns a run of it: with
            // first 12 and count 4, these are the segments 12 to 15.
            for (std::uint32_t k = item.first; k < item.first + item.count; ++k) {
                ++checked[entity];
                // Faults are gathered instead of ending the test at once, so that the message
                // names every entity whose edges are wrong.
                if (!seen(scene.Segments()[k], expected))
                    faults << QStringLiteral("an edge of a brush of entity %1").arg(entity);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Proves that each of the four entities took part, since an entity without any tested edge
        // would have raised no fault.
        QVERIFY(checked[0] >= 4 && checked[1] >= 4 && checked[2] >= 4 && checked[3] >= 4);
    }

    void drawFailsClearly()
    {
        const QString brokenLin = Temp("broken.lin");
        std::ofstream(brokenLin.toStdString()) << "1 2 3\n4 five 6\n";
        const QString out = Temp("out.png");
        Run run = Orvane({QStringLiteral("--draw"), Temp("missing.map"), QStringLiteral("-o"), out});
        QCOMPARE(run.code, 1);
        // Only the last line is compared, so other messages may come before it. Trimming comes
        // first, or the part after the final line end would be the last one and empty.
        QCOMPARE(run.err.trimmed().split(QLatin1Char('\n')).last(),
                 QStringLiteral("orvane: ") + Temp("missing.map") + QStringLiteral(":1: Can't open the file: No such file or directory"));
        run = Orvane({QStringLiteral("--draw"), Data("box.map"), QStringLiteral("--lin"), brokenLin, QStringLiteral("-o"), out});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(brokenLin + QStringLiteral(":2: Expected three numbers, but got '4 five 6'")),
                 qPrintable(run.err));
        run = Orvane({QStringLiteral("--draw"), Data("box.map"), QStringLiteral("-o"), Temp("no/such/folder.png")});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(Temp("no/such/folder.png")), qPrintable(run.err));
        // Neither of the failed runs that were given this path may leave a picture behind. The
        // check holds only while no other test writes out.png into the shared folder.
        QVERIFY(!QFile::exists(out));
        run = Orvane({QStringLiteral("--draw"), Data("box.map"), QStringLiteral("--size"), QStringLiteral("big"),
                      QStringLiteral("-o"), out});
        // A command line that can't be understood gives 2, which lets a script tell it from work
        // that failed with 1.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QStringLiteral("--size")), qPrintable(run.err));
    }

    void aRunningOrvaneDoesNotTakeThemOver()
    {
        // Plays the open Orvane inside this process, under the name "orvane" and in the runtime
        // folder that the started programs get too.
        ui::SingleInstance running(QStringLiteral("orvane"));
        QVERIFY(running.Listen());
        // Connected before any program is started, so a message handed over early would be counted
        // as well.
        QSignalSpy handed(&running, &ui::SingleInstance::messageReceived);
        const QString out = Temp("box.png");
        QCOMPARE(Orvane({QStringLiteral("--draw"), Data("box.map"), QStringLiteral("-o"), out}).code, 0);
        QVERIFY(QFile::exists(out));
        QCOMPARE(Orvane({QStringLiteral("--check"), Data("box.map")}).code, 0);
        // A message would reach the spy only through the event loop, which doesn't run while the
        // test waits for the program. Without this pause the count could be 0 just because nothing
        // was delivered yet.
        QTest::qWait(50);
        QCOMPARE(handed.count(), 0);
    }
};

// Supplies the main function with the application object that images, signals and the event loop
// rely on. The moc file is included after it because a Q_OBJECT class defined in a .cpp file needs
// its generated code in that same file.
QTEST_MAIN(MapCommandsTest)
#include "MapCommandsTest.moc"
