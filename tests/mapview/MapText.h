#pragma once

// Map texts for the tests: faces and axial box brushes as editors write them.

#include "Vec3.h"

#include <cstdio>
#include <string>

namespace maptext {

// One face of a classic brush through three points.
inline std::string Face(mapview::Vec3 a, mapview::Vec3 b, mapview::Vec3 c, const char* texture = "base/wall")
{
    char text[256];
    std::snprintf(text, sizeof text, "( %g %g %g ) ( %g %g %g ) ( %g %g %g ) %s 0 0 0 1 1 0 0 0\n", a.x, a.y, a.z, b.x,
                  b.y, b.z, c.x, c.y, c.z, texture);
    return text;
}

// The six faces of an axial box from `lo` to `hi`.
inline std::string BoxFaces(mapview::Vec3 lo, mapview::Vec3 hi, const char* texture = "base/wall")
{
    using mapview::Vec3;
    return Face(lo, lo + Vec3{0, 1, 0}, lo + Vec3{0, 0, 1}, texture) +
           Face(lo, lo + Vec3{0, 0, 1}, lo + Vec3{1, 0, 0}, texture) +
           Face(lo, lo + Vec3{1, 0, 0}, lo + Vec3{0, 1, 0}, texture) +
           Face(hi, hi + Vec3{0, 1, 0}, hi + Vec3{1, 0, 0}, texture) +
           Face(hi, hi + Vec3{1, 0, 0}, hi + Vec3{0, 0, 1}, texture) +
           Face(hi, hi + Vec3{0, 0, 1}, hi + Vec3{0, 1, 0}, texture);
}

inline std::string BoxBrush(mapview::Vec3 lo, mapview::Vec3 hi, const char* texture = "base/wall")
{
    return "{\n" + BoxFaces(lo, hi, texture) + "}\n";
}

} // namespace maptext
