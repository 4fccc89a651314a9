/*
 * Paints a map scene in layers, each over the one before: background and grid, brushes and
 * patches, point entities, the overlay of findings, leak and selection, and a caption. A map point
 * is first projected along the scene's axis to two coordinates, then turned into pixels by the
 * view, with y flipped because the screen's grows downward. The painter's pen and brush are shared
 * state: PaintItem, PaintEntity and PaintPlace draw with whatever their caller has set, so the
 * order of setting and drawing matters. PaintMap takes nothing from the overlay, so its picture
 * can be kept while marks and selection change. Render runs the whole sequence into an image.
 */
#include "MapPainter.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapview {

namespace colours {
QColor Background() { return QColor(0xf7, 0xf7, 0xf2); }
QColor Grid() { return QColor(0xe4, 0xe4, 0xdc); }
QColor GridMajor() { return QColor(0xcc, 0xcc, 0xc2); }
QColor Axis() { return QColor(0xa8, 0xa8, 0x9e); }
QColor World() { return QColor(0x26, 0x26, 0x26); }
QColor WorldPatch() { return QColor(0x7a, 0x7a, 0x7a); }
QColor Entity() { return QColor(0x24, 0x57, 0xc5); }
QColor PointEntity() { return QColor(0x00, 0x79, 0x6b); }
QColor PlayerStart() { return QColor(0x12, 0xa1, 0x50); }
QColor Warning() { return QColor(0xf2, 0x99, 0x00); }
QColor Error() { return QColor(0xd3, 0x2f, 0x2f); }
QColor Picked() { return QColor(0x00, 0xb0, 0xff); }
QColor Trail() { return QColor(0xe6, 0x00, 0xe6); }
} // namespace colours

