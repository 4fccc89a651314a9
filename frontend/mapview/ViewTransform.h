#pragma once

#include "ViewProjection.h"

namespace mapview {

// Where a view's map units land on a picture of `width` by `height`
// pixels: the map point at the picture's centre and the pixels per unit.
// Pictures count y downwards, maps upwards.
class ViewTransform {
public:
    static constexpr double kMinScale = 1.0 / 512; // the whole world fits a few hundred pixels
    static constexpr double kMaxScale = 64;         // a unit is 64 pixels wide

    void SetViewport(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    double Scale() const { return m_scale; }
    Vec2 Center() const { return m_center; }
    void SetScale(double scale);
    void CenterOn(Vec2 point) { m_center = point; }

    Vec2 ToScreen(Vec2 map) const;
    Vec2 ToMap(Vec2 screen) const;

    // The picture moves with the pointer: by dx, dy pixels.
    void Pan(double dx, double dy);
    // Zooms by `factor`, keeping the map point under the screen point where it is.
    void ZoomAt(Vec2 screen, double factor);
    // Shows the whole rectangle with `margin` pixels around it; a rectangle
    // smaller than `minExtent` units shows that much around its centre.
    void Fit(const Bounds2& bounds, double margin, double minExtent = 256);

    // The map units the picture shows.
    Bounds2 Visible() const;

    // The grid step for this zoom: the smallest power of two from 1 to
    // 65536 units whose lines are at least `minPixels` apart.
    double GridStep(double minPixels) const;

private:
    int m_width = 1;
    int m_height = 1;
    double m_scale = 1;
    Vec2 m_center;
};

} // namespace mapview
