#pragma once

#include "BrushGeometry.h"
#include "MapData.h"
#include "Problem.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mapview {

struct LoadedBrush {
    int entity = 0;
    int number = 0;       // among its entity's brushes and patches
    int line = 0;
    bool world = false;   // of the world: the worldspawn's, or a func_group's (merged into it by the compiler)
    BrushShape shape;
};

struct LoadedPatch {
    int entity = 0;
    int number = 0;
    int line = 0;
    bool world = false;
    int index = 0;        // among its entity's patches in the map's file
    Bounds3 bounds;
};

// An entity without brushes or patches, placed by its origin.
struct PointEntity {
    int entity = 0;
    int line = 0;
    std::string className;
    Vec3 origin;
    double angle = 0;     // facing, in degrees round the z axis
    bool playerStart = false;
};

// A map read and made into geometry, ready to be checked and drawn. Never
// changed once built, so windows and the build's checks share one.
struct LoadedMap {
    std::string path;
    MapFile file;
    int world = -1;                    // the worldspawn entity, -1 when there is none
    std::vector<LoadedBrush> brushes;  // of every entity, in file order, numbered as the file has them
    std::vector<LoadedPatch> patches;
    std::vector<PointEntity> points;   // neither the worldspawn nor a func_group is one
    Bounds3 worldBounds;               // of the world's brushes (func_groups' included)
    Bounds3 bounds;                    // of everything there is to draw

    // The brush of those numbers; null when there is none.
    const LoadedBrush* FindBrush(int entity, int number) const;
    // The point entity of that number; null when it is not one.
    const PointEntity* FindPoint(int entity) const;
    // What a place covers: a brush's or an entity's bounds, the points' bounds.
    Bounds3 PlaceBounds(const Place& place) const;
    // The patch as the file gave it.
    const MapPatch& Source(const LoadedPatch& patch) const;
    // The entity's classname, or "" when there is no such entity.
    std::string ClassName(int entity) const;
};

// The class names of player starts.
bool IsPlayerStart(std::string_view className);

// The class of the editors' groups and layers, whose brushes and patches
// the compiler takes as the world's.
bool IsWorldGroup(std::string_view className);

// The entity's brushes and patches are the world's: it is the map's first
// worldspawn (number `world`, -1 while none has come) or a func_group.
bool IsOfTheWorld(const MapEntity& entity, std::string_view className, int world);

// Where a point entity stands: one of neither brushes nor patches that is
// not the world's, with an origin. None for every other entity.
std::optional<Vec3> PointEntityOrigin(const MapEntity& entity, bool ofTheWorld);

// A point entity at `origin` stands outside the bounds of the world's
// brushes: the compiler floods the map from there, so the map leaks there.
// The compiler passes over an entity at the origin itself, and so does this.
bool OutsideWorld(const Bounds3& worldBounds, const Vec3& origin);

// The point entities of a map as read that stand outside the world's
// brushes (see OutsideWorld), by number in file order: the checks' finding
// "outside the world's brushes; the map leaks there", without the geometry
// of anything but the world's brushes. With `worldBounds`, the box round
// the world's brushes goes there too.
std::vector<int> EntitiesOutsideWorld(const MapFile& file, Bounds3* worldBounds = nullptr);

// Builds the geometry of a map read from `path`.
std::shared_ptr<const LoadedMap> BuildLoadedMap(MapFile file, std::string path);

// Reads and builds a map file; a file that can't be read gives a map with
// its error and nothing in it.
std::shared_ptr<const LoadedMap> LoadMap(const std::string& path);

} // namespace mapview
