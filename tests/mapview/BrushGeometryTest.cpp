// Brush planes made into polygons, on small hand-made brushes: a cube, a
// wedge, a tetrahedron, and brushes with a degenerate, a repeated or an
// idle plane.

#include "BrushGeometry.h"
#include "MapReader.h"
#include "MapText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace mapview;
using maptext::BoxFaces;
using maptext::Face;

namespace {

MapBrush Brush(const std::string& faces)
{
    const MapFile map = ReadMapText("{\n{\n" + faces + "}\n}\n");
    EXPECT_FALSE(map.error) << map.error->message;
    return map.entities.at(0).brushes.at(0);
}

// Every corner of every face lies on its plane and on or behind the others.
void ExpectCornersFit(const BrushShape& shape)
{
    for (const BrushShape::Face& face : shape.faces) {
        for (std::uint32_t k = 0; k < face.count; ++k) {
            const Vec3 p = shape.corners[face.first + k];
            for (std::size_t i = 0; i < shape.planes.size(); ++i) {
                const Plane& plane = shape.planes[i];
                if (Length(plane.normal) == 0)
                    continue;
                const double d = Dot(p, plane.normal) - plane.dist;
                if (static_cast<int>(i) == face.plane)
                    EXPECT_NEAR(d, 0, 1e-6);
                else
                    EXPECT_LE(d, kPlaneEpsilon);
            }
        }
    }
}

std::vector<std::uint32_t> CornerCounts(const BrushShape& shape)
{
    std::vector<std::uint32_t> counts;
    for (const BrushShape::Face& face : shape.faces)
        counts.push_back(face.count);
    return counts;
}

} // namespace

TEST(BrushGeometry, PlaneFromThreePointsPointsOutOfTheBrush)
{
    // Clockwise seen from below: the floor's plane faces down.
    const std::optional<Plane> floor = PlaneFromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->normal.z, -1);
    EXPECT_EQ(floor->dist, 0);
    const std::optional<Plane> ceiling = PlaneFromPoints({0, 0, 64}, {0, 1, 64}, {1, 0, 64});
    ASSERT_TRUE(ceiling);
    EXPECT_EQ(ceiling->normal.z, 1);
    EXPECT_EQ(ceiling->dist, 64);
    // Three points on one line, or the same point twice: no plane.
    EXPECT_FALSE(PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
    EXPECT_FALSE(PlaneFromPoints({5, 5, 5}, {5, 5, 5}, {0, 1, 0}));
    EXPECT_FALSE(PlaneFromPoints({0, 0, 0}, {1e-13, 0, 0}, {2, 0, 1e-30}));
    EXPECT_TRUE(PlaneFromPoints({0, 0, 0}, {4096, 0, 0}, {0, 0.01, 0}));
}

TEST(BrushGeometry, Cube)
{
    const BrushShape shape = BuildBrushShape(Brush(BoxFaces({-64, -64, 0}, {64, 64, 128})));
    EXPECT_TRUE(shape.closed);
    EXPECT_TRUE(shape.degenerate.empty());
    EXPECT_EQ(CornerCounts(shape), (std::vector<std::uint32_t>{4, 4, 4, 4, 4, 4}));
    ExpectCornersFit(shape);
    EXPECT_EQ(shape.bounds.min.x, -64);
    EXPECT_EQ(shape.bounds.max.y, 64);
    EXPECT_EQ(shape.bounds.min.z, 0);
    EXPECT_EQ(shape.bounds.max.z, 128);
    EXPECT_TRUE(Inside(shape, {0, 0, 64}, 0));
    EXPECT_TRUE(Inside(shape, {63.5, 0, 64}, 0.1));
    EXPECT_FALSE(Inside(shape, {63.95, 0, 64}, 0.1));
    EXPECT_FALSE(Inside(shape, {64, 64, 128}, 0));
    EXPECT_FALSE(Inside(shape, {0, 0, 200}, 0));
}

TEST(BrushGeometry, Wedge)
{
    // A box of 64 with its top and its +x side cut away by a slope x + z = 64.
    const std::string faces = Face({0, 0, 0}, {0, 1, 0}, {0, 0, 1}) + Face({0, 0, 0}, {0, 0, 1}, {1, 0, 0}) +
                              Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}) + Face({64, 64, 64}, {65, 64, 64}, {64, 64, 65}) +
                              Face({0, 64, 64}, {64, 0, 0}, {0, 0, 64});
    const BrushShape shape = BuildBrushShape(Brush(faces));
    EXPECT_TRUE(shape.closed);
    // The two sides are triangles, the rest rectangles.
    EXPECT_EQ(CornerCounts(shape), (std::vector<std::uint32_t>{4, 3, 4, 3, 4}));
    ExpectCornersFit(shape);
    EXPECT_EQ(shape.bounds.max.x, 64);
    EXPECT_EQ(shape.bounds.max.z, 64);
    EXPECT_NEAR(shape.planes[4].normal.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(shape.planes[4].normal.z, std::sqrt(0.5), 1e-12);
    EXPECT_TRUE(Inside(shape, {10, 32, 10}, 0.1));
    EXPECT_FALSE(Inside(shape, {40, 32, 40}, 0.1)); // above the slope
}

