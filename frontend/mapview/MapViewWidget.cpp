/*
 * Shows a map from one of three axes and lets the user pan, zoom, hover and pick. Each axis gets a
 * MapScene when it is first needed, kept until the map changes. The map layer is painted into a
 * picture larger than the widget and reused while the view pans; the overlay is painted on top in
 * every frame. Whoever changes the map, the axis or the size calls Invalidate(), while a change to
 * the overlay alone needs just update(). The framing last asked for is remembered and repeated on
 * a resize or change of axis, until the user moves the view.
 */
#include "MapViewWidget.h"

#include "LeakTrailFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

using namespace mapview;

namespace {

// A wheel notch zooms by this much.
constexpr double kZoomStep = 1.25;
// How close to a point entity the pointer has to be, in pixels.
constexpr double kPickPixels = 7;
// Margin around framed things, in pixels.
constexpr double kFitMargin = 24;

// The axis values serve as indices into m_scenes, so that array needs a slot for each of them.
std::size_t AxisIndex(ViewAxis axis)
{
    return static_cast<std::size_t>(axis);
}

} // namespace

MapViewWidget::MapViewWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("picMap"));
    setAccessibleName(QStringLiteral("Map view"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held and Hover() would not run.
    setMouseTracking(true);
    // Qt then doesn't clear the widget before painting, so paintEvent() has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
    m_view.SetViewport(width(), height());
}

MapViewWidget::~MapViewWidget() = default;

// Accepts null for no map. The marks, the selected places and the leak stay, so they can be set
// before the map or after it.
void MapViewWidget::SetMap(std::shared_ptr<const LoadedMap> map)
{
    m_map = std::move(map);
    // The scenes were made from the previous map and share ownership of it. The indices reset
    // below point into its lists too.
    for (auto& scene : m_scenes)
        scene.reset();
    m_overlay.pickedBrush = m_overlay.pickedPatch = m_overlay.pickedPoint = m_overlay.hoveredPoint = -1;
    m_pickedText.clear();
    const Bounds3 drawn = m_map ? DrawnBounds(*m_map) : Bounds3{};
    // The focus is a point in all three dimensions, so that a change of axis has a value for the
    // coordinate the current view hides.
    m_focus = drawn.Empty() ? Vec3{} : drawn.Center();
    m_userMoved = false;
    // A leak that was set before there was a map could not be matched to an entity then; SetLeak()
    // does the same for the other order.
    if (m_overlay.leak && m_overlay.leak->entity < 0 && m_map)
        m_overlay.leak->entity = EntityAtTrailEnd(*m_map, m_overlay.leak->points);
    Invalidate();
    if (m_overlay.leak)
        FitLeak();
    else
        FitMap();
}

// Null without a map. Otherwise makes the current axis's scene on first use; the pointer holds
// until the next SetMap().
const MapScene* MapViewWidget::Scene()
{
    if (!m_map)
        return nullptr;
    auto& scene = m_scenes[AxisIndex(m_axis)];
    if (!scene)
        scene = std::make_unique<MapScene>(m_map, m_axis);
    return scene.get();
}

void MapViewWidget::SetView(ViewAxis axis)
{
    if (axis == m_axis)
        return;
    // The point in the middle keeps the coordinates this view shows; the
    // one it doesn't show stays as it was.
    const Vec2 center = m_view.Center();
    // This has to happen before m_axis changes. For example, a top view centred on (100, 200) with
    // a focus z of 50 turns into a front view centred on (100, 50), and y stays 200 for later.
    switch (m_axis) {
    case ViewAxis::Top:
        m_focus.x = center.x;
        m_focus.y = center.y;
        break;
    case ViewAxis::Front:
        m_focus.x = center.x;
        m_focus.z = center.y;
        break;
    case ViewAxis::Side:
        m_focus.y = center.x;
        m_focus.z = center.y;
        break;
    }
    m_axis = axis;
    // The pointer is now over another part of the map, so what it hovered no longer applies.
    m_overlay.hoveredPoint = -1;
    m_overlay.hoverText.clear();
    m_hoverText.clear();
    m_view.CenterOn(Project(axis, m_focus));
    // The kept picture shows the old axis, and EnsureCache() compares just zoom and area, so it
    // would not notice.
    Invalidate();
    if (!m_userMoved)
        Refit();
    emit ViewChanged();
}

void MapViewWidget::SetLeak(std::optional<LeakTrail> leak)
{
    // Without the compiler's word on which entity leaked, the one the
    // trail ends at.
    if (leak && leak->entity < 0 && m_map)
        leak->entity = EntityAtTrailEnd(*m_map, leak->points);
    // The leak belongs to the overlay, so a repaint is enough and the kept picture stays. The view
    // isn't moved; that is up to FitLeak().
    m_overlay.leak = std::move(leak);
    update();
}

void MapViewWidget::SetMarks(std::vector<PlaceMark> marks)
{
    m_overlay.marks = std::move(marks);
    update();
}

// Selects the places and brings them into view. Returns false when there is no map or none of the
// places can be shown; the view then stays where it is.
bool MapViewWidget::ShowPlaces(const std::vector<Place>& places)
{
    const MapScene* scene = Scene();
    if (!scene)
        return false;
    Bounds2 bounds;
    for (const Place& place : places) {
        // A place past any map is not in the picture.
        const Bounds3 placeBounds = m_map->PlaceBounds(place);
        if (!placeBounds.Empty() && WithinAnyMap(placeBounds.min) && WithinAnyMap(placeBounds.max))
            bounds.Merge(Project(m_axis, placeBounds));
    }
    // Set even when nothing can be framed, so that the previous selection doesn't stay
    // highlighted.
    m_overlay.selected = places;
    if (bounds.Empty()) {
        update();
        return false;
    }
    const Bounds2 visible = m_view.Visible();
    // The margin is in pixels and the view's size in map units, hence the division: at a scale of
    // 0.5, 24 pixels on both sides take 96 units.
    const double roomX = visible.Width() - 2 * kFitMargin / m_view.Scale();
    const double roomY = visible.Height() - 2 * kFitMargin / m_view.Scale();
    // The zoom changes only when the places don't fit at the current one; otherwise the user's
    // zoom is kept and the view just moves.
    if (bounds.Width() > roomX || bounds.Height() > roomY)
        m_view.Fit(bounds, kFitMargin, 64);
    else
        m_view.CenterOn(bounds.Center());
    m_framedPlaces = places;
    m_framing = Framing::Places;
    m_userMoved = false;
    Moved();
    return true;
}

void MapViewWidget::FitMap()
{
    // Recorded even without a map, so a later Refit() knows what to frame.
    m_framing = Framing::Map;
    m_userMoved = false;
    if (const MapScene* scene = Scene()) {
        Bounds2 bounds = scene->Bounds();
        // A trail can run outside everything the map draws.
        if (m_overlay.leak)
            bounds.Merge(MapPainter::LeakBounds(*scene, *m_overlay.leak));
        m_view.Fit(bounds, kFitMargin);
    }
    Moved();
}

void MapViewWidget::FitLeak()
{
    const MapScene* scene = Scene();
    if (!m_overlay.leak || !scene) {
        // Falls back to the map, which also makes that the remembered framing.
        FitMap();
        return;
    }
    m_framing = Framing::Leak;
    m_userMoved = false;
    m_view.Fit(MapPainter::LeakBounds(*scene, *m_overlay.leak), kFitMargin * 2);
    Moved();
}

// Repeats the last framing. Callers check m_userMoved first, as this would undo the user's own
// panning and zooming.
void MapViewWidget::Refit()
{
    switch (m_framing) {
    case Framing::None:
        break;
    case Framing::Map:
        FitMap();
        break;
    case Framing::Leak:
        FitLeak();
        break;
    case Framing::Places:
        // Passes a copy, because ShowPlaces() assigns its argument to m_framedPlaces.
        ShowPlaces(std::vector<Place>(m_framedPlaces));
        break;
    }
}

double MapViewWidget::GridStep() const
{
    return MapPainter::GridStep(m_view);
}

// The picture has the view and the overlay of the moment, with the caption added; without a map it
// is a null image.
QImage MapViewWidget::Picture()
{
    const MapScene* scene = Scene();
    if (!scene)
        return {};
    return MapPainter::Render(*scene, m_view, m_overlay);
}

// For a view that moved. The kept picture isn't dropped here, since EnsureCache() finds out
// whether it still serves.
void MapViewWidget::Moved()
{
    update();
    emit ViewChanged();
}

void MapViewWidget::Invalidate()
{
    m_cacheValid = false;
    update();
}

// True when the kept picture has the whole map in it, markers included, so that no pan can bring
// up a part it lacks. The area is narrowed on all sides by 16 pixels in map units, which is 8
// units at a scale of 2.
bool MapViewWidget::CacheHoldsTheScene(const MapScene& scene) const
{
    // Markers of point entities reach a few pixels past their points.
    const double reach = 16 / m_cacheView.Scale();
    Bounds2 kept = m_cacheView.Visible();
    kept.min = {kept.min.x + reach, kept.min.y + reach};
    kept.max = {kept.max.x - reach, kept.max.y - reach};
    const Bounds2 bounds = scene.Bounds();
    return bounds.Empty() || (kept.Contains(bounds.min) && kept.Contains(bounds.max));
}

void MapViewWidget::EnsureCache(const MapScene& scene)
{
    const Bounds2 visible = m_view.Visible();
    // The kept scale was copied from the view, so an exact comparison is right: after any zoom the
    // picture is drawn anew, as lines and grid depend on it.
    if (m_cacheValid && m_cacheView.Scale() == m_view.Scale()) {
        const Bounds2 kept = m_cacheView.Visible();
        // Past a kept picture that holds the whole map there is only the
        // grid, drawn with each frame.
        if ((kept.Contains(visible.min) && kept.Contains(visible.max)) || CacheHoldsTheScene(scene))
            return;
    }
    // The margin is added on both sides, so a pan within it needs no drawing of the map.
    const int marginX = static_cast<int>(width() * kCacheMargin);
    const int marginY = static_cast<int>(height() * kCacheMargin);
    m_cacheView = m_view;
    m_cacheView.SetViewport(width() + 2 * marginX, height() + 2 * marginY);
    const qreal ratio = devicePixelRatioF();
    // In physical pixels: at a ratio of 1.5, a picture 1000 wide takes 1500 pixels.
    const QSize size = QSize(m_cacheView.Width(), m_cacheView.Height()) * ratio;
    // The same memory again, while the size stays: new memory costs more
    // than drawing into it.
    if (m_cache.size() != size)
        m_cache = QImage(size, QImage::Format_RGB32);
    // Lets the painter below work in the same logical coordinates as the view. It must be set
    // before the painter is made.
    m_cache.setDevicePixelRatio(ratio);
    QPainter painter(&m_cache);
    MapPainter::PaintMap(painter, scene, m_cacheView);
    m_cacheValid = true;
}

void MapViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const MapScene* scene = Scene();
    if (!scene) {
        painter.fillRect(rect(), colours::Background());
        painter.setPen(colours::World());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No map"));
        return;
    }
    EnsureCache(*scene);
    const Bounds2 visible = m_view.Visible();
    const Bounds2 kept = m_cacheView.Visible();
    // Happens when EnsureCache() kept a picture that holds the whole map but not all of the
    // visible area. Since Qt doesn't clear the widget, the rest must be filled first.
    if (!kept.Contains(visible.min) || !kept.Contains(visible.max))
        MapPainter::PaintBackground(painter, m_view);
    // Same zoom: the kept picture only moves.
    const Vec2 corner = m_view.ToScreen(m_cacheView.ToMap({0, 0}));
    // Rounded to the nearest pixel, where a plain cast would cut towards zero: a corner at -0.6
    // goes to -1 and not to 0.
    painter.drawImage(QPoint(static_cast<int>(std::lround(corner.x)), static_cast<int>(std::lround(corner.y))), m_cache);
    MapPainter::PaintOverlay(painter, *scene, m_view, m_overlay);
}

