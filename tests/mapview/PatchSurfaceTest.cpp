// Curved patches: the surface the compiler makes of a patch's control
// points, its wireframe as the map view draws it at each zoom, and the
// scene's picking of it; point entities past any map left out of the scene.

#include "LoadedMap.h"
#include "MapReader.h"
#include "MapScene.h"
#include "MapText.h"
#include "PatchSurface.h"
#include "PatchText.h"
#include "ViewTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace mapview;
using maptext::BoxBrush;

namespace {

// The quadratic Bézier arcs of the standard pipe bulge past the circle
// through their ends by this much of the radius at their middle: the
// compiler's surface is not a true circle.
const double kBulge = 0.75 * std::numbers::sqrt2 - 1;

MapPatch ReadPatch(int rows, int columns, const std::vector<Vec3>& points)
{
    MapFile file =
        ReadMapText("{\n\"classname\" \"worldspawn\"\n" + patchtext::PatchDef2(rows, columns, points) + "}\n");
    EXPECT_FALSE(file.error) << (file.error ? file.error->message : "");
    if (file.entities.empty() || file.entities[0].patches.empty())
        return {};
    return file.entities[0].patches[0];
}

std::vector<Vec2> Projected(ViewAxis axis, const MapPatch& patch)
{
    std::vector<Vec2> points;
    for (const Vec3& p : patch.points)
        points.push_back(Project(axis, p));
    return points;
}

Bounds2 Everything()
{
    Bounds2 all;
    all.Add({-1e300, -1e300});
    all.Add({1e300, 1e300});
    return all;
}

// A curve known to go once round `centre` (its angle only grows along it),
// sampled densely, to measure how far drawn points stray from it.
class RoundCurve {
public:
    RoundCurve(Vec2 centre, const std::vector<Vec2>& controls)
        : m_centre(centre)
    {
        constexpr int kSamples = 4096;
        for (std::size_t k = 0; k + 2 < controls.size(); k += 2) {
            for (int i = 0; i <= kSamples; ++i) {
                const double u = double(i) / kSamples;
                const Vec2 a = controls[k], b = controls[k + 1], c = controls[k + 2];
                const double w0 = (1 - u) * (1 - u), w1 = 2 * u * (1 - u), w2 = u * u;
                m_points.push_back({w0 * a.x + w1 * b.x + w2 * c.x, w0 * a.y + w1 * b.y + w2 * c.y});
                m_angles.push_back(Angle(m_points.back()));
            }
        }
        // Unwrapped, so that the angles only grow or only fall.
        for (std::size_t i = 1; i < m_angles.size(); ++i) {
            while (m_angles[i] - m_angles[i - 1] > std::numbers::pi)
                m_angles[i] -= 2 * std::numbers::pi;
            while (m_angles[i] - m_angles[i - 1] < -std::numbers::pi)
                m_angles[i] += 2 * std::numbers::pi;
        }
        m_rising = m_angles.back() > m_angles.front();
    }

    double Distance(Vec2 p) const
    {
        double best = 1e300;
        for (double turn : {-2 * std::numbers::pi, 0.0, 2 * std::numbers::pi}) {
            const double angle = Angle(p) + turn;
            auto found = m_rising ? std::lower_bound(m_angles.begin(), m_angles.end(), angle)
                                  : std::lower_bound(m_angles.begin(), m_angles.end(), angle, std::greater<>());
            const auto at = static_cast<std::size_t>(found - m_angles.begin());
            for (std::size_t k = at > 2 ? at - 2 : 0; k + 1 < m_points.size() && k <= at + 1; ++k)
                best = std::min(best, ToSegment(p, m_points[k], m_points[k + 1]));
        }
        return best;
    }

private:
    double Angle(Vec2 p) const { return std::atan2(p.y - m_centre.y, p.x - m_centre.x); }

    static double ToSegment(Vec2 p, Vec2 a, Vec2 b)
    {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = dx * dx + dy * dy;
        const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }

    Vec2 m_centre;
    std::vector<Vec2> m_points;
    std::vector<double> m_angles;
    bool m_rising = true;
};

// The farthest any drawn segment (its ends and middle) strays from the curve.
double Stray(const std::vector<Vec2>& segments, const RoundCurve& curve)
{
    double worst = 0;
    for (std::size_t k = 0; k + 1 < segments.size(); k += 2) {
        const Vec2 a = segments[k], b = segments[k + 1];
        for (Vec2 p : {a, b, Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2}})
            worst = std::max(worst, curve.Distance(p));
    }
    return worst;
}

