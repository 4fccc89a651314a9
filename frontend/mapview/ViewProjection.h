#pragma once

#include "Vec3.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace mapview {

// The three views of a map, as editors name them: from above (x right, y
// up), from the front (x right, z up) and from the side (y right, z up).
enum class ViewAxis { Top, Front, Side };

// A point of a view, in map units, y up.
struct Vec2 {
    double x = 0;
    double y = 0;
};

// An axis-aligned rectangle of a view; empty until a point is added.
struct Bounds2 {
    Vec2 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Vec2 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

    bool Empty() const { return min.x > max.x || min.y > max.y; }
    void Add(Vec2 p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    void Merge(const Bounds2& b)
    {
        if (!b.Empty()) {
            Add(b.min);
            Add(b.max);
        }
    }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool Meets(const Bounds2& b) const
    {
        return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y;
    }
    double Width() const { return Empty() ? 0 : max.x - min.x; }
    double Height() const { return Empty() ? 0 : max.y - min.y; }
    Vec2 Center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

Vec2 Project(ViewAxis axis, const Vec3& p);
Bounds2 Project(ViewAxis axis, const Bounds3& b);

// "top", "front", "side".
const char* ViewName(ViewAxis axis);
std::optional<ViewAxis> ViewFromName(std::string_view name);
// The map's axes along the view's width and height: "x"/"y", "x"/"z", "y"/"z".
const char* HorizontalAxisName(ViewAxis axis);
const char* VerticalAxisName(ViewAxis axis);

} // namespace mapview
