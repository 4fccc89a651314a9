// Benchmark: the map view on a generated map of 30,000 brushes and 3,000
// curved patches (pipes, arches, bevels and bowls). Prints the time to read
// it, to build its polygons and its top view, and to draw it once at a size
// that shows it all (goal: 1 s in all, in a Release build), then the frames
// per second while the picture is dragged across it, fitted and zoomed in
// (goal: 30 or more). Run with QT_QPA_PLATFORM=offscreen when there is no
// display. A file named on the command line keeps the generated map.
#include "LoadedMap.h"
#include "MapPainter.h"
#include "MapReader.h"
#include "MapScene.h"
#include "MapViewWidget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace mapview;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBrushes = 30000;
// One patch to every ten brushes.
constexpr int kPatches = kBrushes / 10;
constexpr int kColumns = 200;
constexpr int kCell = 96;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Face(std::ostream& out, int ax, int ay, int az, int bx, int by, int bz, int cx, int cy, int cz, const char* texture)
{
    out << "( " << ax << ' ' << ay << ' ' << az << " ) ( " << bx << ' ' << by << ' ' << bz << " ) ( " << cx << ' ' << cy
        << ' ' << cz << " ) " << texture << " 0 0 0 0.5 0.5\n";
}

// An axial box, or with `wedge` the same box cut by a slope from its top
// at x0 down to its bottom at x1.
void Brush(std::ostream& out, int x0, int y0, int z0, int x1, int y1, int z1, bool wedge, const char* texture)
{
    out << "{\n";
    Face(out, x0, y0, z0, x0, y0 + 1, z0, x0, y0, z0 + 1, texture);
    Face(out, x0, y0, z0, x0, y0, z0 + 1, x0 + 1, y0, z0, texture);
    Face(out, x0, y0, z0, x0 + 1, y0, z0, x0, y0 + 1, z0, texture);
    Face(out, x1, y1, z1, x1 + 1, y1, z1, x1, y1, z1 + 1, texture);
    if (wedge) {
        Face(out, x0, y1, z1, x1, y0, z0, x0, y0, z1, texture);
    } else {
        Face(out, x1, y1, z1, x1, y1 + 1, z1, x1 + 1, y1, z1, texture);
        Face(out, x1, y1, z1, x1, y1, z1 + 1, x1, y1 + 1, z1, texture);
    }
    out << "}\n";
}

struct Point {
    double x, y, z;
};

// A patch as editors write it: `rows` groups of `columns` points.
void Patch(std::ostream& out, int rows, int columns, const std::vector<Point>& points, const char* texture)
{
    out << "{\npatchDef2\n{\n" << texture << "\n( " << rows << ' ' << columns << " 0 0 0 )\n(\n";
    for (int r = 0; r < rows; ++r) {
        out << "( ";
        for (int c = 0; c < columns; ++c) {
            const Point& p = points[static_cast<std::size_t>(r * columns + c)];
            out << "( " << p.x << ' ' << p.y << ' ' << p.z << ' ' << double(r) / (rows - 1) << ' '
                << double(c) / (columns - 1) << " ) ";
        }
        out << ")\n";
    }
    out << ")\n}\n}\n";
}

// A curved patch in the cell at x0, y0, z0: a pipe standing or lying (9×3),
// an arch over a doorway (5×3 or 7×3, its quarter arcs a third of the way
// and two thirds), a bevel round a corner (3×3) or a bowl (5×5).
void CurvedPatch(std::ostream& out, int kind, int x0, int y0, int z0, std::mt19937& random)
{
    std::uniform_int_distribution<int> radius(8, kCell / 2 - 4);
    std::uniform_int_distribution<int> length(32, 256);
    const double r = radius(random);
    const double cx = x0 + kCell / 2.0;
    const double cy = y0 + kCell / 2.0;
    std::vector<Point> points;
    switch (kind) {
    case 0:
    case 1: { // a pipe, standing on its end or lying along x
        const double ring[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
        const double h = length(random);
        for (const auto& c : ring) {
            for (int k = 0; k < 3; ++k) {
                if (kind == 0)
                    points.push_back({cx + c[0] * r, cy + c[1] * r, z0 + h * k / 2});
                else
                    points.push_back({x0 + h * k / 2, cy + c[0] * r, z0 + r + c[1] * r});
            }
        }
        Patch(out, 9, 3, points, "base_trim/pipe");
        return;
    }
    case 2:
    case 3: { // an arch across the cell, seen from the front
        const int rows = kind == 2 ? 5 : 7;
        const double top = z0 + 96;
        for (int i = 0; i < rows; ++i) {
            const double t = double(i) / (rows - 1);
            // Up the left side, over the top, down the right side.
            const double x = i == 0 || i == 1 ? cx - r : i == rows - 1 || i == rows - 2 ? cx + r : cx - r + 2 * r * t;
            const double z = i == 0 || i == rows - 1 ? top : top + r;
            for (int k = 0; k < 3; ++k)
                points.push_back({x, y0 + 8.0 * k, z});
        }
        Patch(out, rows, 3, points, "gothic_trim/arch");
        return;
    }
    case 4: { // a bevel round a corner, up a wall
        const double h = length(random);
        const double corner[3][2] = {{0, r}, {0, 0}, {r, 0}};
        for (const auto& c : corner) {
            for (int k = 0; k < 3; ++k)
                points.push_back({x0 + c[0], y0 + c[1], z0 + h * k / 2});
        }
        Patch(out, 3, 3, points, "base_trim/bevel");
        return;
    }
    default: { // a bowl
        for (int i = 0; i < 5; ++i) {
            for (int k = 0; k < 5; ++k) {
                const double depth = (i == 0 || i == 4 || k == 0 || k == 4) ? 0 : i == 2 && k == 2 ? -2 * r : -r;
                points.push_back({cx - r + r * i / 2, cy - r + r * k / 2, z0 + 64 + depth});
            }
        }
        Patch(out, 5, 5, points, "liquids/bowl");
        return;
    }
    }
}

// The world's brushes in a grid of cells, a door among every 100, curved
// patches in every tenth cell, lights and player starts between them.
std::string MakeMap()
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> size(16, kCell - 8);
    std::uniform_int_distribution<int> height(16, 512);
    const char* textures[] = {"base/wall", "base/floor", "gothic/block", "common/caulk"};
    std::ostringstream world;
    std::ostringstream doors;
    world << "// generated for bench_map_view\n{\n\"classname\" \"worldspawn\"\n";
    for (int i = 0; i < kBrushes; ++i) {
        const int x0 = (i % kColumns - kColumns / 2) * kCell;
        const int y0 = (i / kColumns - kBrushes / kColumns / 2) * kCell;
        const int z0 = (i % 7) * 16 - 64;
        std::ostringstream& out = i % 100 == 50 ? doors : world;
        if (i % 100 == 50)
            out << "{\n\"classname\" \"func_door\"\n\"angle\" \"90\"\n";
        Brush(out, x0, y0, z0, x0 + size(random), y0 + size(random), z0 + height(random), i % 5 == 0,
              textures[i % 4]);
        if (i % 100 == 50)
            out << "}\n";
        // Pipes most, then arches, bevels and bowls.
        if (i % (kBrushes / kPatches) == 3) {
            const int kinds[] = {0, 0, 1, 1, 2, 3, 4, 4, 4, 5};
            CurvedPatch(world, kinds[i / (kBrushes / kPatches) % 10], x0, y0, z0, random);
        }
    }
    world << "}\n";
    std::ostringstream points;
    for (int i = 0; i < 2000; ++i) {
        points << "{\n\"classname\" \"" << (i % 125 == 0 ? "info_player_deathmatch" : "light") << "\"\n\"origin\" \""
               << (i % kColumns - kColumns / 2) * kCell + 4 << ' ' << (i * 7 % 150 - 75) * kCell + 4 << " 600\"\n}\n";
    }
    return world.str() + doors.str() + points.str();
}

