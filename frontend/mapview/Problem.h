#pragma once

#include "Vec3.h"

#include <string>
#include <vector>

namespace mapview {

enum class Severity { Warning, Error };

// What part of the map a problem is about.
enum class PlaceKind {
    None,
    Brush,   // `entity` and `brush`: the brush's numbers as editors count them
    Entity,  // `entity`; `points` holds its origin when it has one
    Point,   // `points` holds the point
    Polygon, // `points` holds the corners
    Trail,   // `points` holds a leak trail, from the void to the entity that leaked
};

struct Place {
    PlaceKind kind = PlaceKind::None;
    int entity = -1;
    int brush = -1;
    std::vector<Vec3> points;

    static Place OfBrush(int entity, int brush)
    {
        Place place;
        place.kind = PlaceKind::Brush;
        place.entity = entity;
        place.brush = brush;
        return place;
    }
    static Place OfPoint(const Vec3& point)
    {
        Place place;
        place.kind = PlaceKind::Point;
        place.points.push_back(point);
        return place;
    }
};

// A warning or an error of a build: from the checks before compiling (with
// the line of the map file it is about) or from a compiler stage.
struct Problem {
    std::string stage;  // "Check", "BSP", "VIS", "LIGHT", ...
    Severity severity = Severity::Warning;
    std::string text;
    Place place;
    // Further places the problem is about, after `place`: every brush and
    // patch of a texture found nowhere, say. A list keeps them with the
    // problem; the list of a map's last build (see LastProblems.h) keeps
    // `place` alone.
    std::vector<Place> morePlaces;
    std::string file;   // a check's map file, as it was named; empty for the compiler's problems
    int line = 0;       // a check's line in that file, 0 for the compiler's problems
};

// A leak trail and where it came from.
struct LeakTrail {
    std::vector<Vec3> points; // from the void to the entity that leaked
    int entity = -1;          // the entity that leaked, when known
    std::string source;       // the .lin file's name; empty when the compiler's feedback gave it
};

} // namespace mapview