bool Has(const std::vector<Vec2>& points, Vec2 p)
{
    return std::any_of(points.begin(), points.end(), [&](Vec2 q) { return q.x == p.x && q.y == p.y; });
}

} // namespace

TEST(PatchSurface, ThePipesSurfaceRoundsItsControlSquareAndMeetsItsControlCorners)
{
    const double radius = 64;
    const MapPatch pipe = ReadPatch(9, 3, patchtext::Pipe({100, -50, 0}, radius, 128));
    ASSERT_TRUE(IsCurvedPatch(pipe));
    double previous = 1e300;
    for (int steps : {1, 2, 4, 8, 16, 32}) {
        const std::vector<Vec3> grid = TessellatePatch(pipe, steps);
        const int rows = 4 * steps + 1;
        const int columns = steps + 1;
        ASSERT_EQ(grid.size(), std::size_t(rows * columns)) << steps;
        auto at = [&](int r, int c) { return grid[static_cast<std::size_t>(r * columns + c)]; };
        double worst = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const Vec3 p = at(r, c);
                // On the ring between the circle and its quarters' bulge,
                // and straight up the pipe.
                const double distance = std::hypot(p.x - 100, p.y + 50);
                EXPECT_GE(distance, radius - 1e-9) << steps << ' ' << r;
                EXPECT_LE(distance, radius * (1 + kBulge) + 1e-9) << steps << ' ' << r;
                EXPECT_NEAR(p.z, 128.0 * c / steps, 1e-9);
                // How far the polyline to the next point strays from the
                // surface between them.
                if (r + 1 < rows) {
                    const Vec3 q = at(r + 1, c);
                    const int piece = std::min(r / steps, 3);
                    const double u = (r - piece * steps + 0.5) / steps;
                    const std::vector<Vec3> ring = patchtext::Ring(100, -50, radius);
                    const Vec3 a = ring[std::size_t(2 * piece)], b = ring[std::size_t(2 * piece + 1)],
                               e = ring[std::size_t(2 * piece + 2)];
                    const Vec3 exact = a * ((1 - u) * (1 - u)) + b * (2 * u * (1 - u)) + e * (u * u);
                    worst = std::max(worst, std::hypot((p.x + q.x) / 2 - exact.x, (p.y + q.y) / 2 - exact.y));
                }
            }
        }
        // A step of 1/n strays at most |P0 - 2 P1 + P2| / (4 n²), here r √2 / (4 n²).
        EXPECT_LE(worst, radius * std::numbers::sqrt2 / (4.0 * steps * steps) + 1e-9) << steps;
        EXPECT_LT(worst, previous / 3) << steps;
        previous = worst;

        // The ends and the pieces' corners are the control points themselves.
        for (int piece = 0; piece <= 4; ++piece) {
            for (int c : {0, 2}) {
                const Vec3 control = pipe.points[std::size_t(2 * piece * 3 + c)];
                const Vec3 p = at(piece * steps, c / 2 * steps);
                EXPECT_EQ(p.x, control.x) << steps << ' ' << piece;
                EXPECT_EQ(p.y, control.y) << steps << ' ' << piece;
                EXPECT_EQ(p.z, control.z) << steps << ' ' << piece;
            }
        }
        // The middle of a quarter bulges by kBulge.
        if (steps >= 2) {
            EXPECT_NEAR(std::hypot(at(steps / 2, 0).x - 100, at(steps / 2, 0).y + 50), radius * (1 + kBulge), 1e-9);
        }
    }
}