struct Panned {
    double framesPerSecond = 0;
    double slowestMs = 0; // a frame that draws the kept picture anew
};

// Drags the picture `frames` times by `step` pixels, painting each frame
// at once as a window system would.
Panned Pan(MapViewWidget& view, int frames, QPoint step)
{
    Panned panned;
    QPoint at = view.rect().center() - step * (frames / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &press);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const auto frame = Clock::now();
        at += step;
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        view.repaint();
        panned.slowestMs = std::max(panned.slowestMs, Seconds(frame) * 1000);
    }
    panned.framesPerSecond = frames / Seconds(start);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&view, &release);
    return panned;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const std::string path =
        argc > 1 ? std::string(argv[1]) : folder.filePath(QStringLiteral("bench.map")).toStdString();
    std::ofstream(path, std::ios::binary) << MakeMap();
    std::printf("map: %d brushes, %d patches, %.1f MB\n", kBrushes, kPatches,
                std::filesystem::file_size(path) / 1e6);

    const auto start = Clock::now();
    MapFile file = ReadMapFile(path);
    const double read = Seconds(start);
    if (file.error) {
        std::printf("read error on line %d: %s\n", file.error->line, file.error->message.c_str());
        return 1;
    }
    auto phase = Clock::now();
    const std::shared_ptr<const LoadedMap> map = BuildLoadedMap(std::move(file), path);
    const double polygons = Seconds(phase);
    phase = Clock::now();
    const MapScene scene(map, ViewAxis::Top);
    const double outlines = Seconds(phase);
    phase = Clock::now();
    ViewTransform transform;
    transform.SetViewport(1280, 800);
    transform.Fit(scene.Bounds(), 24);
    QImage picture(1280, 800, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        MapPainter::PaintMap(painter, scene, transform);
        MapPainter::PaintOverlay(painter, scene, transform, MapOverlay{});
    }
    const double draw = Seconds(phase);
    const double total = Seconds(start);
    const auto curved = std::count_if(scene.Items().begin(), scene.Items().end(),
                                      [](const MapScene::Item& item) { return item.IsCurved(); });
    std::printf("read %.3f s, polygons %.3f s (%zu brushes, %zu patches), top view %.3f s (%zu edges, %td curved "
                "patches), draw 1280x800 %.3f s\n",
                read, polygons, map->brushes.size(), map->patches.size(), outlines, scene.Segments().size(), curved,
                draw);
    std::printf("read, build and draw: %.3f s (goal: at most 1 s)\n", total);

    MapViewWidget view;
    view.resize(1280, 800);
    view.show();
    view.SetMap(map);
    QApplication::processEvents();
    view.repaint();
    const Panned fitted = Pan(view, 300, QPoint(6, 3));
    std::printf("panning, whole map in view (%.4f px per unit): %.0f frames per second, slowest frame %.1f ms\n",
                view.Transform().Scale(), fitted.framesPerSecond, fitted.slowestMs);
    for (int i = 0; i < 12; ++i) {
        QWheelEvent wheel(QPointF(640, 400), view.mapToGlobal(QPointF(640, 400)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
    }
    view.repaint();
    const Panned zoomed = Pan(view, 300, QPoint(12, 5));
    std::printf("panning, zoomed in (%.3f px per unit): %.0f frames per second, slowest frame %.1f ms "
                "(goal: 30 or more)\n",
                view.Transform().Scale(), zoomed.framesPerSecond, zoomed.slowestMs);
    return 0;
}