void MapViewWidget::resizeEvent(QResizeEvent*)
{
    m_view.SetViewport(width(), height());
    Invalidate();
    if (!m_userMoved)
        Refit();
}

// A press alone does nothing visible. Whether it is a click or a drag is decided by the moves that
// follow, and a click picks on release.
void MapViewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = m_lastAt = event->position().toPoint();
}

void MapViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        Hover(at, event->globalPosition().toPoint());
        return;
    }
    // Small movements of the hand still count as a click. m_lastAt stays at the press until the
    // drag begins, so the first pan makes up the whole distance and the map doesn't lag behind the
    // pointer.
    if (!m_dragging && (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (m_dragging) {
        m_view.Pan(at.x() - m_lastAt.x(), at.y() - m_lastAt.y());
        m_lastAt = at;
        m_userMoved = true;
        Moved();
    }
}

void MapViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        // A drag ends without picking, so panning keeps the current pick.
        unsetCursor();
        return;
    }
    Pick(event->position().toPoint());
}

void MapViewWidget::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for a notch of a common wheel, and less for finer devices. A step of 60 is
    // half a notch and zooms by the square root of 1.25, so two of them make one full notch;
    // negative values zoom out.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || !m_map) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    // The map point under the pointer is the fixed point of the zoom.
    m_view.ZoomAt({at.x(), at.y()}, std::pow(kZoomStep, notches));
    m_userMoved = true;
    Invalidate();
    Moved();
    event->accept();
}

