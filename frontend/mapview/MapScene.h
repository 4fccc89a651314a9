#pragma once

#include "LoadedMap.h"
#include "PatchSurface.h"
#include "ViewProjection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mapview {

// A map's outlines as one view sees them, made once and drawn many times:
// every brush's edges projected on the view (edges seen end-on and edges
// that lie on one another are dropped), every curved patch's control points
// (its surface is tessellated for the zoom it is drawn at, see
// PatchSurface.h), the control net of a patch the compiler would refuse,
// and each one's rectangle for culling and picking. What lies past any map
// (a patch's control point, a point entity's origin) is left out.
class MapScene {
public:
    enum class ItemKind : std::uint8_t { WorldBrush, EntityBrush, WorldPatch, EntityPatch };

    struct Segment {
        float x1, y1, x2, y2;
    };

    struct Item {
        Bounds2 bounds;
        std::uint32_t first = 0;    // into Segments(); none for a curved patch
        std::uint32_t count = 0;
        std::int32_t index = 0;     // into the map's brushes or patches
        std::int32_t surface = -1;  // a curved patch's control points (see Surface())
        ItemKind kind = ItemKind::WorldBrush;

        bool IsBrush() const { return kind == ItemKind::WorldBrush || kind == ItemKind::EntityBrush; }
        bool IsCurved() const { return surface >= 0; }
    };

    MapScene(std::shared_ptr<const LoadedMap> map, ViewAxis axis);

    ViewAxis Axis() const { return m_axis; }
    const LoadedMap& Map() const { return *m_map; }
    const std::shared_ptr<const LoadedMap>& SharedMap() const { return m_map; }
    // World items first, then those of other entities, so these draw on top.
    const std::vector<Item>& Items() const { return m_items; }
    const std::vector<Segment>& Segments() const { return m_segments; }
    // Everything there is to draw, point entities included.
    Bounds2 Bounds() const { return m_bounds; }

    // The item of a brush (an index into the map's brushes), of a patch (an
    // index into the map's patches), or of either by the numbers editors
    // give them (patches count among an entity's brushes); null when there
    // is nothing to draw.
    const Item* ItemOfBrush(int brush) const;
    const Item* ItemOfPatch(int patch) const;
    const Item* ItemOfNumber(int entity, int number) const;

    // A curved patch's control points as the view sees them; no points for
    // any other item.
    PatchGrid Surface(const Item& item) const;
    // The lines an item is drawn with at `scale` pixels per unit, as
    // segments of two points each, skipping what lies outside `visible`:
    // a curved patch's wireframe, or everything else's segments.
    void AppendLines(const Item& item, double scale, const Bounds2& visible, std::vector<Vec2>& segments) const;
    // Its outline: a curved patch's four boundary curves, or the segments.
    void AppendOutline(const Item& item, double scale, const Bounds2& visible, std::vector<Vec2>& segments) const;

    // The items whose rectangles meet `rect`, in drawing order.
    void ItemsIn(const Bounds2& rect, std::vector<std::uint32_t>& out) const;

    // The brush or patch whose outline holds the point, the smallest when
    // several do (a curved patch's outline being that of its surface);
    // failing that the one with an edge or a curve of its surface within
    // `tolerance` units. Null when none.
    const Item* ItemAt(Vec2 point, double tolerance) const;

    // A point entity is drawn when its origin lies within any map.
    static bool Drawn(const PointEntity& point) { return WithinAnyMap(point.origin); }
    // The point entity (an index into the map's points) nearest the point
    // within `tolerance` units; -1 when none.
    int PointEntityAt(Vec2 point, double tolerance) const;
    // Every point entity within `tolerance` units, nearest first (in file
    // order when as near): entities one above the other share a point.
    std::vector<int> PointEntitiesAt(Vec2 point, double tolerance) const;

private:
    struct SurfacePoints {
        std::uint32_t first = 0; // into m_controls
        std::int32_t rows = 0;
        std::int32_t columns = 0;
    };

    void AddBrush(int index);
    void AddPatch(int index);

    std::shared_ptr<const LoadedMap> m_map;
    ViewAxis m_axis;
    std::vector<Item> m_items;
    std::vector<Segment> m_segments;
    std::vector<SurfacePoints> m_surfaces;
    std::vector<Vec2> m_controls;
    std::vector<std::int32_t> m_brushItems; // per brush of the map: its item, or -1
    std::vector<std::int32_t> m_patchItems; // per patch of the map: its item, or -1
    std::vector<std::int32_t> m_patchOrder; // the map's patches by entity and number
    Bounds2 m_bounds;
};

// What of the map there is to draw, in map units: its brushes, the patches
// and point entities within any map.
Bounds3 DrawnBounds(const LoadedMap& map);

} // namespace mapview
