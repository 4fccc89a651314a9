/*
 * Turns a loaded map into flat outlines for one view axis and answers which of them lies under a
 * point. The constructor does the projecting once: it appends brushes and patches to shared arrays
 * of segments and control points, and an item refers to its part of them by position. The lookup
 * tables from map index to item are filled only after that, since they store positions in the
 * finished item list. Later calls are const and read these arrays, so pointers to items and to
 * control points stay good while the scene lives.
 */
#include "MapScene.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace mapview {
namespace {

// Edges shorter than this on the view are seen end-on.
constexpr float kMinEdge = 1e-3f;
// The most points of a curved patch's surface a click looks at.
constexpr std::size_t kPickPoints = 1 << 16;

// Orders segments by their four coordinates, so that equal ones become neighbours, which
// std::unique in AddBrush relies on.
bool Before(const MapScene::Segment& a, const MapScene::Segment& b)
{
    return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
}

// Compares exactly, without a tolerance: two edges merge only when their ends round to the same
// floats. It must agree with Before, or duplicates could survive the sort.
bool Same(const MapScene::Segment& a, const MapScene::Segment& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Positive when o, a, b turn counter-clockwise, negative when clockwise, 0 when they lie on one
// line. For (0,0), (1,0), (0,1) it gives 1 * 1 - 0 * 0 = 1.
double Cross2(Vec2 o, Vec2 a, Vec2 b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points, counter-clockwise (monotone chain).
std::vector<Vec2> Hull(std::vector<Vec2> points)
{
    std::sort(points.begin(), points.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Fewer than three points come back as they are, only sorted; ItemAt takes a result this small
    // to have no inside.
    if (points.size() < 3)
        return points;
    std::vector<Vec2> hull(2 * points.size());
    std::size_t k = 0;
    for (const Vec2& p : points) {
        // Dropping the middle point on a cross product of 0 as well removes repeated points and
        // points along a straight side, so only true corners remain.
        while (k >= 2 && Cross2(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The way back starts at the last point but one, since the last is already on the hull.
    // `lower` keeps this pass from removing points of the first one.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross2(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The way back ends on the starting point again, so the last entry is a repeat. Points that
    // all lie on one line leave just two entries here.
    hull.resize(k - 1);
    return hull;
}

double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    // t is the place along the segment of the point's foot. For p (5,3) and a segment from (0,0)
    // to (4,0) it is 20 / 16 = 1.25, clamped to 1, so the distance is measured to the end (4,0). A
    // segment of no length gets t = 0 and counts as the point a, which also avoids dividing by
    // zero.
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

} // namespace

MapScene::MapScene(std::shared_ptr<const LoadedMap> map, ViewAxis axis)
    : m_map(std::move(map))
    , m_axis(axis)
{
    const LoadedMap& loaded = *m_map;
    m_items.reserve(loaded.brushes.size() + loaded.patches.size());
    m_segments.reserve(loaded.brushes.size() * 6);
    // Counts the control points of refused patches too, so this is an upper limit for m_controls.
    std::size_t controls = 0;
    for (const LoadedPatch& patch : loaded.patches)
        controls += loaded.Source(patch).points.size();
    m_controls.reserve(controls);
    // World first, other entities after: they draw over the world.
    for (bool world : {true, false}) {
        for (std::size_t i = 0; i < loaded.brushes.size(); ++i) {
            if (loaded.brushes[i].world == world)
                AddBrush(static_cast<int>(i));
        }
        for (std::size_t i = 0; i < loaded.patches.size(); ++i) {
            if (loaded.patches[i].world == world)
                AddPatch(static_cast<int>(i));
        }
    }
    // Point entities get no item, but they widen the bounds so that framing the map shows them.
    for (const PointEntity& point : loaded.points) {
        if (Drawn(point))
            m_bounds.Add(Project(m_axis, point.origin));
    }
    // Brushes and patches that gave nothing to draw keep -1, which the ItemOf functions turn into
    // null.
    m_brushItems.assign(loaded.brushes.size(), -1);
    m_patchItems.assign(loaded.patches.size(), -1);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const auto index = static_cast<std::size_t>(m_items[i].index);
        (m_items[i].IsBrush() ? m_brushItems[index] : m_patchItems[index]) = static_cast<std::int32_t>(i);
    }
    m_patchOrder.resize(loaded.patches.size());
    for (std::size_t i = 0; i < m_patchOrder.size(); ++i)
        m_patchOrder[i] = static_cast<std::int32_t>(i);
    // Sorted for the binary search in ItemOfNumber, which must compare by the same pair. Being
    // stable, the sort leaves patches with the same entity and number in map order, and the search
    // finds the first of them.
    std::stable_sort(m_patchOrder.begin(), m_patchOrder.end(), [&](std::int32_t a, std::int32_t b) {
        const LoadedPatch& pa = loaded.patches[static_cast<std::size_t>(a)];
        const LoadedPatch& pb = loaded.patches[static_cast<std::size_t>(b)];
        return std::tie(pa.entity, pa.number) < std::tie(pb.entity, pb.number);
    });
}

const MapScene::Item* MapScene::ItemOfBrush(int brush) const
{
    if (brush < 0 || static_cast<std::size_t>(brush) >= m_brushItems.size() || m_brushItems[static_cast<std::size_t>(brush)] < 0)
        return nullptr;
    return &m_items[static_cast<std::size_t>(m_brushItems[static_cast<std::size_t>(brush)])];
}

const MapScene::Item* MapScene::ItemOfPatch(int patch) const
{
    if (patch < 0 || static_cast<std::size_t>(patch) >= m_patchItems.size())
        return nullptr;
    const std::int32_t item = m_patchItems[static_cast<std::size_t>(patch)];
    return item < 0 ? nullptr : &m_items[static_cast<std::size_t>(item)];
}

const MapScene::Item* MapScene::ItemOfNumber(int entity, int number) const
{
    // A brush with this number settles the answer, even when it has nothing to draw and the result
    // is null; patches are looked at only when no brush is found. The subtraction turns the
    // pointer into an index, so FindBrush has to point into m_map->brushes.
    if (const LoadedBrush* brush = m_map->FindBrush(entity, number))
        return ItemOfBrush(static_cast<int>(brush - m_map->brushes.data()));
    const std::vector<LoadedPatch>& patches = m_map->patches;
    auto found = std::lower_bound(m_patchOrder.begin(), m_patchOrder.end(), std::pair(entity, number),
                                  [&](std::int32_t index, const std::pair<int, int>& key) {
                                      const LoadedPatch& patch = patches[static_cast<std::size_t>(index)];
                                      return std::pair(patch.entity, patch.number) < key;
                                  });
    // lower_bound gives the first patch not before the key, which may be a later one, hence the
    // comparison for equality below.
    if (found == m_patchOrder.end())
        return nullptr;
    const LoadedPatch& patch = patches[static_cast<std::size_t>(*found)];
    return patch.entity == entity && patch.number == number ? ItemOfPatch(*found) : nullptr;
}

PatchGrid MapScene::Surface(const Item& item) const
{
    if (!item.IsCurved())
        return {};
    const SurfacePoints& surface = m_surfaces[static_cast<std::size_t>(item.surface)];
    // The grid only points into m_controls and must not outlive the scene.
    return {m_controls.data() + surface.first, surface.rows, surface.columns};
}

// Adds to what `segments` already holds, so a caller can gather several items in one list. Points
// come in pairs, a segment's start and then its end.
void MapScene::AppendLines(const Item& item, double scale, const Bounds2& visible, std::vector<Vec2>& segments) const
{
    if (item.IsCurved()) {
        AppendPatchMesh(Surface(item), scale, visible, segments);
        return;
    }
    for (std::uint32_t k = item.first; k < item.first + item.count; ++k) {
        const Segment& s = m_segments[k];
        segments.push_back({s.x1, s.y1});
        segments.push_back({s.x2, s.y2});
    }
}

void MapScene::AppendOutline(const Item& item, double scale, const Bounds2& visible, std::vector<Vec2>& segments) const
{
    if (item.IsCurved())
        AppendPatchOutline(Surface(item), scale, visible, segments);
    else
        AppendLines(item, scale, visible, segments);
}

void MapScene::AddBrush(int index)
{
    const BrushShape& shape = m_map->brushes[static_cast<std::size_t>(index)].shape;
    if (shape.faces.empty())
        return;
    Item item;
    item.index = index;
    item.kind = m_map->brushes[static_cast<std::size_t>(index)].world ? ItemKind::WorldBrush : ItemKind::EntityBrush;
    item.first = static_cast<std::uint32_t>(m_segments.size());
    for (const BrushShape::Face& face : shape.faces) {
        for (std::uint32_t k = 0; k < face.count; ++k) {
            const Vec2 a = Project(m_axis, shape.corners[face.first + k]);
            // The modulo closes the outline: in a face of four corners, k = 3 joins corner 3 to
            // corner 0.
            const Vec2 b = Project(m_axis, shape.corners[face.first + (k + 1) % face.count]);
            Segment s{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                      static_cast<float>(b.y)};
            // Both differences must be tiny. Seen from the top, an edge from (0,0,0) to (0,0,64)
            // shrinks to a point and is dropped, while a long horizontal edge with equal y stays.
            if (std::fabs(s.x1 - s.x2) < kMinEdge && std::fabs(s.y1 - s.y2) < kMinEdge)
                continue;
            // Neighbouring faces may run along their shared edge in opposite directions. With the
            // smaller end first, (64,0)-(0,0) and (0,0)-(64,0) become the same segment and can be
            // merged.
            if (std::tie(s.x2, s.y2) < std::tie(s.x1, s.y1))
                s = {s.x2, s.y2, s.x1, s.y1};
            m_segments.push_back(s);
            item.bounds.Add(a);
            item.bounds.Add(b);
        }
    }
    // An edge shared by two faces, or two edges one behind the other, is drawn once.
    auto begin = m_segments.begin() + item.first;
    // Only this brush's own tail is sorted and thinned, so the ranges of earlier items stay valid,
    // and edges shared with another brush are kept by both.
    std::sort(begin, m_segments.end(), Before);
    m_segments.erase(std::unique(begin, m_segments.end(), Same), m_segments.end());
    item.count = static_cast<std::uint32_t>(m_segments.size() - item.first);
    // Nothing was added to m_segments in this case, so leaving without an item leaves no stray
    // segments behind.
    if (item.count == 0)
        return;
    m_bounds.Merge(item.bounds);
    m_items.push_back(item);
}

void MapScene::AddPatch(int index)
{
    const LoadedPatch& loaded = m_map->patches[static_cast<std::size_t>(index)];
    const MapPatch& patch = m_map->Source(loaded);
    // A control point far past any map can't be drawn (nor held as a float).
    if (!std::all_of(patch.points.begin(), patch.points.end(), WithinAnyMap))
        return;
    Item item;
    item.index = index;
    item.kind = loaded.world ? ItemKind::WorldPatch : ItemKind::EntityPatch;
    item.first = static_cast<std::uint32_t>(m_segments.size());
    // A curved patch keeps count 0 and no segments; its `surface` is what tells it apart. Both
    // positions, in m_surfaces and in m_controls, are taken before anything is appended.
    if (IsCurvedPatch(patch)) {
        // The surface lies within its control points' hull, so their
        // rectangle holds it.
        item.surface = static_cast<std::int32_t>(m_surfaces.size());
        m_surfaces.push_back({static_cast<std::uint32_t>(m_controls.size()), patch.width, patch.height});
        for (const Vec3& p : patch.points) {
            m_controls.push_back(Project(m_axis, p));
            item.bounds.Add(m_controls.back());
        }
        m_bounds.Merge(item.bounds);
        m_items.push_back(item);
        return;
    }
    // The compiler refuses this one: its control net shows what was written.
    auto point = [&](int row, int column) {
        // The points are stored as `width` rows of `height` points. In a patch of 2 by 4, row 1
        // and column 3 give 1 * 4 + 3 = 7, the last point.
        return Project(m_axis, patch.points[static_cast<std::size_t>(row * patch.height + column)]);
    };
    auto add = [&](Vec2 a, Vec2 b) {
        m_segments.push_back({static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                              static_cast<float>(b.y)});
        item.bounds.Add(a);
        item.bounds.Add(b);
    };
    // Joins a point to its next one in the row and in the column, so a net of 2 by 4 points has 6
    // + 4 = 10 segments.
    for (int row = 0; row < patch.width; ++row) {
        for (int column = 0; column < patch.height; ++column) {
            if (column + 1 < patch.height)
                add(point(row, column), point(row, column + 1));
            if (row + 1 < patch.width)
                add(point(row, column), point(row + 1, column));
        }
    }
    // A single point has no neighbour to join, so it gets a segment from itself to itself, which
    // gives the item a count of 1 and a rectangle.
    item.count = static_cast<std::uint32_t>(m_segments.size() - item.first);
    if (item.count == 0) {
        // A patch of one point.
        if (!patch.points.empty())
            add(point(0, 0), point(0, 0));
        item.count = static_cast<std::uint32_t>(m_segments.size() - item.first);
        if (item.count == 0)
            return;
    }
    m_bounds.Merge(item.bounds);
    m_items.push_back(item);
}

// Replaces what `out` held. The numbers are positions in Items(), and going through them in order
// keeps world items ahead of the others.
void MapScene::ItemsIn(const Bounds2& rect, std::vector<std::uint32_t>& out) const
{
    out.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].bounds.Meets(rect))
            out.push_back(static_cast<std::uint32_t>(i));
    }
}

// Collects two candidates in one pass: the smallest item whose hull holds the point, and the item
// with the nearest line. The first wins however close the second is.
const MapScene::Item* MapScene::ItemAt(Vec2 point, double tolerance) const
{
    const Item* best = nullptr;
    double bestArea = 0;
    // Starting at the tolerance makes it the limit: a line counts only when it is strictly closer
    // than this and than the lines before it.
    double nearest = tolerance;
    const Item* nearestItem = nullptr;
    std::vector<Vec2> corners;
    std::vector<Vec2> surface;
    for (const Item& item : m_items) {
        Bounds2 grown = item.bounds;
        grown.min = {grown.min.x - tolerance, grown.min.y - tolerance};
        grown.max = {grown.max.x + tolerance, grown.max.y + tolerance};
        if (!grown.Contains(point))
            continue;
        auto edge = [&](Vec2 a, Vec2 b) {
            const double distance = DistanceToSegment(point, a, b);
            if (distance < nearest) {
                nearest = distance;
                nearestItem = &item;
            }
        };
        corners.clear();
        if (item.IsCurved()) {
            // The surface on a grid fine enough for the pointer, its lines
            // the curves a click can hit.
            const PatchGrid grid = Surface(item);
            const GridSteps steps = SurfaceSteps(grid, tolerance / 8, kPickPoints);
            surface = TessellatePatch(grid, steps.rows, steps.columns);
            // Points in one row of the tessellated surface. Three control columns make one curved
            // piece and neighbouring pieces share a column, so 5 columns are 2 pieces, and with 4
            // steps each a row has 2 * 4 + 1 = 9 points.
            const std::size_t columns = static_cast<std::size_t>((grid.columns - 1) / 2 * steps.columns + 1);
            for (std::size_t k = 0; k < surface.size(); ++k) {
                // The last point of a row has no right neighbour: with 9 columns, k = 8 gives 8 +
                // 1 < 9, which is false. Without this test the end of one row would be joined to
                // the start of the next.
                if (k % columns + 1 < columns)
                    edge(surface[k], surface[k + 1]);
                if (k + columns < surface.size())
                    edge(surface[k], surface[k + columns]);
            }
            corners.swap(surface);
        } else {
            for (std::uint32_t k = item.first; k < item.first + item.count; ++k) {
                const Segment& s = m_segments[k];
                corners.push_back({s.x1, s.y1});
                corners.push_back({s.x2, s.y2});
                edge({s.x1, s.y1}, {s.x2, s.y2});
            }
        }
        const std::vector<Vec2> hull = Hull(std::move(corners));
        corners.clear();
        // An item seen as a line or a point has no inside, but its lines were already measured
        // above and can still be hit.
        if (hull.size() < 3)
            continue;
        bool inside = true;
        double area = 0;
        for (std::size_t k = 0; k < hull.size(); ++k) {
            const Vec2 a = hull[k];
            const Vec2 b = hull[(k + 1) % hull.size()];
            // The hull runs counter-clockwise, so a point inside is to the left of every side; 0
            // lets a point on the border count as inside.
            inside = inside && Cross2(a, b, point) >= 0;
            // Sums to twice the area, which is enough for comparing: a square of 64 gives 8192 and
            // one of 512 gives 524288, so the small one in front of the large is picked.
            area += a.x * b.y - b.x * a.y;
        }
        if (inside && (!best || area < bestArea)) {
            best = &item;
            bestArea = area;
        }
    }
    return best ? best : nearestItem;
}

int MapScene::PointEntityAt(Vec2 point, double tolerance) const
{
    const std::vector<int> near = PointEntitiesAt(point, tolerance);
    return near.empty() ? -1 : near.front();
}

std::vector<int> MapScene::PointEntitiesAt(Vec2 point, double tolerance) const
{
    std::vector<std::pair<double, int>> found;
    const std::vector<PointEntity>& points = m_map->points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!Drawn(points[i]))
            continue;
        const Vec2 p = Project(m_axis, points[i].origin);
        const double distance = std::hypot(p.x - point.x, p.y - point.y);
        if (distance <= tolerance)
            found.emplace_back(distance, static_cast<int>(i));
    }
    // Pairs sort by distance first and by index next, which puts entities at the same distance in
    // file order.
    std::sort(found.begin(), found.end());
    std::vector<int> near;
    for (const auto& [distance, index] : found)
        near.push_back(index);
    return near;
}

// Leaves out a whole patch when one control point lies past any map, by the same test as
// MapScene::AddPatch, so the box doesn't stretch to something that isn't drawn.
Bounds3 DrawnBounds(const LoadedMap& map)
{
    Bounds3 bounds;
    for (const LoadedBrush& brush : map.brushes)
        bounds.Merge(brush.shape.bounds);
    for (const LoadedPatch& patch : map.patches) {
        const std::vector<Vec3>& points = map.Source(patch).points;
        if (std::all_of(points.begin(), points.end(), WithinAnyMap))
            bounds.Merge(patch.bounds);
    }
    for (const PointEntity& point : map.points) {
        if (MapScene::Drawn(point))
            bounds.Add(point.origin);
    }
    return bounds;
}

} // namespace mapview
