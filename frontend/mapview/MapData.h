#pragma once

#include "Vec3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A Quake III .map file as read, without geometry: entities with their
// key/value pairs, brushes as their planes, patches as their control points.
// Line numbers count from 1.
namespace mapview {

struct KeyValue {
    std::string key;
    std::string value;
    int line = 0;
};

// One plane of a brush: three points on it, in the order the file gives
// them (clockwise seen from outside the brush), and its texture.
struct MapPlane {
    std::array<Vec3, 3> points{};
    int texture = -1; // index into MapFile::textures
    int line = 0;
};

// How a brush's faces are written. Classic and Valve 220 faces never mix in
// one map: the compiler takes the form of the map's first such face for all.
enum class BrushForm {
    Classic,    // ( x y z ) ( x y z ) ( x y z ) texture shift shift rotation scale scale [flags]
    Primitives, // brushDef { ( x y z ) ( x y z ) ( x y z ) ( ( matrix ) ( matrix ) ) texture [flags] }
    Valve220,   // three points, texture [ ux uy uz offx ] [ vx vy vz offy ] rotation scale scale [flags]
};

struct MapBrush {
    int number = 0; // among the entity's brushes and patches, from 0, as editors count them
    int line = 0;   // of its opening brace
    BrushForm form = BrushForm::Classic;
    std::vector<MapPlane> planes;
    // Of every token between the brush's braces (points, texture names,
    // alignment, texture matrices, flags), as written: it changes with
    // anything of the brush the compiler reads, but not with white space,
    // line ends or comments. Never 0.
    std::uint64_t fingerprint = 0;
};

// A patch's control points, `width` rows (as the file groups them) of
// `height` points each, row after row.
struct MapPatch {
    int number = 0;
    int line = 0;
    bool def3 = false; // patchDef3 rather than patchDef2
    int texture = -1;
    int width = 0;
    int height = 0;
    std::vector<Vec3> points;
    // Of every token between the patch's braces (its kind, texture, size,
    // control points and their texture coordinates), as MapBrush's.
    std::uint64_t fingerprint = 0;
};

struct MapEntity {
    int number = 0; // from 0, in file order
    int line = 0;   // of its opening brace
    std::vector<KeyValue> pairs;
    std::vector<MapBrush> brushes;
    std::vector<MapPatch> patches;

    // The value of a key; a key given twice counts with its last value, as
    // the compiler reads it. Null when the key is missing.
    const std::string* Value(std::string_view key) const;
    // The classname, empty when there is none.
    std::string ClassName() const;
    // The "origin" key as a point, when it holds three numbers.
    std::optional<Vec3> Origin() const;
};

// Where and why reading stopped.
struct MapReadError {
    int line = 1;
    std::string message; // "Expected '{', but got end of file"
};

struct MapFile {
    std::vector<MapEntity> entities; // what was read before an error, too
    std::vector<std::string> textures;
    std::optional<MapReadError> error;

    const std::string& Texture(int index) const;
};

} // namespace mapview