TEST(BrushGeometry, Tetrahedron)
{
    const Vec3 a{0, 0, 0}, b{128, 0, 0}, c{0, 128, 0}, d{0, 0, 128};
    // Each face's points clockwise seen from outside.
    const std::string faces = Face(a, b, c) + Face(a, d, b) + Face(a, c, d) + Face(b, d, c);
    const BrushShape shape = BuildBrushShape(Brush(faces));
    EXPECT_TRUE(shape.closed);
    EXPECT_EQ(CornerCounts(shape), (std::vector<std::uint32_t>{3, 3, 3, 3}));
    ExpectCornersFit(shape);
    EXPECT_TRUE(Inside(shape, {10, 10, 10}, 0.1));
}

TEST(BrushGeometry, DegenerateRepeatedAndIdlePlanes)
{
    const std::string cube = BoxFaces({0, 0, 0}, {64, 64, 64});
    const std::string line = Face({0, 0, 0}, {1, 1, 1}, {2, 2, 2});

    // A degenerate plane besides six good ones takes no part.
    BrushShape shape = BuildBrushShape(Brush(cube + line));
    EXPECT_EQ(shape.degenerate, std::vector<int>{6});
    EXPECT_TRUE(shape.closed);
    EXPECT_EQ(shape.faces.size(), 6u);
    ExpectCornersFit(shape);

    // In place of the top, it leaves the brush open: nothing to draw.
    std::string faces;
    int n = 0;
    for (std::size_t start = 0, end; (end = cube.find('\n', start)) != std::string::npos; start = end + 1, ++n)
        faces += n == 3 ? line : cube.substr(start, end - start + 1);
    shape = BuildBrushShape(Brush(faces));
    EXPECT_EQ(shape.degenerate, std::vector<int>{3});
    EXPECT_FALSE(shape.closed);
    EXPECT_TRUE(shape.faces.empty());
    EXPECT_TRUE(shape.bounds.Empty());
    EXPECT_FALSE(Inside(shape, {32, 32, 32}, 0));

    // A plane given twice makes one face.
    shape = BuildBrushShape(Brush(cube + Face({64, 64, 64}, {64, 65, 64}, {65, 64, 64})));
    EXPECT_TRUE(shape.closed);
    EXPECT_EQ(shape.faces.size(), 6u);

    // A plane outside the others bounds nothing.
    shape = BuildBrushShape(Brush(cube + Face({100, 0, 0}, {100, 0, 1}, {100, 1, 0})));
    EXPECT_TRUE(shape.closed);
    EXPECT_EQ(shape.faces.size(), 6u);

    // Too few planes to enclose anything.
    shape = BuildBrushShape(Brush(Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0})));
    EXPECT_FALSE(shape.closed);
    shape = BuildBrushShape(MapBrush{});
    EXPECT_FALSE(shape.closed);
    // Opposite planes that enclose no volume.
    shape = BuildBrushShape(Brush(Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}) + Face({0, 0, 10}, {0, 1, 10}, {1, 0, 10}) +
                                  Face({0, 0, 0}, {0, 1, 0}, {0, 0, 1}) + Face({64, 0, 0}, {64, 0, 1}, {64, 1, 0})));
    EXPECT_FALSE(shape.closed);
}

TEST(BrushGeometry, BoxOverlap)
{
    const BrushShape floor = BuildBrushShape(Brush(BoxFaces({-256, -256, -16}, {256, 256, 0})));
    struct Case {
        const char* name;
        Vec3 min, max;
        bool overlaps;
    };
    const Case cases[] = {
        {"standing on it", {-15, -15, 0}, {15, 15, 56}, false},
        {"sunk into it", {-15, -15, -8}, {15, 15, 48}, true},
        {"a hair in: touching", {-15, -15, -0.05}, {15, 15, 56}, false},
        {"beside it", {300, 0, -8}, {330, 30, 48}, false},
        {"over its edge", {240, 0, -8}, {270, 30, 48}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Overlaps(floor, c.min, c.max, 0.1), c.overlaps);
    }
}
