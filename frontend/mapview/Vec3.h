#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace mapview {

// A point or a direction in map units.
struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline bool Finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Half the side of a box larger than any map (Quake III's world ends 65536
// units from the origin): brushes are cut to it, and what lies beyond it is
// no part of a map one can draw.
inline constexpr double kBeyondAnyMap = 1 << 20;
inline bool WithinAnyMap(Vec3 a)
{
    return std::fabs(a.x) <= kBeyondAnyMap && std::fabs(a.y) <= kBeyondAnyMap && std::fabs(a.z) <= kBeyondAnyMap;
}

// An axis-aligned box; empty until a point is added.
struct Bounds3 {
    Vec3 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
    Vec3 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()};

    bool Empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void Add(Vec3 p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void Merge(const Bounds3& b)
    {
        if (b.Empty())
            return;
        Add(b.min);
        Add(b.max);
    }
    // The point lies inside or on the box.
    bool Contains(Vec3 p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    Vec3 Center() const { return (min + max) * 0.5; }
};

} // namespace mapview