TEST(PatchSurface, WireframeStaysWithinAFractionOfAPixelOfTheCurveAtEveryZoom)
{
    // The pipe from above and the arch from the front: each a closed or
    // open round curve made of quarter arcs.
    struct Case {
        const char* name;
        int rows;
        int columns;
        std::vector<Vec3> points;
        ViewAxis axis;
        Vec2 centre;
        std::vector<Vec2> curve;
    };
    const double radius = 96;
    std::vector<Vec2> ring;
    for (const Vec3& p : patchtext::Ring(0, 0, radius))
        ring.push_back({p.x, p.y});
    std::vector<Vec2> arch;
    for (const Vec3& p : patchtext::Arch({0, 0, 0}, radius, 32)) {
        if (p.y == 0)
            arch.push_back({p.x, p.z});
    }
    const Case cases[] = {
        {"pipe from the top", 9, 3, patchtext::Pipe({0, 0, -64}, radius, 256), ViewAxis::Top, {0, 0}, ring},
        {"arch from the front", 5, 3, patchtext::Arch({0, 0, 0}, radius, 32), ViewAxis::Front, {0, 0}, arch},
    };
    for (const Case& c : cases) {
        const MapPatch patch = ReadPatch(c.rows, c.columns, c.points);
        const std::vector<Vec2> controls = Projected(c.axis, patch);
        const PatchGrid grid{controls.data(), patch.width, patch.height};
        const RoundCurve curve(c.centre, c.curve);
        std::size_t previousCount = 0;
        for (double scale : {ViewTransform::kMinScale, 0.05, 1.0, 8.0, ViewTransform::kMaxScale}) {
            std::vector<Vec2> segments;
            AppendPatchMesh(grid, scale, Everything(), segments);
            ASSERT_FALSE(segments.empty()) << c.name << ' ' << scale;
            // Every line drawn lies on the curve, within a fraction of a
            // pixel (a line strays at most kCurvePixels from its curve).
            EXPECT_LE(Stray(segments, curve) * scale, MeshDetail::kCurvePixels + 1e-3) << c.name << ' ' << scale;
            // The pieces' corners are drawn where the control points are.
            for (const Vec2& corner : {c.curve.front(), c.curve[2], c.curve.back()})
                EXPECT_TRUE(Has(segments, corner)) << c.name << ' ' << scale;
            // Finer with the zoom, yet few when zoomed out.
            EXPECT_GE(segments.size(), previousCount) << c.name << ' ' << scale;
            previousCount = segments.size();
            if (scale <= 0.05) {
                EXPECT_LE(segments.size() / 2, 40u) << c.name << ' ' << scale;
            }
        }
    }
}

TEST(PatchSurface, AFlatPatchStaysFlatAndAnEvenSizedOneIsNoSurface)
{
    // Flat: every point of the surface on its plane, and from above only
    // its pieces' straight sides at any zoom (the square's four sides for
    // a 3×3), as the compiler makes two triangles of each.
    for (int size : {3, 5}) {
        const MapPatch flat = ReadPatch(size, size, patchtext::Flat(size, size, 128, 40));
        for (int steps : {1, 3, 8}) {
            for (const Vec3& p : TessellatePatch(flat, steps))
                EXPECT_EQ(p.z, 40);
        }
        const std::vector<Vec2> controls = Projected(ViewAxis::Top, flat);
        for (double scale : {ViewTransform::kMinScale, 1.0, ViewTransform::kMaxScale}) {
            std::vector<Vec2> segments;
            AppendPatchMesh({controls.data(), size, size}, scale, Everything(), segments);
            for (std::size_t k = 0; k + 1 < segments.size(); k += 2) {
                const Vec2 a = segments[k], b = segments[k + 1];
                const bool across = a.y == b.y && std::fmod(a.y, 128.0 / (size - 1) * 2) == 0;
                const bool along = a.x == b.x && std::fmod(a.x, 128.0 / (size - 1) * 2) == 0;
                EXPECT_TRUE(across || along) << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y;
            }
            if (size == 3) {
                EXPECT_EQ(segments.size(), 8u) << scale;
            }
        }
    }

    // Sizes the compiler refuses: even, below 3, or short of points.
    struct Size {
        int rows;
        int columns;
        std::size_t points;
        bool curved;
    };
    const Size sizes[] = {{3, 3, 9, true}, {9, 3, 27, true}, {5, 5, 25, true},  {4, 3, 12, false},
                          {3, 4, 12, false}, {1, 3, 3, false}, {3, 1, 3, false}, {1, 1, 1, false},
                          {3, 3, 8, false},  {2, 2, 4, false}, {0, 0, 0, false}};
    for (const Size& s : sizes)
        EXPECT_EQ(IsCurvedPatch(s.rows, s.columns, s.points), s.curved)
            << s.rows << 'x' << s.columns << ' ' << s.points;
    EXPECT_TRUE(TessellatePatch(ReadPatch(4, 3, std::vector<Vec3>(12, Vec3{1, 2, 3})), 4).empty());
}