void MapViewWidget::keyPressEvent(QKeyEvent* event)
{
    const double step = 64;
    const Vec2 middle{width() / 2.0, height() / 2.0};
    switch (event->key()) {
    case Qt::Key_Left:
        // Pan() moves the picture, so the left arrow pushes it to the right to show what lies on
        // the left.
        m_view.Pan(step, 0);
        break;
    case Qt::Key_Right:
        m_view.Pan(-step, 0);
        break;
    case Qt::Key_Up:
        m_view.Pan(0, step);
        break;
    case Qt::Key_Down:
        m_view.Pan(0, -step);
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the zoom works without Shift too.
    case Qt::Key_Equal:
        m_view.ZoomAt(middle, kZoomStep);
        Invalidate();
        break;
    case Qt::Key_Minus:
        m_view.ZoomAt(middle, 1 / kZoomStep);
        Invalidate();
        break;
    case Qt::Key_Home:
        FitMap();
        // Returns early, because the code after the switch would mark the view as moved by the
        // user and end the framing just set.
        return;
    default:
        QWidget::keyPressEvent(event);
        // Keys not used here go to the base class, which leaves them for the parent widget.
        return;
    }
    m_userMoved = true;
    Moved();
}

void MapViewWidget::leaveEvent(QEvent* event)
{
    if (m_overlay.hoveredPoint >= 0) {
        m_overlay.hoveredPoint = -1;
        m_overlay.hoverText.clear();
        m_hoverText.clear();
        update();
    }
    QWidget::leaveEvent(event);
}

