#pragma once

// Patches for the tests, as editors write them: a patchDef2 block in its
// own braces, `rows` rows (the file's groups) of `columns` control points,
// each with its texture coordinates.

#include "Vec3.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace patchtext {

inline std::string PatchDef2(int rows, int columns, const std::vector<mapview::Vec3>& points,
                             const char* texture = "common/pipe")
{
    std::string text = "{\npatchDef2\n{\n" + std::string(texture) + "\n( " + std::to_string(rows) + ' ' +
                       std::to_string(columns) + " 0 0 0 )\n(\n";
    char point[160];
    for (int r = 0; r < rows; ++r) {
        text += "( ";
        for (int c = 0; c < columns; ++c) {
            const mapview::Vec3& p = points[static_cast<std::size_t>(r * columns + c)];
            std::snprintf(point, sizeof point, "( %.17g %.17g %.17g %g %g ) ", p.x, p.y, p.z,
                          rows > 1 ? double(r) / (rows - 1) : 0.0, columns > 1 ? double(c) / (columns - 1) : 0.0);
            text += point;
        }
        text += ")\n";
    }
    return text + ")\n}\n}\n";
}

// Round a vertical axis: four quarter arcs of a circle, each from one
// point on it over the corner of its square to the next (9 points), the
// start again at the end.
inline std::vector<mapview::Vec3> Ring(double cx, double cy, double radius)
{
    const double corners[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<mapview::Vec3> ring;
    for (const auto& c : corners)
        ring.push_back({cx + c[0] * radius, cy + c[1] * radius, 0});
    return ring;
}

// The standard pipe standing on its end: 9 rows round its axis, each of 3
// points from the bottom up.
inline std::vector<mapview::Vec3> Pipe(mapview::Vec3 base, double radius, double height)
{
    std::vector<mapview::Vec3> points;
    for (const mapview::Vec3& p : Ring(base.x, base.y, radius)) {
        for (int k = 0; k < 3; ++k)
            points.push_back({p.x, p.y, base.z + height * k / 2});
    }
    return points;
}

// An arch over the x axis, seen from the front: 5 rows from (x - radius, z)
// over (x, z + radius) to (x + radius, z), each of 3 points along y.
inline std::vector<mapview::Vec3> Arch(mapview::Vec3 base, double radius, double depth)
{
    const double corners[5][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<mapview::Vec3> points;
    for (const auto& c : corners) {
        for (int k = 0; k < 3; ++k)
            points.push_back({base.x + c[0] * radius, base.y + depth * k / 2, base.z + c[1] * radius});
    }
    return points;
}

// A flat square on the plane z = `z`, `rows` by `columns` points evenly apart.
inline std::vector<mapview::Vec3> Flat(int rows, int columns, double size, double z)
{
    std::vector<mapview::Vec3> points;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            points.push_back({size * r / (rows - 1), size * c / (columns - 1), z});
    }
    return points;
}

} // namespace patchtext
