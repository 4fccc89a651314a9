/*
 * Turns a brush's planes into face polygons and tells whether a point or a box reaches into the
 * result. BuildBrushShape gets each plane from PlaneFromPoints, lays a large square on it with
 * BaseSquare and cuts that with ClipBehind; what is left is a face. Inside and Overlaps then test
 * against the planes of the finished shape, and answer false for one that isn't closed. All of it
 * relies on normals that point out of the brush.
 */
#include "BrushGeometry.h"

#include <cmath>

namespace mapview {
namespace {

// The least half-size of a starting square; BuildBrushShape enlarges it for planes far from the
// origin.
constexpr double kHugeHalf = kBeyondAnyMap;

// A square of half-size `half` on the plane.
void BaseSquare(const Plane& plane, double half, std::vector<Vec3>& square)
{
    const Vec3 n = plane.normal;
    // Up is a world axis that is not the plane's main axis.
    Vec3 up{0, 0, 1};
    if (std::fabs(n.z) >= std::fabs(n.x) && std::fabs(n.z) >= std::fabs(n.y))
        up = {1, 0, 0};
    // Takes out the part along the normal, so that up lies in the plane. The axis chosen above is
    // never parallel to the normal, so the length left is at least about 0.7 and the division
    // holds.
    up = up - n * Dot(up, n);
    up = up * (1.0 / Length(up));
    const Vec3 right = Cross(up, n);
    const Vec3 origin = n * plane.dist;
    const Vec3 u = up * half;
    const Vec3 r = right * half;
    // Clockwise seen from the side the normal points to. For normal (0,0,1), up is +x and right is
    // -y, so the corners run (+,+), (+,-), (-,-), (-,+).
    square.assign({origin - r + u, origin + r + u, origin + r - u, origin - r - u});
}

// Keeps the part of the polygon behind the plane; corners within the
// epsilon of it count as on it and stay where they are.
void ClipBehind(std::vector<Vec3>& polygon, const Plane& plane, std::vector<Vec3>& scratch)
{
    scratch.clear();
    const std::size_t n = polygon.size();
    auto side = [&plane](const Vec3& p) {
        const double d = Dot(p, plane.normal) - plane.dist;
        return d > kPlaneEpsilon ? 1 : d < -kPlaneEpsilon ? -1 : 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % n];
        const int sa = side(a);
        const int sb = side(b);
        if (sa <= 0)
            scratch.push_back(a);
        // Negative only when the ends lie strictly on opposite sides, so an end on the plane adds
        // no second corner and da - db can't be zero. With da = 3 and db = -1 the cut is 3/4 of
        // the way from a to b.
        if (sa * sb < 0) {
            const double da = Dot(a, plane.normal) - plane.dist;
            const double db = Dot(b, plane.normal) - plane.dist;
            scratch.push_back(a + (b - a) * (da / (da - db)));
        }
    }
    polygon.swap(scratch);
}

// Direction counts: planes with normals (0,0,1) and (0,0,-1) are different even at the same place.
bool SamePlane(const Plane& a, const Plane& b)
{
    return std::fabs(a.dist - b.dist) <= kPlaneEpsilon && std::fabs(a.normal.x - b.normal.x) < 1e-6 &&
           std::fabs(a.normal.y - b.normal.y) < 1e-6 && std::fabs(a.normal.z - b.normal.z) < 1e-6;
}

} // namespace

// The order of the points sets the direction: (64,0,16), (0,0,16), (0,64,16) give normal (0,0,1)
// and dist 16; with the first and last swapped, both change sign.
std::optional<Plane> PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 d1 = a - b;
    const Vec3 d2 = c - b;
    const Vec3 normal = Cross(d1, d2);
    const double length = Length(normal);
    // Sine of the angle between the two edges: near zero, the points lie
    // on one line and the plane could turn any way round it.
    const double scale = Length(d1) * Length(d2);
    // Written as !(x > 0) so that NaN is refused too. The 1e-9 is relative to the edge lengths, so
    // the test doesn't depend on the size of the face.
    if (!(length > 0) || !(scale > 0) || length < 1e-9 * scale || !std::isfinite(length))
        return std::nullopt;
    Plane plane;
    plane.normal = normal * (1.0 / length);
    plane.dist = Dot(a, plane.normal);
    return plane;
}

