// The view's math: projection on the three views, pan, zoom about a point,
// fit, the grid step, and the scene's culling and picking.

#include "LoadedMap.h"
#include "MapReader.h"
#include "MapScene.h"
#include "MapText.h"
#include "ViewTransform.h"

#include <gtest/gtest.h>

#include <string>

using namespace mapview;
using maptext::BoxBrush;

namespace {

void ExpectNear(Vec2 got, Vec2 expected)
{
    EXPECT_NEAR(got.x, expected.x, 1e-9);
    EXPECT_NEAR(got.y, expected.y, 1e-9);
}

// The brush a click picks (an index into the map's brushes); -1 for none or a patch.
int BrushAt(const MapScene& scene, Vec2 point, double tolerance)
{
    const MapScene::Item* item = scene.ItemAt(point, tolerance);
    return item && item->IsBrush() ? item->index : -1;
}

} // namespace

TEST(ViewMath, ProjectionOnEachView)
{
    const Vec3 p{1, 2, 3};
    ExpectNear(Project(ViewAxis::Top, p), {1, 2});
    ExpectNear(Project(ViewAxis::Front, p), {1, 3});
    ExpectNear(Project(ViewAxis::Side, p), {2, 3});
    for (ViewAxis axis : {ViewAxis::Top, ViewAxis::Front, ViewAxis::Side})
        EXPECT_EQ(ViewFromName(ViewName(axis)), axis);
    EXPECT_FALSE(ViewFromName("bottom"));
    Bounds3 box;
    box.Add({-1, -2, -3});
    box.Add({4, 5, 6});
    const Bounds2 side = Project(ViewAxis::Side, box);
    ExpectNear(side.min, {-2, -3});
    ExpectNear(side.max, {5, 6});
    EXPECT_TRUE(Project(ViewAxis::Top, Bounds3{}).Empty());
}

TEST(ViewMath, ScreenAndMapRoundTripWithYUp)
{
    ViewTransform view;
    view.SetViewport(200, 100);
    view.CenterOn({1000, 500});
    view.SetScale(0.5);
    ExpectNear(view.ToScreen({1000, 500}), {100, 50});
    // Map y grows upwards, screen y downwards.
    ExpectNear(view.ToScreen({1010, 520}), {105, 40});
    ExpectNear(view.ToMap(view.ToScreen({-37.5, 12.25})), {-37.5, 12.25});
    const Bounds2 visible = view.Visible();
    ExpectNear(visible.min, {800, 400});
    ExpectNear(visible.max, {1200, 600});
}

TEST(ViewMath, PanFollowsThePointerAndZoomKeepsThePointUnderIt)
{
    ViewTransform view;
    view.SetViewport(400, 300);
    view.SetScale(2);
    const Vec2 grabbed = view.ToMap({120, 80});
    view.Pan(30, -20);
    ExpectNear(view.ToScreen(grabbed), {150, 60});

    const Vec2 pointer{310, 45};
    const Vec2 under = view.ToMap(pointer);
    view.ZoomAt(pointer, 1.25);
    EXPECT_DOUBLE_EQ(view.Scale(), 2.5);
    ExpectNear(view.ToMap(pointer), under);
    view.ZoomAt(pointer, 1 / 1.25);
    EXPECT_DOUBLE_EQ(view.Scale(), 2);
    ExpectNear(view.ToMap(pointer), under);

    // Zoom stops at its limits, still about the pointer.
    view.ZoomAt(pointer, 1e9);
    EXPECT_EQ(view.Scale(), ViewTransform::kMaxScale);
    ExpectNear(view.ToMap(pointer), under);
    view.ZoomAt(pointer, 1e-12);
    EXPECT_EQ(view.Scale(), ViewTransform::kMinScale);
    ExpectNear(view.ToMap(pointer), under);
}

TEST(ViewMath, FitShowsTheWholeRectangle)
{
    ViewTransform view;
    view.SetViewport(800, 400);
    Bounds2 corridor;
    corridor.Add({-30016, -272});
    corridor.Add({30000, 272});
    view.Fit(corridor, 20);
    EXPECT_DOUBLE_EQ(view.Scale(), 760.0 / 60016);
    const Bounds2 visible = view.Visible();
    EXPECT_LE(visible.min.x, -30016);
    EXPECT_GE(visible.max.x, 30000);
    EXPECT_LE(visible.min.y, -272);
    ExpectNear(view.Center(), {-8, 0});

    // A single point shows the least extent around it; nothing at all, the origin.
    Bounds2 point;
    point.Add({64, 64});
    view.Fit(point, 0, 256);
    EXPECT_DOUBLE_EQ(view.Scale(), 400.0 / 256);
    ExpectNear(view.Center(), {64, 64});
    view.Fit(Bounds2{}, 0);
    EXPECT_EQ(view.Scale(), 1);
    ExpectNear(view.Center(), {0, 0});
}

