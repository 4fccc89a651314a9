#pragma once

#include "MapScene.h"
#include "Problem.h"
#include "ViewTransform.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace mapview {

// The colours of the map view; each stands for one thing only. The leak
// trail's magenta is used for nothing but the leak.
namespace colours {
QColor Background();
QColor Grid();
QColor GridMajor();
QColor Axis();
QColor World();
QColor WorldPatch();
QColor Entity();
QColor PointEntity();
QColor PlayerStart();
QColor Warning();
QColor Error();
QColor Picked();
QColor Trail();
} // namespace colours

// A problem's place to be marked on the picture.
struct PlaceMark {
    Place place;
    Severity severity = Severity::Warning;
};

// What is drawn over the map: the leak, the problems' places, what the
// user picked.
struct MapOverlay {
    std::optional<LeakTrail> leak;
    std::vector<PlaceMark> marks;
    std::vector<Place> selected;   // the places of the problem chosen in the list
    int pickedBrush = -1;          // an index into the map's brushes
    int pickedPatch = -1;          // an index into the map's patches
    int pickedPoint = -1;          // an index into the map's point entities
    int hoveredPoint = -1;
    std::string hoverText;         // shown beside the hovered point entity
};

// Draws a map's scene as its view sees it, in two layers: the map itself
// (background, grid, brushes, patches, point entities), which only changes
// with the zoom and so can be kept as a picture while panning, and the
// overlay. Brushes and patches smaller than a few pixels are drawn as a
// dot; curved patches as the wireframe of their surface, tessellated for
// the zoom.
class MapPainter {
public:
    // Fills the view's `width` by `height` pixels with the map layer.
    static void PaintMap(QPainter& painter, const MapScene& scene, const ViewTransform& view);
    // The part of the map layer that holds no map: the background and the grid.
    static void PaintBackground(QPainter& painter, const ViewTransform& view);
    static void PaintOverlay(QPainter& painter, const MapScene& scene, const ViewTransform& view,
                             const MapOverlay& overlay);
    // A line at the bottom that says what the picture shows: "box.map, top
    // view (x right, y up), grid 64 units".
    static void PaintCaption(QPainter& painter, const MapScene& scene, const ViewTransform& view);
    // The whole picture, caption included, as the export writes it.
    static QImage Render(const MapScene& scene, const ViewTransform& view, const MapOverlay& overlay);

    // "(128 280 128)".
    static QString Coordinates(const Vec3& p);
    // The grid step the view draws.
    static double GridStep(const ViewTransform& view);
    // The bounds of a leak trail and the entity it ends at, as a view sees them.
    static Bounds2 LeakBounds(const MapScene& scene, const LeakTrail& leak);
};

} // namespace mapview
