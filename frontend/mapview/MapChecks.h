#pragma once

#include "LoadedMap.h"
#include "Problem.h"

#include <string>
#include <vector>

namespace mapview {

// The stage name of the checks' problems.
inline constexpr const char* kCheckStage = "Check";

// What is plainly wrong with a map before it is compiled, sorted by line.
//
// Errors (the compile is pointless or will fail): a file that can't be read
// (its line; nothing else is checked then), no worldspawn entity, an entity
// without a classname, a brush with fewer than four planes, a plane given by
// three points on one line, and a point entity outside the bounds of the
// world's brushes (the map leaks there; the compiler passes over an entity
// at the origin, and so do the checks). Warnings: no player start, and a
// player start whose player would stand in a solid brush of the world.
// The world's brushes are the worldspawn's and every func_group's (the
// editors' groups and layers), as the compiler merges them.
//
// Each finding names the map's file (its path as the map was loaded), the
// line (line 1 for findings about the whole file) and its place where there
// is one: a brush, or an entity's origin.
std::vector<Problem> CheckMap(const LoadedMap& map);

// A finding as one line of text: "maps/box.map:12: error: text".
std::string FindingLine(const std::string& file, const Problem& finding);

} // namespace mapview
