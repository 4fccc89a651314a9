#include "MapScene.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace mapview {
namespace {

// Edges shorter than this on the view are seen end-on.
constexpr float kMinEdge = 1e-3f;

bool Before(const MapScene::Segment& a, const MapScene::Segment& b)
{
    return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
}

bool Same(const MapScene::Segment& a, const MapScene::Segment& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

double Cross2(Vec2 o, Vec2 a, Vec2 b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points, counter-clockwise (monotone chain).
std::vector<Vec2> Hull(std::vector<Vec2> points)
{
    std::sort(points.begin(), points.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    std::vector<Vec2> hull(2 * points.size());
    std::size_t k = 0;
    for (const Vec2& p : points) {
        while (k >= 2 && Cross2(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross2(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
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
    for (const PointEntity& point : loaded.points)
        m_bounds.Add(Project(m_axis, point.origin));
    m_brushItems.assign(loaded.brushes.size(), -1);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].IsBrush())
            m_brushItems[static_cast<std::size_t>(m_items[i].index)] = static_cast<std::int32_t>(i);
    }
}

const MapScene::Item* MapScene::ItemOfBrush(int brush) const
{
    if (brush < 0 || static_cast<std::size_t>(brush) >= m_brushItems.size() || m_brushItems[static_cast<std::size_t>(brush)] < 0)
        return nullptr;
    return &m_items[static_cast<std::size_t>(m_brushItems[static_cast<std::size_t>(brush)])];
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
            const Vec2 b = Project(m_axis, shape.corners[face.first + (k + 1) % face.count]);
            Segment s{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                      static_cast<float>(b.y)};
            if (std::fabs(s.x1 - s.x2) < kMinEdge && std::fabs(s.y1 - s.y2) < kMinEdge)
                continue;
            if (std::tie(s.x2, s.y2) < std::tie(s.x1, s.y1))
                s = {s.x2, s.y2, s.x1, s.y1};
            m_segments.push_back(s);
            item.bounds.Add(a);
            item.bounds.Add(b);
        }
    }
    // An edge shared by two faces, or two edges one behind the other, is drawn once.
    auto begin = m_segments.begin() + item.first;
    std::sort(begin, m_segments.end(), Before);
    m_segments.erase(std::unique(begin, m_segments.end(), Same), m_segments.end());
    item.count = static_cast<std::uint32_t>(m_segments.size() - item.first);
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
    auto point = [&](int row, int column) {
        return Project(m_axis, patch.points[static_cast<std::size_t>(row * patch.height + column)]);
    };
    auto add = [&](Vec2 a, Vec2 b) {
        m_segments.push_back({static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                              static_cast<float>(b.y)});
        item.bounds.Add(a);
        item.bounds.Add(b);
    };
    for (int row = 0; row < patch.width; ++row) {
        for (int column = 0; column < patch.height; ++column) {
            if (column + 1 < patch.height)
                add(point(row, column), point(row, column + 1));
            if (row + 1 < patch.width)
                add(point(row, column), point(row + 1, column));
        }
    }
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

void MapScene::ItemsIn(const Bounds2& rect, std::vector<std::uint32_t>& out) const
{
    out.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].bounds.Meets(rect))
            out.push_back(static_cast<std::uint32_t>(i));
    }
}

int MapScene::BrushAt(Vec2 point, double tolerance) const
{
    int best = -1;
    double bestArea = 0;
    double nearest = tolerance;
    int nearestBrush = -1;
    std::vector<Vec2> corners;
    for (const Item& item : m_items) {
        if (!item.IsBrush())
            continue;
        Bounds2 grown = item.bounds;
        grown.min = {grown.min.x - tolerance, grown.min.y - tolerance};
        grown.max = {grown.max.x + tolerance, grown.max.y + tolerance};
        if (!grown.Contains(point))
            continue;
        corners.clear();
        for (std::uint32_t k = item.first; k < item.first + item.count; ++k) {
            const Segment& s = m_segments[k];
            corners.push_back({s.x1, s.y1});
            corners.push_back({s.x2, s.y2});
            const double distance = DistanceToSegment(point, {s.x1, s.y1}, {s.x2, s.y2});
            if (distance < nearest) {
                nearest = distance;
                nearestBrush = item.index;
            }
        }
        const std::vector<Vec2> hull = Hull(corners);
        if (hull.size() < 3)
            continue;
        bool inside = true;
        double area = 0;
        for (std::size_t k = 0; k < hull.size(); ++k) {
            const Vec2 a = hull[k];
            const Vec2 b = hull[(k + 1) % hull.size()];
            inside = inside && Cross2(a, b, point) >= 0;
            area += a.x * b.y - b.x * a.y;
        }
        if (inside && (best < 0 || area < bestArea)) {
            best = item.index;
            bestArea = area;
        }
    }
    return best >= 0 ? best : nearestBrush;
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
        const Vec2 p = Project(m_axis, points[i].origin);
        const double distance = std::hypot(p.x - point.x, p.y - point.y);
        if (distance <= tolerance)
            found.emplace_back(distance, static_cast<int>(i));
    }
    std::sort(found.begin(), found.end());
    std::vector<int> near;
    for (const auto& [distance, index] : found)
        near.push_back(index);
    return near;
}

} // namespace mapview
