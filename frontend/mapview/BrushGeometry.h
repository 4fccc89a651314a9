#pragma once

#include "MapData.h"
#include "Vec3.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mapview {

// A plane as the compiler takes it from three points: the points of a
// brush's face go clockwise seen from outside, so `normal` points out of
// the brush, and the brush lies where Dot(p, normal) <= dist.
struct Plane {
    Vec3 normal;
    double dist = 0;
};

// The plane through three points; none when they lie on one line (or two
// of them are the same point).
std::optional<Plane> PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c);

// The faces of one brush as polygons.
struct BrushShape {
    struct Face {
        int plane = 0;              // index into the brush's planes
        std::uint32_t first = 0;    // into `corners`
        std::uint32_t count = 0;
    };
    std::vector<Plane> planes;      // one per plane of the brush; a zero normal for a degenerate one
    std::vector<int> degenerate;    // planes given by three points on one line
    std::vector<Face> faces;        // planes that bound the brush, each with 3 corners or more
    std::vector<Vec3> corners;
    Bounds3 bounds;                 // of the corners; empty when the brush encloses nothing
    // The planes enclose a volume: at least four faces, none reaching out
    // to the edge of the world.
    bool closed = false;
};

// Distances below this count as on a plane.
constexpr double kPlaneEpsilon = 0.01;

// Turns a brush's planes into polygons: each plane's polygon is a huge
// square on it, clipped by every other plane. A plane that is the same as
// an earlier one gives no face of its own, nor does one that lies outside
// the others; a degenerate plane takes no part. The corners go round each
// face in the order of its plane's points.
BrushShape BuildBrushShape(const MapBrush& brush);

// The point lies inside the brush, farther than `margin` from every plane
// (with no margin: not on any of them).
bool Inside(const BrushShape& shape, const Vec3& point, double margin);

// The box from `min` to `max` reaches into the brush by more than `margin`
// (seen along the box's axes and the brush's planes, which decides for
// every brush made of axial planes and errs towards overlap otherwise).
bool Overlaps(const BrushShape& shape, const Vec3& min, const Vec3& max, double margin);

} // namespace mapview