TEST(PatchSurface, ExtremePatchesGiveFiniteBoundedWireframes)
{
    constexpr double far = kBeyondAnyMap;
    struct Case {
        const char* name;
        std::vector<Vec2> points; // 3 rows of 3
    };
    const Case cases[] = {
        {"spanning every map",
         {{-far, -far}, {0, far}, {far, -far}, {-far, 0}, {0, 0}, {far, 0}, {-far, far}, {0, -far}, {far, far}}},
        {"one point", std::vector<Vec2>(9, Vec2{far, -far})},
        {"a spike", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {far, far}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"a hair's breadth",
         {{0, 0}, {1e-9, 0}, {2e-9, 0}, {0, 1e-9}, {1e-9, 3e-9}, {2e-9, 1e-9}, {0, 2e-9}, {1e-9, 2e-9}, {2e-9, 2e-9}}},
    };
    for (const Case& c : cases) {
        const PatchGrid grid{c.points.data(), 3, 3};
        Bounds2 bounds;
        for (const Vec2& p : c.points)
            bounds.Add(p);
        for (double scale : {ViewTransform::kMinScale, 1.0, ViewTransform::kMaxScale}) {
            // The whole patch, and a window's worth at each of its corners
            // and its middle, as the view shows them.
            std::vector<Bounds2> windows{Everything(), Bounds2{}};
            for (Vec2 at : {bounds.min, bounds.max, bounds.Center(), Vec2{bounds.min.x, bounds.max.y}}) {
                ViewTransform view;
                view.SetViewport(1600, 1000);
                view.SetScale(scale);
                view.CenterOn(at);
                windows.push_back(view.Visible());
            }
            for (std::size_t w = 0; w < windows.size(); ++w) {
                std::vector<Vec2> segments;
                AppendPatchMesh(grid, scale, windows[w], segments);
                AppendPatchOutline(grid, scale, windows[w], segments);
                EXPECT_EQ(segments.size() % 2, 0u);
                for (const Vec2& p : segments)
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name << ' ' << scale << ' ' << w;
                if (w == 1) {
                    EXPECT_TRUE(segments.empty()) << c.name; // nothing is visible
                }
                // Zoomed in, only the part in the window is tessellated.
                if (w >= 2) {
                    EXPECT_LE(segments.size() / 2, 100000u) << c.name << ' ' << scale << ' ' << w;
                }
            }
        }
    }
    EXPECT_EQ(CurveSteps(std::nan(""), 1), 1);
    EXPECT_EQ(CurveSteps(1, 0), 1);
    EXPECT_EQ(CurveSteps(std::numeric_limits<double>::infinity(), 1), 1 << MeshDetail::kMaxLevel);
    EXPECT_EQ(CurveSteps(4, 1), 1);
    EXPECT_EQ(CurveSteps(4.0001, 1), 2);
}

TEST(PatchSurface, ZoomedInOnAHugeArchOnlyItsVisiblePartIsTessellated)
{
    // An arch 8192 units wide: at the most zoom a window sees a few units
    // of it, and a handful of its lines.
    const MapPatch arch = ReadPatch(5, 3, patchtext::Arch({0, 0, 0}, 4096, 256));
    const std::vector<Vec2> controls = Projected(ViewAxis::Front, arch);
    const PatchGrid grid{controls.data(), 5, 3};
    ViewTransform view;
    view.SetViewport(1600, 1000);
    view.SetScale(ViewTransform::kMaxScale);
    view.CenterOn({0, 4096});
    std::vector<Vec2> segments;
    AppendPatchMesh(grid, view.Scale(), view.Visible(), segments);
    ASSERT_FALSE(segments.empty());
    EXPECT_LE(segments.size() / 2, 5000u);
    std::size_t near = 0;
    const Bounds2 visible = view.Visible();
    for (std::size_t k = 0; k + 1 < segments.size(); k += 2)
        near += visible.Meets([&] {
            Bounds2 b;
            b.Add(segments[k]);
            b.Add(segments[k + 1]);
            return b;
        }()) ? 1 : 0;
    EXPECT_GT(near, 0u);
}

