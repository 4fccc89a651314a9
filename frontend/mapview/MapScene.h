#pragma once

#include "LoadedMap.h"
#include "ViewProjection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mapview {

// A map's outlines as one view sees them, made once and drawn many times:
// every brush's edges projected on the view (edges seen end-on and edges
// that lie on one another are dropped), every patch's control net, and each
// one's rectangle for culling and picking.
class MapScene {
public:
    enum class ItemKind : std::uint8_t { WorldBrush, EntityBrush, WorldPatch, EntityPatch };

    struct Segment {
        float x1, y1, x2, y2;
    };

    struct Item {
        Bounds2 bounds;
        std::uint32_t first = 0; // into Segments()
        std::uint32_t count = 0;
        std::int32_t index = 0;  // into the map's brushes or patches
        ItemKind kind = ItemKind::WorldBrush;

        bool IsBrush() const { return kind == ItemKind::WorldBrush || kind == ItemKind::EntityBrush; }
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

    // The item of a brush (an index into the map's brushes); null when the
    // brush has nothing to draw.
    const Item* ItemOfBrush(int brush) const;

    // The items whose rectangles meet `rect`, in drawing order.
    void ItemsIn(const Bounds2& rect, std::vector<std::uint32_t>& out) const;

    // The brush (an index into the map's brushes) whose outline holds the
    // point, the smallest when several do; failing that the one with an edge
    // within `tolerance` units. -1 when none.
    int BrushAt(Vec2 point, double tolerance) const;

    // The point entity (an index into the map's points) nearest the point
    // within `tolerance` units; -1 when none.
    int PointEntityAt(Vec2 point, double tolerance) const;
    // Every point entity within `tolerance` units, nearest first (in file
    // order when as near): entities one above the other share a point.
    std::vector<int> PointEntitiesAt(Vec2 point, double tolerance) const;

private:
    void AddBrush(int index);
    void AddPatch(int index);

    std::shared_ptr<const LoadedMap> m_map;
    ViewAxis m_axis;
    std::vector<Item> m_items;
    std::vector<Segment> m_segments;
    std::vector<std::int32_t> m_brushItems; // per brush of the map: its item, or -1
    Bounds2 m_bounds;
};

} // namespace mapview
