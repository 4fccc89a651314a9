/*
 * Turns a parsed map file into the LoadedMap that views and checks look things up in.
 * BuildLoadedMap walks the entities once, in file order, and sorts their contents into brushes,
 * patches and point entities while it grows the bounds of the whole map and of the world. The Find
 * methods search those lists by halving, so they depend on that order. EntitiesOutsideWorld works
 * from the parsed file alone, but shares the rules for what is world and what is a point entity.
 */
#include "LoadedMap.h"

#include "MapReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mapview {
namespace {

// The numbers at the start of a text, as far as they go.
std::vector<double> Numbers(std::string_view text)
{
    std::vector<double> numbers;
    for (;;) {
        // from_chars doesn't skip leading blanks, so they are taken off before each number.
        const std::size_t begin = text.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            return numbers;
        text.remove_prefix(begin);
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also reads "inf" and "nan", hence the second test. Whatever ends the list
        // keeps the numbers before it: "10 90 x" gives 10 and 90.
        if (error != std::errc() || !std::isfinite(value))
            return numbers;
        numbers.push_back(value);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
}

// The yaw of "angles" (pitch yaw roll) or "angle".
double Facing(const MapEntity& entity)
{
    if (const std::string* angles = entity.Value("angles")) {
        const std::vector<double> numbers = Numbers(*angles);
        // "0 90 0" gives 90. An "angles" with fewer than two numbers gives 0, and "angle" is not
        // looked at then.
        return numbers.size() > 1 ? numbers[1] : 0;
    }
    if (const std::string* angle = entity.Value("angle")) {
        const std::vector<double> numbers = Numbers(*angle);
        return numbers.empty() ? 0 : numbers[0];
    }
    return 0;
}

} // namespace

bool IsWorldGroup(std::string_view className)
{
    return className == "func_group";
}

bool IsOfTheWorld(const MapEntity& entity, std::string_view className, int world)
{
    // While no worldspawn has been met `world` is -1, which no entity has as its number, so only
    // the class name can decide.
    return entity.number == world || IsWorldGroup(className);
}

std::optional<Vec3> PointEntityOrigin(const MapEntity& entity, bool ofTheWorld)
{
    if (!entity.brushes.empty() || !entity.patches.empty() || ofTheWorld)
        return std::nullopt;
    return entity.Origin();
}

bool OutsideWorld(const Bounds3& worldBounds, const Vec3& origin)
{
    // An entity at exactly 0 0 0 never counts as outside: with a world from 64 to 512 on each
    // axis, 0 0 0 passes but 0 0 8 is reported.
    const bool atOrigin = origin.x == 0 && origin.y == 0 && origin.z == 0;
    return !atOrigin && !worldBounds.Contains(origin);
}

std::vector<int> EntitiesOutsideWorld(const MapFile& file, Bounds3* worldBoundsOut)
{
    int world = -1;
    Bounds3 worldBounds;
    // The origins wait here until the loop is done, since a func_group further down the file can
    // still widen the world's bounds.
    std::vector<std::pair<int, Vec3>> points;
    for (const MapEntity& entity : file.entities) {
        const std::string className = entity.ClassName();
        // The first worldspawn is the world; a later one is treated like any other entity.
        if (world < 0 && className == "worldspawn")
            world = entity.number;
        const bool ofTheWorld = IsOfTheWorld(entity, className, world);
        if (ofTheWorld) {
            for (const MapBrush& brush : entity.brushes)
                worldBounds.Merge(BuildBrushShape(brush).bounds);
        }
        if (const std::optional<Vec3> origin = PointEntityOrigin(entity, ofTheWorld))
            points.emplace_back(entity.number, *origin);
    }
    std::vector<int> outside;
    for (const auto& [entity, origin] : points) {
        if (OutsideWorld(worldBounds, origin))
            outside.push_back(entity);
    }
    if (worldBoundsOut)
        *worldBoundsOut = worldBounds;
    return outside;
}

bool IsPlayerStart(std::string_view className)
{
    return className == "info_player_deathmatch" || className == "info_player_start" ||
           className == "team_CTF_redplayer" || className == "team_CTF_blueplayer" ||
           className == "team_CTF_redspawn" || className == "team_CTF_bluespawn";
}

const LoadedBrush* LoadedMap::FindBrush(int entity, int number) const
{
    // Needs `brushes` in ascending order of entity, then number. BuildLoadedMap appends them in
    // file order and doesn't sort, so the reader's numbering has to ascend.
    auto found = std::lower_bound(brushes.begin(), brushes.end(), std::pair(entity, number),
                                  [](const LoadedBrush& b, const std::pair<int, int>& key) {
                                      return std::pair(b.entity, b.number) < key;
                                  });
    // lower_bound gives the first brush not below the key, which may be a different one when the
    // key is absent.
    if (found == brushes.end() || found->entity != entity || found->number != number)
        return nullptr;
    return &*found;
}

const PointEntity* LoadedMap::FindPoint(int entity) const
{
    auto found = std::lower_bound(points.begin(), points.end(), entity,
                                  [](const PointEntity& p, int key) { return p.entity < key; });
    return found != points.end() && found->entity == entity ? &*found : nullptr;
}

Bounds3 LoadedMap::PlaceBounds(const Place& place) const
{
    Bounds3 bounds;
    switch (place.kind) {
    case PlaceKind::None:
        break;
    case PlaceKind::Brush:
        // A place's brush number can also be that of a patch, so the patches are searched when no
        // brush has it.
        if (const LoadedBrush* brush = FindBrush(place.entity, place.brush)) {
            bounds = brush->shape.bounds;
        } else {
            for (const LoadedPatch& patch : patches) {
                if (patch.entity == place.entity && patch.number == place.brush)
                    bounds = patch.bounds;
            }
        }
        break;
    case PlaceKind::Entity:
        // An entity is either a point or has brushes, as PointEntityOrigin refuses one with
        // brushes, so at most one of these two steps adds anything.
        if (const PointEntity* point = FindPoint(place.entity))
            bounds.Add(point->origin);
        for (const LoadedBrush& brush : brushes) {
            if (brush.entity == place.entity)
                bounds.Merge(brush.shape.bounds);
        }
        break;
    case PlaceKind::Point:
    case PlaceKind::Polygon:
    case PlaceKind::Trail:
        break;
    }
    // For a point, polygon or trail these are the whole bounds; for a brush or entity they widen
    // what was found above.
    for (const Vec3& p : place.points)
        bounds.Add(p);
    return bounds;
}

const MapPatch& LoadedMap::Source(const LoadedPatch& patch) const
{
    // No range check: the patch must come from this same map, where its entity number and index
    // are positions in the file's lists.
    return file.entities[static_cast<std::size_t>(patch.entity)].patches[static_cast<std::size_t>(patch.index)];
}

std::string LoadedMap::ClassName(int entity) const
{
    // A place may carry -1 for "no entity", as a trail that ends at none does; it gets an empty
    // name.
    if (entity < 0 || static_cast<std::size_t>(entity) >= file.entities.size())
        return {};
    return file.entities[static_cast<std::size_t>(entity)].ClassName();
}

std::shared_ptr<const LoadedMap> BuildLoadedMap(MapFile file, std::string path)
{
    auto map = std::make_shared<LoadedMap>();
    map->path = std::move(path);
    // Moved in before the loop, so that everything below refers to the map's own copy of the
    // entities.
    map->file = std::move(file);
    for (const MapEntity& entity : map->file.entities) {
        const std::string className = entity.ClassName();
        if (map->world < 0 && className == "worldspawn")
            map->world = entity.number;
        // The compiler merges every func_group (the editors' groups and
        // layers) into the worldspawn before anything else.
        const bool world = IsOfTheWorld(entity, className, map->world);
        for (const MapBrush& source : entity.brushes) {
            LoadedBrush brush;
            brush.entity = entity.number;
            brush.number = source.number;
            brush.line = source.line;
            brush.world = world;
            brush.shape = BuildBrushShape(source);
            map->bounds.Merge(brush.shape.bounds);
            // Only brushes widen the world's bounds, as in EntitiesOutsideWorld; patches count in
            // `bounds` alone.
            if (world)
                map->worldBounds.Merge(brush.shape.bounds);
            map->brushes.push_back(std::move(brush));
        }
        for (const MapPatch& source : entity.patches) {
            LoadedPatch patch;
            patch.entity = entity.number;
            patch.number = source.number;
            patch.line = source.line;
            patch.world = world;
            // The position in the entity's patch list, which Source needs: the third patch has
            // index 2 whatever its number is.
            patch.index = static_cast<int>(&source - entity.patches.data());
            for (const Vec3& p : source.points)
                patch.bounds.Add(p);
            map->bounds.Merge(patch.bounds);
            map->patches.push_back(patch);
        }
        if (std::optional<Vec3> origin = PointEntityOrigin(entity, world)) {
            PointEntity point;
            point.entity = entity.number;
            point.line = entity.line;
            point.className = className;
            point.origin = *origin;
            point.angle = Facing(entity);
            point.playerStart = IsPlayerStart(className);
            map->bounds.Add(point.origin);
            map->points.push_back(std::move(point));
        }
    }
    return map;
}

std::shared_ptr<const LoadedMap> LoadMap(const std::string& path)
{
    // Never null: a file that can't be read still gives a map, with the reader's error kept in
    // `file`.
    return BuildLoadedMap(ReadMapFile(path), path);
}

} // namespace mapview