namespace {

// Lines of the grid are at least this far apart; every eighth is a major one.
constexpr double kGridPixels = 16;
constexpr int kMajorEvery = 8;
// Items smaller than this on the picture are drawn as a dot.
constexpr double kDotPixels = 2.5;

QPointF ScreenPoint(const ViewTransform& view, Vec2 map)
{
    const Vec2 p = view.ToScreen(map);
    return {p.x, p.y};
}

QPointF ScreenPoint(const MapScene& scene, const ViewTransform& view, const Vec3& point)
{
    return ScreenPoint(view, Project(scene.Axis(), point));
}

void PaintGrid(QPainter& painter, const ViewTransform& view)
{
    const double step = MapPainter::GridStep(view);
    const Bounds2 visible = view.Visible();
    const double width = view.Width();
    const double height = view.Height();
    QVector<QLineF> minor;
    QVector<QLineF> major;
    QVector<QLineF> axes;
    auto lines = [&](double from, double to, auto make) {
        // Starts at the grid line on or just before the edge: with step 16 and a view from -70 to
        // 200, k runs from -5 (at -80) to 12 (at 192). Each position is k * step rather than a
        // running sum, so rounding errors don't add up far from the origin.
        for (double k = std::floor(from / step); k * step <= to; k += 1) {
            const double at = k * step;
            const long long index = std::llround(k);
            // Counting from the map's origin keeps the major lines in place while the view moves.
            // The remainder is 0 for negative multiples too, so with step 16 there are major lines
            // at -128 and 128 alike.
            QVector<QLineF>& into = index == 0 ? axes : index % kMajorEvery == 0 ? major : minor;
            into.push_back(make(at));
        }
    };
    lines(visible.min.x, visible.max.x, [&](double x) {
        const double sx = view.ToScreen({x, 0}).x;
        return QLineF(sx, 0, sx, height);
    });
    lines(visible.min.y, visible.max.y, [&](double y) {
        const double sy = view.ToScreen({0, y}).y;
        return QLineF(0, sy, width, sy);
    });
    // Minor lines go first and the axes last, so that a stronger line is not cut where a weaker
    // one crosses it. A pen of width 0 is one pixel wide in Qt whatever the painter's scale.
    painter.setPen(QPen(colours::Grid(), 0));
    painter.drawLines(minor);
    painter.setPen(QPen(colours::GridMajor(), 0));
    painter.drawLines(major);
    painter.setPen(QPen(colours::Axis(), 0));
    painter.drawLines(axes);
}

QColor ItemColour(MapScene::ItemKind kind)
{
    switch (kind) {
    case MapScene::ItemKind::WorldBrush:
        return colours::World();
    case MapScene::ItemKind::WorldPatch:
        return colours::WorldPatch();
    case MapScene::ItemKind::EntityBrush:
    case MapScene::ItemKind::EntityPatch:
        return colours::Entity();
    }
    // Reached for a value outside the enumerators; the switch has no default.
    return colours::World();
}

void PaintItems(QPainter& painter, const MapScene& scene, const ViewTransform& view)
{
    std::vector<std::uint32_t> visible;
    scene.ItemsIn(view.Visible(), visible);
    const double scale = view.Scale();
    const Vec2 center = view.Center();
    const double halfW = view.Width() / 2.0;
    const double halfH = view.Height() / 2.0;
    // The same mapping as ViewTransform::ToScreen, kept inline: it runs for
    // every segment.
    auto sx = [&](double x) { return (x - center.x) * scale + halfW; };
    // In a view of 800 by 600 centred on (0, 0) at scale 0.5, the map point (100, 200) lands at x
    // = 100 * 0.5 + 400 = 450 and y = 300 - 200 * 0.5 = 200.
    auto sy = [&](double y) { return halfH - (y - center.y) * scale; };
    // Lines and dots are gathered by kind, so a kind needs one pen and one call for its lines. The
    // enumerator's value is the index, so the values must stay within 0 to 3; a new kind needs a
    // larger count here, a colour in ItemColour and a place in the drawing order below.
    constexpr int kKinds = 4;
    QVector<QLineF> lines[kKinds];
    QVector<QPointF> dots[kKinds];
    const std::vector<MapScene::Segment>& segments = scene.Segments();
    const Bounds2 shown = view.Visible();
    std::vector<Vec2> curves;
    for (std::uint32_t index : visible) {
        const MapScene::Item& item = scene.Items()[index];
        const int kind = static_cast<int>(item.kind);
        // Both sides must be small: at scale 0.02 an item of 100 by 100 units is 2 pixels wide and
        // becomes a dot, while one of 100 by 200 is 4 pixels long and keeps its lines.
        if (item.bounds.Width() * scale < kDotPixels && item.bounds.Height() * scale < kDotPixels) {
            const Vec2 c = item.bounds.Center();
            dots[kind].push_back(QPointF(sx(c.x), sy(c.y)));
            continue;
        }
        if (item.IsCurved()) {
            // Tessellated for this zoom; the picture is kept while panning,
            // so this runs when the zoom changes or the view moves on.
            curves.clear();
            scene.AppendLines(item, scale, shown, curves);
            // The points come in pairs, one pair to a line, so consecutive pairs are not joined to
            // each other.
            for (std::size_t k = 0; k + 1 < curves.size(); k += 2) {
                const Vec2 a = curves[k];
                const Vec2 b = curves[k + 1];
                lines[kind].push_back(QLineF(sx(a.x), sy(a.y), sx(b.x), sy(b.y)));
            }
            continue;
        }
        // A straight item owns the run of `count` segments from `first` on in the array shared by
        // the scene's items.
        for (std::uint32_t k = item.first; k < item.first + item.count; ++k) {
            const MapScene::Segment& s = segments[k];
            lines[kind].push_back(QLineF(sx(s.x1), sy(s.y1), sx(s.x2), sy(s.y2)));
        }
    }
    // World first, entities over it.
    for (MapScene::ItemKind kind : {MapScene::ItemKind::WorldBrush, MapScene::ItemKind::WorldPatch,
                                    MapScene::ItemKind::EntityPatch, MapScene::ItemKind::EntityBrush}) {
        const int k = static_cast<int>(kind);
        painter.setPen(QPen(ItemColour(kind), 0));
        painter.drawLines(lines[k]);
        painter.drawPoints(dots[k].constData(), static_cast<int>(dots[k].size()));
    }
}

void PaintPointEntities(QPainter& painter, const MapScene& scene, const ViewTransform& view)
{
    const Bounds2 visible = view.Visible();
    // The symbols keep their size in pixels, and the facing line reaches 12 pixels from the
    // centre. The margin is that reach in map units, 24 at scale 0.5, so a symbol whose centre is
    // just past the edge still shows its visible part.
    const double margin = 12 / view.Scale();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const PointEntity& point : scene.Map().points) {
        if (!MapScene::Drawn(point))
            continue;
        const Vec2 at = Project(scene.Axis(), point.origin);
        if (at.x < visible.min.x - margin || at.x > visible.max.x + margin || at.y < visible.min.y - margin ||
            at.y > visible.max.y + margin)
            continue;
        const QPointF p = ScreenPoint(view, at);
        if (point.playerStart) {
            // A filled disc with the way the player faces.
            painter.setPen(QPen(colours::PlayerStart().darker(250), 1.5));
            painter.setBrush(colours::PlayerStart());
            painter.drawEllipse(p, 7, 7);
            // The angle turns round the z axis, so the direction lies in the picture just when
            // looking along that axis.
            if (scene.Axis() == ViewAxis::Top) {
                const double radians = point.angle * std::numbers::pi / 180;
                // The sine is negated for the screen's downward y: an angle of 90 gives the offset
                // (0, -12), straight up.
                painter.drawLine(p, p + QPointF(std::cos(radians) * 12, -std::sin(radians) * 12));
            }
        } else {
            painter.setPen(QPen(colours::PointEntity(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(p.x() - 3.5, p.y() - 3.5, 7, 7));
        }
    }
    // Puts back the empty brush and the plain edges, since the hollow shapes drawn later would be
    // filled with the player start's green.
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// Takes the points two by two as the ends of separate lines; a last point without a partner is
// left out.
QVector<QLineF> ScreenLines(const ViewTransform& view, const std::vector<Vec2>& segments)
{
    QVector<QLineF> lines;
    lines.reserve(static_cast<qsizetype>(segments.size() / 2));
    for (std::size_t k = 0; k + 1 < segments.size(); k += 2)
        lines.push_back(QLineF(ScreenPoint(view, segments[k]), ScreenPoint(view, segments[k + 1])));
    return lines;
}

// The outline of one brush or patch, in the pen set; a curved patch's mesh
// inside it is drawn thinner, so that the surface's shape shows too.
void PaintItem(QPainter& painter, const MapScene& scene, const ViewTransform& view, const MapScene::Item* item)
{
    const Bounds2 visible = view.Visible();
    // Null is allowed, so callers can pass the result of a lookup straight in; nothing is drawn
    // for it.
    if (!item || !item->bounds.Meets(visible))
        return;
    std::vector<Vec2> segments;
    scene.AppendOutline(*item, view.Scale(), visible, segments);
    painter.drawLines(ScreenLines(view, segments));
    if (item->IsCurved()) {
        segments.clear();
        scene.AppendLines(*item, view.Scale(), visible, segments);
        const QPen pen = painter.pen();
        QPen thin = pen;
        // Limits the mesh to one pixel: a pen of 3 goes down to 1, and one already thinner keeps
        // its width.
        thin.setWidthF(std::min(pen.widthF(), 1.0));
        painter.setPen(thin);
        painter.drawLines(ScreenLines(view, segments));
        // The caller's pen must come back, because PaintEntity draws several items in a row with
        // the same one.
        painter.setPen(pen);
    }
}

void PaintEntity(QPainter& painter, const MapScene& scene, const ViewTransform& view, int entity, double radius)
{
    const LoadedMap& map = scene.Map();
    // ItemOfBrush takes the position in the map's list of brushes, not the brush's number within
    // its entity, so the loop hands on its own index.
    for (std::size_t i = 0; i < map.brushes.size(); ++i) {
        if (map.brushes[i].entity == entity)
            PaintItem(painter, scene, view, scene.ItemOfBrush(static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < map.patches.size(); ++i) {
        if (map.patches[i].entity == entity)
            PaintItem(painter, scene, view, scene.ItemOfPatch(static_cast<int>(i)));
    }
    // A point entity has no brushes or patches, so the loops above drew nothing for it and the
    // ring is its whole mark.
    const PointEntity* point = map.FindPoint(entity);
    if (point && MapScene::Drawn(*point))
        painter.drawEllipse(ScreenPoint(scene, view, point->origin), radius, radius);
}

void PaintPlace(QPainter& painter, const MapScene& scene, const ViewTransform& view, const Place& place,
                double radius)
{
    switch (place.kind) {
    case PlaceKind::None:
        return;
    case PlaceKind::Brush:
        // A place names its brush by the file's numbers, hence the lookup by number rather than by
        // position in the list.
        PaintItem(painter, scene, view, scene.ItemOfNumber(place.entity, place.brush));
        return;
    case PlaceKind::Entity:
        PaintEntity(painter, scene, view, place.entity, radius);
        return;
    case PlaceKind::Point:
        for (const Vec3& p : place.points) {
            // A point past any map is no part of the picture.
            if (!WithinAnyMap(p))
                continue;
            const QPointF at = ScreenPoint(scene, view, p);
            // The cross reaches past the ring: with radius 6 its arms are 9.6 pixels long.
            painter.drawEllipse(at, radius, radius);
            painter.drawLine(at - QPointF(radius * 1.6, 0), at + QPointF(radius * 1.6, 0));
            painter.drawLine(at - QPointF(0, radius * 1.6), at + QPointF(0, radius * 1.6));
        }
        return;
    case PlaceKind::Polygon: {
        // One corner out of range drops the whole polygon, since leaving out just that corner
        // would show a different shape. Separate points, above, are judged one by one.
        if (!std::all_of(place.points.begin(), place.points.end(), WithinAnyMap))
            return;
        QPolygonF polygon;
        for (const Vec3& p : place.points)
            polygon << ScreenPoint(scene, view, p);
        // A polygon of a single point has no sides to draw, so a ring stands in for it.
        if (polygon.size() == 1)
            painter.drawEllipse(polygon.front(), radius, radius);
        else
            painter.drawPolygon(polygon);
        return;
    }
    case PlaceKind::Trail: {
        if (!std::all_of(place.points.begin(), place.points.end(), WithinAnyMap))
            return;
        QPolygonF line;
        for (const Vec3& p : place.points)
            line << ScreenPoint(scene, view, p);
        // Stays open, unlike the polygon: its last point is not joined to the first.
        painter.drawPolyline(line);
        return;
    }
    }
}

// A label with a pale box behind it, so it reads over lines. It goes
// beside the point on the side `away` points to, so that it leaves free the
// line it labels; kept inside the picture, it may end up over that line
// after all, and then goes to either side across it instead.
void PaintLabel(QPainter& painter, QPointF at, QPointF away, const QString& text, const QColor& colour)
{
    const QFontMetricsF metrics(painter.font());
    const QRectF room = painter.window();
    const double length = std::hypot(away.x(), away.y());
    // Unit vector towards the label's side. Without a direction it is straight up, which also
    // avoids dividing by zero.
    const QPointF u = length > 0 ? away / length : QPointF(0, -1);
    const QPointF across(-u.y(), u.x());
    auto placed = [&](QPointF side) {
        QRectF box = metrics.boundingRect(text).adjusted(-4, -2, 4, 2);
        // Distance from the point to the box's centre: 12 pixels plus the box's half extent
        // towards that side. For a box 80 wide placed to the right it is 12 + 40 = 52, which
        // leaves a gap of 12 pixels.
        const double reach = 12 + std::fabs(side.x()) * box.width() / 2 + std::fabs(side.y()) * box.height() / 2;
        box.moveCenter(at + side * reach);
        // The right edge is fitted before the left, and the bottom before the top, so a label too
        // large for the picture keeps its beginning in view.
        box.moveRight(std::min(box.right(), room.right()));
        box.moveLeft(std::max(box.left(), room.left()));
        box.moveBottom(std::min(box.bottom(), room.bottom()));
        box.moveTop(std::max(box.top(), room.top()));
        return box;
    };
    // The point and the line's first stretch from it must stay visible.
    auto covers = [&](const QRectF& box) {
        // Tests nine points, from the labelled one to 48 pixels back along the line in steps of 6,
        // against the box grown by 3 pixels on every side.
        for (int step = 0; step <= 8; ++step) {
            if (box.adjusted(-3, -3, 3, 3).contains(at - u * (step * 6.0)))
                return true;
        }
        return false;
    };
    QRectF box = placed(u);
    // Moves on just while the present place covers the line: first the side asked for, then one
    // side across, then the other. The last one is taken without a test, so a label is drawn even
    // when no place is free.
    for (const QPointF& side : {across, -across}) {
        if (!covers(box))
            break;
        box = placed(side);
    }
    painter.setPen(QPen(colour, 1));
    QColor fill = colours::Background();
    fill.setAlpha(230);
    painter.setBrush(fill);
    painter.drawRect(box);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.setBrush(Qt::NoBrush);
}

void PaintLeak(QPainter& painter, const MapScene& scene, const ViewTransform& view, const LeakTrail& leak)
{
    // Taking the first and last points below needs at least one point.
    if (leak.points.empty())
        return;
    const QColor trail = colours::Trail();
    // The entity that leaked.
    if (leak.entity >= 0) {
        // Marked before the trail is drawn, so that the trail runs over the entity's outline.
        painter.setPen(QPen(trail, 3));
        PaintEntity(painter, scene, view, leak.entity, 13);
    }
    QPolygonF line;
    for (const Vec3& p : leak.points)
        line << ScreenPoint(scene, view, p);
    painter.setPen(QPen(trail, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);

    // The end in the void, a hollow ring; the end at the entity, a filled square.
    const QPointF voidEnd = line.front();
    const QPointF entityEnd = line.back();
    painter.setPen(QPen(trail, 3));
    // Filled with the background's colour, the ring hides the trail's end inside it and so looks
    // hollow.
    painter.setBrush(colours::Background());
    painter.drawEllipse(voidEnd, 7, 7);
    painter.setBrush(trail);
    painter.drawRect(QRectF(entityEnd.x() - 6, entityEnd.y() - 6, 12, 12));
    painter.setBrush(Qt::NoBrush);

    const LoadedMap& map = scene.Map();
    QString entityText = QStringLiteral("Leaked entity");
    if (leak.entity >= 0) {
        const std::string className = map.ClassName(leak.entity);
        entityText = QStringLiteral("Entity %1").arg(leak.entity);
        if (!className.empty())
            entityText += QLatin1Char(' ') + QString::fromStdString(className);
    }
    // Each label beyond its end of the trail, away from the rest of it.
    const QPointF beforeEntity = line.size() > 1 ? line[line.size() - 2] : entityEnd + QPointF(0, 1);
    PaintLabel(painter, entityEnd, entityEnd - beforeEntity,
               entityText + QLatin1Char(' ') + MapPainter::Coordinates(leak.points.back()), trail);
    // With one point both ends coincide, so the entity's label stands alone; the made-up neighbour
    // one pixel below the point sends that label upwards.
    if (line.size() > 1)
        PaintLabel(painter, voidEnd, voidEnd - line[1], QStringLiteral("Void ") + MapPainter::Coordinates(leak.points.front()),
                   trail);
}

} // namespace

QString MapPainter::Coordinates(const Vec3& p)
{
    // Eight significant digits without trailing zeros: 12345.678 is written in full, and 64 stays
    // "64".
    return QStringLiteral("(%1 %2 %3)").arg(p.x, 0, 'g', 8).arg(p.y, 0, 'g', 8).arg(p.z, 0, 'g', 8);
}

double MapPainter::GridStep(const ViewTransform& view)
{
    // PaintGrid and PaintCaption both take the step from here, so the figure in the caption is the
    // spacing of the grid drawn.
    return view.GridStep(kGridPixels);
}

Bounds2 MapPainter::LeakBounds(const MapScene& scene, const LeakTrail& leak)
{
    Bounds2 bounds;
    for (const Vec3& p : leak.points)
        bounds.Add(Project(scene.Axis(), p));
    if (leak.entity >= 0) {
        Place entity;
        entity.kind = PlaceKind::Entity;
        entity.entity = leak.entity;
        // An entity past any map is not in the picture.
        const Bounds3 entityBounds = scene.Map().PlaceBounds(entity);
        // Takes in the leaked entity as well as the trail, so that a large one is not cut off at
        // the trail's end. Empty bounds add nothing.
        if (!entityBounds.Empty() && WithinAnyMap(entityBounds.min) && WithinAnyMap(entityBounds.max))
            bounds.Merge(Project(scene.Axis(), entityBounds));
    }
    return bounds;
}

void MapPainter::PaintBackground(QPainter& painter, const ViewTransform& view)
{
    // Covers the view completely, so it must come before anything else is drawn.
    painter.fillRect(QRectF(0, 0, view.Width(), view.Height()), colours::Background());
    painter.setRenderHint(QPainter::Antialiasing, false);
    PaintGrid(painter, view);
}

void MapPainter::PaintMap(QPainter& painter, const MapScene& scene, const ViewTransform& view)
{
    PaintBackground(painter, view);
    PaintItems(painter, scene, view);
    PaintPointEntities(painter, scene, view);
}

void MapPainter::PaintOverlay(QPainter& painter, const MapScene& scene, const ViewTransform& view,
                              const MapOverlay& overlay)
{
    // The overlay changes pen, brush and edge smoothing; the matching restore gives the caller's
    // settings back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const PlaceMark& mark : overlay.marks) {
        // Places that are trails are passed over here and among the selected ones; the leak's line
        // comes from `overlay.leak` instead.
        if (mark.place.kind == PlaceKind::Trail)
            continue;
        QColor colour = mark.severity == Severity::Error ? colours::Error() : colours::Warning();
        painter.setPen(QPen(colour, 2));
        PaintPlace(painter, scene, view, mark.place, 6);
    }
    if (overlay.leak)
        PaintLeak(painter, scene, view, *overlay.leak);
    const QPen picked(colours::Picked(), 3);
    // Set after PaintLeak, which leaves its own pen behind. It serves the selected places and the
    // picked and hovered items down to the label. The rings here have radius 10 or 11 against 6
    // for a finding, so a selected finding shows both.
    painter.setPen(picked);
    for (const Place& selected : overlay.selected) {
        if (selected.kind != PlaceKind::Trail)
            PaintPlace(painter, scene, view, selected, 10);
    }
    if (overlay.pickedBrush >= 0)
        PaintItem(painter, scene, view, scene.ItemOfBrush(overlay.pickedBrush));
    if (overlay.pickedPatch >= 0)
        PaintItem(painter, scene, view, scene.ItemOfPatch(overlay.pickedPatch));
    const std::vector<PointEntity>& points = scene.Map().points;
    for (int index : {overlay.pickedPoint, overlay.hoveredPoint}) {
        // A negative index means none. The upper bound is checked as well, because the overlay
        // holds bare indices into the scene's list of points.
        if (index >= 0 && static_cast<std::size_t>(index) < points.size() &&
            MapScene::Drawn(points[static_cast<std::size_t>(index)]))
            painter.drawEllipse(ScreenPoint(scene, view, points[static_cast<std::size_t>(index)].origin), 11, 11);
    }
    if (overlay.hoveredPoint >= 0 && static_cast<std::size_t>(overlay.hoveredPoint) < points.size() &&
        MapScene::Drawn(points[static_cast<std::size_t>(overlay.hoveredPoint)]) && !overlay.hoverText.empty()) {
        const QPointF at = ScreenPoint(scene, view, points[static_cast<std::size_t>(overlay.hoveredPoint)].origin);
        // Up and to the right of the point; PaintLabel makes the direction a unit vector, so its
        // length does not matter.
        PaintLabel(painter, at, QPointF(1, -1), QString::fromStdString(overlay.hoverText), colours::PointEntity());
    }
    painter.restore();
}

void MapPainter::PaintCaption(QPainter& painter, const MapScene& scene, const ViewTransform& view)
{
    const ViewAxis axis = scene.Axis();
    const QString text = QStringLiteral("%1, %2 view (%3 right, %4 up), grid %5 units")
                             .arg(QFileInfo(QString::fromStdString(scene.Map().path)).fileName(),
                                  QString::fromLatin1(ViewName(axis)), QString::fromLatin1(HorizontalAxisName(axis)),
                                  QString::fromLatin1(VerticalAxisName(axis)))
                             .arg(GridStep(view));
    const QFontMetricsF metrics(painter.font());
    QRectF box = metrics.boundingRect(text).adjusted(-4, -2, 4, 2);
    // The measured box lies round the text's baseline origin, so it is moved to 4 pixels from the
    // lower left corner before use.
    box.moveBottomLeft(QPointF(4, view.Height() - 4));
    QColor fill = colours::Background();
    fill.setAlpha(230);
    painter.fillRect(box, fill);
    painter.setPen(colours::World());
    painter.drawText(box, Qt::AlignCenter, text);
}

QImage MapPainter::Render(const MapScene& scene, const ViewTransform& view, const MapOverlay& overlay)
{
    // The new image's pixels are uninitialised; the background PaintMap begins with fills them.
    QImage image(view.Width(), view.Height(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintMap(painter, scene, view);
    PaintOverlay(painter, scene, view, overlay);
    // Comes last so that no mark or trail runs over the caption.
    PaintCaption(painter, scene, view);
    return image;
}

} // namespace mapview