TEST(ViewMath, GridStepIsAPowerOfTwoAtLeastSoManyPixelsApart)
{
    struct Case {
        double scale;
        double step;
    };
    const Case cases[] = {{64, 1}, {1, 8}, {0.5, 16}, {0.13, 64}, {0.125, 64}, {1.0 / 512, 4096}};
    ViewTransform view;
    for (const Case& c : cases) {
        view.SetScale(c.scale);
        EXPECT_EQ(view.GridStep(8), c.step) << c.scale;
    }
    view.SetScale(ViewTransform::kMinScale);
    EXPECT_EQ(view.GridStep(1e9), 65536);
}

TEST(ViewMath, SceneOutlinesCullingAndPicking)
{
    // A world of two brushes side by side, a big one over a small one in
    // the top view, a door, and a light.
    const std::string text = "{\n\"classname\" \"worldspawn\"\n" + BoxBrush({0, 0, 0}, {64, 64, 64}) +
                             BoxBrush({-512, -512, -16}, {512, 512, -8}) + BoxBrush({200, 0, 0}, {264, 64, 64}) +
                             "}\n{\n\"classname\" \"func_door\"\n" + BoxBrush({-200, 0, 0}, {-136, 8, 128}) +
                             "}\n{\n\"classname\" \"light\"\n\"origin\" \"300 300 32\"\n}\n";
    const auto map = BuildLoadedMap(ReadMapText(text), "m.map");
    const MapScene top(map, ViewAxis::Top);
    // A box seen from any side is a square: four edges each.
    ASSERT_EQ(top.Items().size(), 4u);
    for (const MapScene::Item& item : top.Items())
        EXPECT_EQ(item.count, 4u);
    EXPECT_EQ(top.Items().back().kind, MapScene::ItemKind::EntityBrush);
    EXPECT_EQ(top.Bounds().min.x, -512);
    EXPECT_EQ(top.Bounds().max.y, 512);

    std::vector<std::uint32_t> visible;
    Bounds2 corner;
    corner.Add({150, 10});
    corner.Add({300, 20});
    top.ItemsIn(corner, visible);
    EXPECT_EQ(visible, (std::vector<std::uint32_t>{1, 2}));

    // The smallest outline that holds the point.
    EXPECT_EQ(BrushAt(top, {32, 32}, 1), 0);
    EXPECT_EQ(BrushAt(top, {100, 100}, 1), 1);
    EXPECT_EQ(BrushAt(top, {-150, 4}, 1), 3);
    EXPECT_EQ(BrushAt(top, {600, 600}, 1), -1);
    EXPECT_EQ(BrushAt(top, {514, 0}, 4), 1); // near an edge
    EXPECT_EQ(top.PointEntityAt({303, 298}, 5), 0);
    EXPECT_EQ(top.PointEntityAt({310, 300}, 5), -1);

    // From the front the door stands 128 high.
    const MapScene front(map, ViewAxis::Front);
    EXPECT_EQ(front.Items().back().bounds.max.y, 128);
    EXPECT_EQ(BrushAt(front, {-150, 100}, 1), 3);
}

TEST(ViewMath, APatchReachingPastAnyMapIsLeftOutAndTheSceneStaysFinite)
{
    // One control point 1e125 units up: a float can't hold it, so the
    // outline would be infinite and "fit" would frame nothing.
    const std::string patch = "{\npatchDef2\n{\ncurve/arch\n( 3 3 0 0 0 )\n(\n"
                              "( ( 0 0 FAR 0 0 ) ( 0 32 96 0 0.5 ) ( 0 64 64 0 1 ) )\n"
                              "( ( 32 0 64 0.5 0 ) ( 32 32 96 0.5 0.5 ) ( 32 64 64 0.5 1 ) )\n"
                              "( ( 64 0 64 1 0 ) ( 64 32 96 1 0.5 ) ( 64 64 64 1 1 ) )\n)\n}\n}\n";
    for (const char* far : {"1e125", "64"}) {
        std::string text = "{\n\"classname\" \"worldspawn\"\n" + BoxBrush({0, 0, 0}, {64, 64, 64}) + patch + "}\n";
        text.replace(text.find("FAR"), 3, far);
        const auto map = BuildLoadedMap(ReadMapText(text), "m.map");
        ASSERT_EQ(map->patches.size(), 1u) << far;
        const MapScene front(map, ViewAxis::Front);
        EXPECT_EQ(front.Items().size(), std::string(far) == "64" ? 2u : 1u) << far;
        for (const MapScene::Segment& s : front.Segments())
            EXPECT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
        EXPECT_LE(front.Bounds().max.y, 96) << far;
    }
}
