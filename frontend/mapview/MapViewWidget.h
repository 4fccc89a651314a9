#pragma once

#include "LoadedMap.h"
#include "MapPainter.h"
#include "MapScene.h"
#include "ViewTransform.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The picture of a map from one of three sides, with the leak and the
// problems' places drawn over it. Drag pans, the wheel zooms about the
// pointer, a click picks a brush, a patch or a point entity and names it
// (a patch as the brush of its number, as the compiler counts it); hovering a
// point entity shows its class. Keys: arrows pan, + and - zoom, Home fits.
//
// While panning, the map layer is kept as a picture larger than the widget
// and only moved; it is drawn anew when the zoom changes or the view moves
// past it. The overlay is drawn on every frame.
class MapViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit MapViewWidget(QWidget* parent = nullptr);
    ~MapViewWidget() override;

    void SetMap(std::shared_ptr<const mapview::LoadedMap> map);
    const mapview::LoadedMap* Map() const { return m_map.get(); }
    // The scene of the view shown; null without a map.
    const mapview::MapScene* Scene();

    // Switches to another side, keeping the zoom and the point in the
    // middle as far as the two views share its axes.
    void SetView(mapview::ViewAxis axis);
    mapview::ViewAxis View() const { return m_axis; }

    void SetLeak(std::optional<mapview::LeakTrail> leak);
    void SetMarks(std::vector<mapview::PlaceMark> marks);

    // Centres the picture on the places, zooming out when they don't fit,
    // and highlights them all. False when none of them is in the map.
    bool ShowPlaces(const std::vector<mapview::Place>& places);
    // Frames the whole map, or the leak trail and the entity it ends at.
    void FitMap();
    void FitLeak();
    // The user has panned or zoomed since the last fit.
    bool UserMoved() const { return m_userMoved; }

    const mapview::ViewTransform& Transform() const { return m_view; }
    double GridStep() const;
    // The picture as shown, with a caption: what Export writes.
    QImage Picture();
    // What the last click picked, as words; empty when it picked nothing.
    const QString& PickedText() const { return m_pickedText; }
    // The class names of the point entities under the pointer, as shown
    // beside them and as a tooltip; empty when there are none.
    const QString& HoverText() const { return m_hoverText; }

    // How far the picture kept while panning reaches past each side, as a
    // share of the widget's size.
    static constexpr double kCacheMargin = 0.5;

signals:
    // Pan, zoom or view changed: the grid step may have too.
    void ViewChanged();
    void Picked(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Framing { None, Map, Leak, Places };

    void Moved();
    void Invalidate();
    void EnsureCache(const mapview::MapScene& scene);
    bool CacheHoldsTheScene(const mapview::MapScene& scene) const;
    void Pick(QPoint at);
    void Hover(QPoint at, QPoint global);
    void Refit();

    std::shared_ptr<const mapview::LoadedMap> m_map;
    std::array<std::unique_ptr<mapview::MapScene>, 3> m_scenes;
    mapview::ViewAxis m_axis = mapview::ViewAxis::Top;
    mapview::Vec3 m_focus;
    mapview::ViewTransform m_view;
    mapview::MapOverlay m_overlay;
    std::vector<mapview::Place> m_framedPlaces;
    Framing m_framing = Framing::None;
    bool m_userMoved = false;

    QImage m_cache;
    mapview::ViewTransform m_cacheView;
    bool m_cacheValid = false;

    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
    QPoint m_lastAt;
    QString m_pickedText;
    QString m_hoverText;
};