// Replaces the pick by what is at the point. A click on nothing clears it and emits an empty text.
void MapViewWidget::Pick(QPoint at)
{
    const MapScene* scene = Scene();
    if (!scene)
        return;
    const Vec2 point = m_view.ToMap({static_cast<double>(at.x()), static_cast<double>(at.y())});
    // Seven pixels in map units, 14 at a scale of 0.5, so the reach on the screen is the same at
    // every zoom.
    const double tolerance = kPickPixels / m_view.Scale();
    m_overlay.pickedBrush = m_overlay.pickedPatch = m_overlay.pickedPoint = -1;
    m_pickedText.clear();
    const int entity = scene->PointEntityAt(point, tolerance);
    // Point entities come first: they are small and often lie inside a brush's outline, which
    // would otherwise always win.
    if (entity >= 0) {
        const PointEntity& picked = m_map->points[static_cast<std::size_t>(entity)];
        m_overlay.pickedPoint = entity;
        m_pickedText = QStringLiteral("Entity %1: %2 at %3")
                           .arg(picked.entity)
                           .arg(QString::fromStdString(picked.className), MapPainter::Coordinates(picked.origin));
    } else if (const MapScene::Item* item = scene->ItemAt(point, tolerance)) {
        // The compiler and editors count patches among an entity's brushes.
        const auto index = static_cast<std::size_t>(item->index);
        const bool brush = item->IsBrush();
        const int entity = brush ? m_map->brushes[index].entity : m_map->patches[index].entity;
        const int number = brush ? m_map->brushes[index].number : m_map->patches[index].number;
        (brush ? m_overlay.pickedBrush : m_overlay.pickedPatch) = item->index;
        QString what = QString::fromStdString(m_map->ClassName(entity));
        // Gives "func_door patch", or just "patch" when the class name is empty. A brush without a
        // class name gets no parentheses at all.
        if (!brush)
            what += what.isEmpty() ? QStringLiteral("patch") : QStringLiteral(" patch");
        m_pickedText = QStringLiteral("Entity %1, Brush %2").arg(entity).arg(number);
        if (!what.isEmpty())
            m_pickedText += QStringLiteral(" (%1)").arg(what);
    }
    update();
    emit Picked(m_pickedText);
}

void MapViewWidget::Hover(QPoint at, QPoint global)
{
    const MapScene* scene = Scene();
    if (!scene)
        return;
    const Vec2 point = m_view.ToMap({static_cast<double>(at.x()), static_cast<double>(at.y())});
    // Entities that share a point in this view are all named in the tooltip, but only the nearest
    // is marked.
    const std::vector<int> near = scene->PointEntitiesAt(point, kPickPixels / m_view.Scale());
    QStringList names;
    for (int index : near)
        names << QString::fromStdString(m_map->points[static_cast<std::size_t>(index)].className);
    const QString text = names.join(QStringLiteral(", "));
    const int hovered = near.empty() ? -1 : near.front();
    // Runs for every move of the mouse, so it stops when nothing changed. The text is compared as
    // well, since the nearest entity can stay the same while others come within reach.
    if (hovered == m_overlay.hoveredPoint && text == m_hoverText)
        return;
    m_overlay.hoveredPoint = hovered;
    m_overlay.hoverText = text.toStdString();
    m_hoverText = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, text, this);
    update();
}