BrushShape BuildBrushShape(const MapBrush& brush)
{
    BrushShape shape;
    shape.planes.reserve(brush.planes.size());
    shape.faces.reserve(brush.planes.size());
    shape.corners.reserve(brush.planes.size() * 4);
    std::vector<bool> usable;
    for (std::size_t i = 0; i < brush.planes.size(); ++i) {
        const MapPlane& source = brush.planes[i];
        const std::optional<Plane> plane = PlaneFromPoints(source.points[0], source.points[1], source.points[2]);
        // A degenerate plane keeps its slot with a zero normal, so that indices into shape.planes
        // match those of the brush.
        shape.planes.push_back(plane.value_or(Plane{}));
        usable.push_back(plane.has_value());
        if (!plane)
            shape.degenerate.push_back(static_cast<int>(i));
    }
    // Keeps every plane's distance within a quarter of the half-size, below the half * 0.5 limit
    // used for open brushes: a dist of 1,000,000 makes half at least 4,000,000.
    double half = kHugeHalf;
    for (const Plane& plane : shape.planes)
        half = std::max(half, 4 * std::fabs(plane.dist));

    std::vector<Vec3> polygon;
    std::vector<Vec3> scratch;
    bool open = false;
    for (std::size_t i = 0; i < shape.planes.size(); ++i) {
        if (!usable[i])
            continue;
        bool duplicate = false;
        // Only earlier planes are compared, so the first of several equal ones gets the face.
        for (std::size_t j = 0; j < i && !duplicate; ++j)
            duplicate = usable[j] && SamePlane(shape.planes[i], shape.planes[j]);
        if (duplicate)
            continue;
        BaseSquare(shape.planes[i], half, polygon);
        for (std::size_t j = 0; j < shape.planes.size() && polygon.size() >= 3; ++j) {
            if (j != i && usable[j] && !SamePlane(shape.planes[i], shape.planes[j]))
                ClipBehind(polygon, shape.planes[j], scratch);
        }
        // Corners closer than the epsilon are one corner.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            if (kept == 0 || Length(polygon[k] - polygon[kept - 1]) > kPlaneEpsilon)
                polygon[kept++] = polygon[k];
        }
        polygon.resize(kept);
        // The ring closes, so the last corner may also coincide with the first.
        while (polygon.size() > 1 && Length(polygon.front() - polygon.back()) <= kPlaneEpsilon)
            polygon.pop_back();
        if (polygon.size() < 3)
            continue;
        BrushShape::Face face;
        face.plane = static_cast<int>(i);
        face.first = static_cast<std::uint32_t>(shape.corners.size());
        face.count = static_cast<std::uint32_t>(polygon.size());
        for (const Vec3& corner : polygon) {
            // A corner this far out is left over from the starting square: no plane cut it off, so
            // the brush is open there.
            if (!Finite(corner) || std::fabs(corner.x) >= half * 0.5 || std::fabs(corner.y) >= half * 0.5 ||
                std::fabs(corner.z) >= half * 0.5)
                open = true;
            shape.corners.push_back(corner);
        }
        shape.faces.push_back(face);
    }
    // Four faces are the fewest that can enclose a volume.
    shape.closed = !open && shape.faces.size() >= 4;
    if (!shape.closed) {
        // Faces that reach the edge of the world would be drawn as lines
        // across the whole map.
        shape.faces.clear();
        shape.corners.clear();
        return shape;
    }
    for (const Vec3& corner : shape.corners)
        shape.bounds.Add(corner);
    return shape;
}

bool Inside(const BrushShape& shape, const Vec3& point, double margin)
{
    if (!shape.closed)
        return false;
    for (const Plane& plane : shape.planes) {
        // The zero normal of a degenerate plane would fail this test for every point when the
        // margin is 0, so it is skipped.
        if (Length(plane.normal) > 0 && Dot(point, plane.normal) - plane.dist >= -margin)
            return false;
    }
    return true;
}

bool Overlaps(const BrushShape& shape, const Vec3& min, const Vec3& max, double margin)
{
    if (!shape.closed)
        return false;
    const Bounds3& b = shape.bounds;
    // The overlap must exceed the margin on each axis: a brush ending at x = 64 and a box starting
    // at x = 63 don't overlap with a margin of 1.
    if (b.max.x - min.x <= margin || max.x - b.min.x <= margin || b.max.y - min.y <= margin ||
        max.y - b.min.y <= margin || b.max.z - min.z <= margin || max.z - b.min.z <= margin)
        return false;
    // The bounds of a brush with slanted faces include empty corners; the planes rule out boxes
    // that lie only there.
    for (const Plane& plane : shape.planes) {
        if (!(Length(plane.normal) > 0))
            continue;
        // The box's corner deepest behind the plane.
        const Vec3 deepest{plane.normal.x > 0 ? min.x : max.x, plane.normal.y > 0 ? min.y : max.y,
                           plane.normal.z > 0 ? min.z : max.z};
        if (Dot(deepest, plane.normal) - plane.dist > -margin)
            return false;
    }
    return true;
}

} // namespace mapview
