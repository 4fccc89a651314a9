/*
 * Finds the leak trail beside a map and turns it into a trail and a problem for the list.
 * ProblemsOfMapFile passes the map's own write time as the limit, ReadLeakTrailBeside drops a
 * trail older than that, and ReadLeakTrailFor reads the points and looks up the entity they end
 * at.
 */
#include "LeakTrailFile.h"

#include "LinFile.h"
#include "MapChecks.h"

#include <cmath>

namespace mapview {

std::string LinPathFor(const std::string& mapPath)
{
    std::filesystem::path path(mapPath);
    path.replace_extension(".lin");
    return path.string();
}

int EntityAtTrailEnd(const LoadedMap& map, const std::vector<Vec3>& trail)
{
    if (trail.empty())
        return -1;
    // The compiler prints the points with six decimals.
    constexpr double kSame = 0.5;
    // A trail ending at 64 0 24.3 matches an origin of 64 0 24, being 0.3 away; when several
    // entities are that close, the first in the map wins.
    for (const PointEntity& point : map.points) {
        if (Length(point.origin - trail.back()) <= kSame)
            return point.entity;
    }
    return -1;
}

bool LinWrittenBetween(const LinFileState& before, const LinFileState& after)
{
    return after.exists && after != before;
}

std::optional<LeakTrail> ReadLeakTrailFor(const std::string& mapPath, const LoadedMap* map)
{
    const std::string path = LinPathFor(mapPath);
    LinFile lin = ReadLinFile(path);
    // The points decide, not `ok`: a file with a bad line still gives the trail up to it.
    if (lin.points.empty())
        return std::nullopt;
    LeakTrail leak;
    leak.points = std::move(lin.points);
    if (map)
        leak.entity = EntityAtTrailEnd(*map, leak.points);
    leak.source = std::filesystem::path(path).filename().string();
    return leak;
}

std::optional<LeakTrail> ReadLeakTrailBeside(const LoadedMap& map, std::filesystem::file_time_type notBefore)
{
    std::error_code ec;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(LinPathFor(map.path), ec);
    if (ec || written < notBefore)
        return std::nullopt;
    return ReadLeakTrailFor(map.path, &map);
}

Problem LeakProblem(const LeakTrail& leak, const std::string& stage)
{
    Problem problem;
    problem.stage = stage;
    problem.severity = Severity::Error;
    problem.text = "MAP LEAKED";
    if (!leak.source.empty())
        problem.text += " (trail from " + leak.source + ")";
    problem.place.kind = PlaceKind::Trail;
    problem.place.entity = leak.entity;
    problem.place.points = leak.points;
    return problem;
}

ProblemList ProblemsOfMapFile(const LoadedMap& map)
{
    ProblemList problems;
    problems.Add(CheckMap(map));
    std::error_code ec;
    const std::filesystem::file_time_type edited = std::filesystem::last_write_time(map.path, ec);
    // Without the map's own time there is nothing to tell an old trail by.
    if (!ec && !map.file.error) {
        if (std::optional<LeakTrail> leak = ReadLeakTrailBeside(map, edited)) {
            // The problem copies the points, so it must be made before SetLeak takes the trail by
            // move.
            problems.Add(LeakProblem(*leak, "BSP"));
            problems.SetLeak(std::move(*leak));
        }
    }
    return problems;
}

} // namespace mapview
