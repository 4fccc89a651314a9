/*
 * Converts between a view's map units and picture pixels using a centre, a scale and a picture
 * size, flipping y on the way. ToScreen and ToMap undo each other, while panning, zooming and
 * fitting change the centre and scale they read. Fit measures its room from the stored size, so
 * SetViewport has to come first.
 */
#include "ViewTransform.h"

#include <algorithm>
#include <cmath>

namespace mapview {

void ViewTransform::SetViewport(int width, int height)
{
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
}

void ViewTransform::SetScale(double scale)
{
    if (std::isfinite(scale))
        m_scale = std::clamp(scale, kMinScale, kMaxScale);
}

Vec2 ViewTransform::ToScreen(Vec2 map) const
{
    return {(map.x - m_center.x) * m_scale + m_width / 2.0, m_height / 2.0 - (map.y - m_center.y) * m_scale};
}

Vec2 ViewTransform::ToMap(Vec2 screen) const
{
    return {(screen.x - m_width / 2.0) / m_scale + m_center.x, (m_height / 2.0 - screen.y) / m_scale + m_center.y};
}

void ViewTransform::Pan(double dx, double dy)
{
    m_center.x -= dx / m_scale;
    m_center.y += dy / m_scale;
}

void ViewTransform::ZoomAt(Vec2 screen, double factor)
{
    const Vec2 anchor = ToMap(screen);
    // SetScale may clamp the result, so the shift below is measured at the scale really reached,
    // not worked out from factor.
    SetScale(m_scale * factor);
    // Put the anchor back under the screen point.
    const Vec2 moved = ToScreen(anchor);
    Pan(screen.x - moved.x, screen.y - moved.y);
}

void ViewTransform::Fit(const Bounds2& bounds, double margin, double minExtent)
{
    if (bounds.Empty()) {
        m_center = {};
        SetScale(1);
        return;
    }
    m_center = bounds.Center();
    const double width = std::max(bounds.Width(), minExtent);
    const double height = std::max(bounds.Height(), minExtent);
    const double roomX = std::max(m_width - 2 * margin, 1.0);
    const double roomY = std::max(m_height - 2 * margin, 1.0);
    SetScale(std::min(roomX / width, roomY / height));
}

Bounds2 ViewTransform::Visible() const
{
    Bounds2 visible;
    visible.Add(ToMap({0, 0}));
    visible.Add(ToMap({static_cast<double>(m_width), static_cast<double>(m_height)}));
    return visible;
}

double ViewTransform::GridStep(double minPixels) const
{
    double step = 1;
    // At 0.1 pixels per unit and minPixels 8, 64 units give 6.4 pixels and 128 give 12.8, so the
    // step is 128.
    while (step < 65536 && step * m_scale < minPixels)
        step *= 2;
    return step;
}

} // namespace mapview
