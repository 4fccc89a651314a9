/*
 * Turns map points and boxes into the flat coordinates of the top, front or side view by dropping
 * one axis, and ties each view to its name and axis letters.
 */
#include "ViewProjection.h"

namespace mapview {

Vec2 Project(ViewAxis axis, const Vec3& p)
{
    switch (axis) {
    case ViewAxis::Top:
        return {p.x, p.y};
    case ViewAxis::Front:
        return {p.x, p.z};
    case ViewAxis::Side:
        return {p.y, p.z};
    }
    return {};
}

Bounds2 Project(ViewAxis axis, const Bounds3& b)
{
    Bounds2 projected;
    // An empty box has min at plus infinity and max at minus infinity; adding both corners would
    // yield a rectangle covering the whole plane instead of an empty one.
    if (!b.Empty()) {
        projected.Add(Project(axis, b.min));
        projected.Add(Project(axis, b.max));
    }
    return projected;
}

const char* ViewName(ViewAxis axis)
{
    switch (axis) {
    case ViewAxis::Top:
        return "top";
    case ViewAxis::Front:
        return "front";
    case ViewAxis::Side:
        return "side";
    }
    return "";
}

std::optional<ViewAxis> ViewFromName(std::string_view name)
{
    for (ViewAxis axis : {ViewAxis::Top, ViewAxis::Front, ViewAxis::Side}) {
        if (name == ViewName(axis))
            return axis;
    }
    return std::nullopt;
}

const char* HorizontalAxisName(ViewAxis axis)
{
    return axis == ViewAxis::Side ? "y" : "x";
}

const char* VerticalAxisName(ViewAxis axis)
{
    return axis == ViewAxis::Top ? "y" : "z";
}

} // namespace mapview