TEST(PatchScene, APatchIsPickedInsideItsSurfaceAndFoundByItsNumber)
{
    // A floor, the pipe standing on it as the world's brush 1, and a
    // patch the compiler refuses (4×3) as brush 2, beside it.
    std::vector<Vec3> refused;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            refused.push_back({300.0 + 16 * r, 16.0 * c, 32.0 + r});
    }
    const std::string text = "{\n\"classname\" \"worldspawn\"\n" + BoxBrush({-512, -512, -16}, {512, 512, 0}) +
                             patchtext::PatchDef2(9, 3, patchtext::Pipe({0, 0, 0}, 64, 128)) +
                             patchtext::PatchDef2(4, 3, refused) + "}\n";
    const auto map = BuildLoadedMap(ReadMapText(text), "m.map");
    ASSERT_EQ(map->patches.size(), 2u);
    const MapScene top(map, ViewAxis::Top);
    const MapScene::Item* pipe = top.ItemOfNumber(0, 1);
    ASSERT_TRUE(pipe);
    EXPECT_TRUE(pipe->IsCurved());
    EXPECT_EQ(pipe->count, 0u);
    EXPECT_EQ(pipe, top.ItemOfPatch(0));
    const MapScene::Item* net = top.ItemOfNumber(0, 2);
    ASSERT_TRUE(net);
    EXPECT_FALSE(net->IsCurved());
    EXPECT_EQ(net->count, 4u * 2 + 3u * 3); // its control net
    EXPECT_EQ(top.ItemOfNumber(0, 0), top.ItemOfBrush(0));
    EXPECT_FALSE(top.ItemOfNumber(0, 3));
    EXPECT_FALSE(top.ItemOfNumber(1, 0));

    struct Click {
        Vec2 at;
        double tolerance;
        const MapScene::Item* picked;
    };
    const Click clicks[] = {
        {{0, 0}, 1, pipe},        // inside the pipe: it is smaller than the floor
        {{50, -20}, 1, pipe},
        {{62, 0}, 1, pipe},       // just inside its rim
        {{58, 58}, 1, top.ItemOfBrush(0)}, // in its control square's corner, off its surface
        {{310, 16}, 1, net},
        {{600, 0}, 1, nullptr},
    };
    for (const Click& c : clicks)
        EXPECT_EQ(top.ItemAt(c.at, c.tolerance), c.picked) << c.at.x << ' ' << c.at.y;
    // From the front the pipe is a rectangle 128 high; above it, near enough
    // to its top.
    const MapScene front(map, ViewAxis::Front);
    EXPECT_EQ(front.ItemAt({-60, 100}, 1), front.ItemOfNumber(0, 1));
    EXPECT_EQ(front.ItemAt({0, 131}, 4), front.ItemOfNumber(0, 1));
    EXPECT_EQ(front.ItemAt({0, 136}, 4), nullptr);
}

TEST(PatchScene, PointEntitiesPastAnyMapAreLeftOut)
{
    const std::string room = "{\n\"classname\" \"worldspawn\"\n" + BoxBrush({-256, -256, -16}, {256, 256, 0}) + "}\n" +
                             "{\n\"classname\" \"light\"\n\"origin\" \"0 0 128\"\n}\n";
    const auto plain = BuildLoadedMap(ReadMapText(room), "m.map");
    for (const char* origin : {"3000000 0 64", "0 -3000000 64", "0 0 3e6", "1e300 1e300 1e300"}) {
        const auto map = BuildLoadedMap(
            ReadMapText(room + "{\n\"classname\" \"light\"\n\"origin\" \"" + origin + "\"\n}\n"), "m.map");
        ASSERT_EQ(map->points.size(), 2u) << origin;
        for (ViewAxis axis : {ViewAxis::Top, ViewAxis::Front, ViewAxis::Side}) {
            const MapScene scene(map, axis);
            const MapScene without(plain, axis);
            EXPECT_EQ(scene.Bounds().min.x, without.Bounds().min.x) << origin;
            EXPECT_EQ(scene.Bounds().max.x, without.Bounds().max.x) << origin;
            EXPECT_EQ(scene.Bounds().min.y, without.Bounds().min.y) << origin;
            EXPECT_EQ(scene.Bounds().max.y, without.Bounds().max.y) << origin;
            const std::vector<int> atFar = scene.PointEntitiesAt(Project(axis, map->points[1].origin), 8);
            EXPECT_TRUE(std::find(atFar.begin(), atFar.end(), 1) == atFar.end()) << origin;
            EXPECT_EQ(scene.PointEntityAt(Project(axis, Vec3{0, 0, 128}), 8), 0) << origin;
        }
        const Bounds3 drawn = DrawnBounds(*map);
        EXPECT_EQ(drawn.max.z, 128) << origin;
        EXPECT_EQ(drawn.min.y, -256) << origin;
    }
}
