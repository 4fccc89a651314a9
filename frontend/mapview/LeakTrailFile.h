#pragma once

#include "LoadedMap.h"
#include "Problem.h"
#include "ProblemList.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mapview {

// The leak trail file the compiler writes beside a map: "maps/box.map"
// gives "maps/box.lin".
std::string LinPathFor(const std::string& mapPath);

// The entity a leak trail ends at: the compiler ends the trail at the
// origin of the entity that leaked. -1 when no point entity stands there.
int EntityAtTrailEnd(const LoadedMap& map, const std::vector<Vec3>& trail);

// The trail of the .lin file beside the map, when it exists, was written at
// `notBefore` or later (an older one belongs to an earlier compile) and
// reads as points; its entity is the one it ends at.
std::optional<LeakTrail> ReadLeakTrailBeside(const LoadedMap& map, std::filesystem::file_time_type notBefore);

// The problem that stands for a leak in the list: "MAP LEAKED", its place
// the trail.
Problem LeakProblem(const LeakTrail& leak, const std::string& stage);

// What the map view lists for a map shown on its own: the checks'
// findings, and the leak trail beside the map when the map hasn't changed
// since it was written.
ProblemList ProblemsOfMapFile(const LoadedMap& map);

} // namespace mapview
