/*
 * Turns a loaded map into a list of findings and leaves the map as it is. A read error ends the
 * checks at once; otherwise CheckMap goes through the entities as read, for missing classnames and
 * malformed brushes, and then through the point entities, set against the world's bounds and the
 * built brush shapes. SolidBrush links the two views of the map: it takes a built brush and looks
 * up its textures in the file's data by entity and brush number. The findings are gathered in the
 * order they are met and sorted by line at the end.
 */
#include "MapChecks.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace mapview {
namespace {

// The player's box in the game, and the lift the game gives a player
// that spawns.
constexpr Vec3 kPlayerMins{-15, -15, -24};
constexpr Vec3 kPlayerMaxs{15, 15, 32};
constexpr double kSpawnLift = 9;
// Overlaps smaller than this don't hold a player.
constexpr double kStuckMargin = 0.1;

std::string Coordinates(const Vec3& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g %g %g)", p.x, p.y, p.z);
    return text;
}

// An entity whose classname is empty still gets a readable subject: "Entity 5: an entity outside
// the world's brushes".
std::string EntityName(int entity, const std::string& className)
{
    return "Entity " + std::to_string(entity) + ": " + (className.empty() ? "an entity" : className);
}

// Faces with these textures let a player through, so a brush that has one
// is not counted as solid.
bool PassableTexture(std::string_view texture)
{
    static constexpr std::array<std::string_view, 14> kPassable = {
        "common/hint",        "common/hintskip", "common/skip",         "common/areaportal", "common/clusterportal",
        "common/trigger",     "common/nodrop",   "common/origin",       "common/donotenter", "common/botclip",
        "common/nodrawnonsolid", "common/fog",   "common/lightgrid",    "common/antiportal",
    };
    // Both spellings of a name must match the table, so "textures/common/skip" is compared as
    // "common/skip".
    if (texture.substr(0, 9) == "textures/")
        texture.remove_prefix(9);
    for (std::string_view name : kPassable) {
        if (texture == name)
            return true;
    }
    // These match anywhere in the name, folder or file, unlike the table above, which needs the
    // whole name.
    for (std::string_view liquid : {"liquids/", "water", "lava", "slime", "fog"}) {
        if (texture.find(liquid) != std::string_view::npos)
            return true;
    }
    return false;
}

bool SolidBrush(const LoadedMap& map, const LoadedBrush& brush)
{
    if (!brush.world || !brush.shape.closed)
        return false;
    const MapEntity& entity = map.file.entities[static_cast<std::size_t>(brush.entity)];
    // The number counts the entity's brushes and patches together, so it is no index into
    // `brushes`: after a patch numbered 0, brushes[0] has number 1. Hence the search.
    for (const MapBrush& source : entity.brushes) {
        if (source.number != brush.number)
            continue;
        for (const MapPlane& plane : source.planes) {
            if (PassableTexture(map.file.Texture(plane.texture)))
                return false;
        }
    }
    return true;
}

} // namespace

std::vector<Problem> CheckMap(const LoadedMap& map)
{
    std::vector<Problem> found;
    auto add = [&found, &map](Severity severity, int line, std::string text, Place place = {}) {
        Problem problem;
        problem.stage = kCheckStage;
        problem.file = map.path;
        problem.severity = severity;
        problem.line = std::max(line, 1);
        problem.text = std::move(text);
        problem.place = std::move(place);
        found.push_back(std::move(problem));
    };
    if (map.file.error) {
        add(Severity::Error, map.file.error->line, map.file.error->message);
        // What follows the error was not read, so going on could report a worldspawn or player
        // start as missing that the file does have.
        return found;
    }
    if (map.world < 0)
        add(Severity::Error, 1, "No worldspawn entity");

    for (const MapEntity& entity : map.file.entities) {
        // Null means the key is missing; a classname given with an empty value passes this test.
        if (!entity.Value("classname")) {
            Place place;
            place.kind = PlaceKind::Entity;
            place.entity = entity.number;
            if (std::optional<Vec3> origin = entity.Origin())
                place.points.push_back(*origin);
            add(Severity::Error, entity.line, "Entity " + std::to_string(entity.number) + ": no classname",
                std::move(place));
        }
        for (const MapBrush& brush : entity.brushes) {
            const std::string name = "Entity " + std::to_string(entity.number) + ", Brush " + std::to_string(brush.number);
            // Four planes are the fewest that can enclose a volume, as in a tetrahedron. The
            // planes of such a brush are still checked below, so one brush can give several
            // findings.
            if (brush.planes.size() < 4)
                add(Severity::Error, brush.line, name + ": fewer than four planes",
                    Place::OfBrush(entity.number, brush.number));
            for (const MapPlane& plane : brush.planes) {
                if (!PlaneFromPoints(plane.points[0], plane.points[1], plane.points[2]))
                    add(Severity::Error, plane.line, name + ": a plane given by three points on one line",
                        Place::OfBrush(entity.number, brush.number));
            }
        }
    }

    bool playerStart = false;
    for (const PointEntity& point : map.points) {
        // Noted before the test for a leak, so a start outside the world still counts as a player
        // start and the warning after the loop stays away.
        playerStart = playerStart || point.playerStart;
        if (OutsideWorld(map.worldBounds, point.origin)) {
            add(Severity::Error, point.line,
                EntityName(point.entity, point.className) + " outside the world's brushes; the map leaks there",
                Place::OfPoint(point.origin));
            continue;
        }
        if (!point.playerStart)
            continue;
        // A start at z 24 puts the player's box from 24 + 9 - 24 = 9 up to 24 + 9 + 32 = 65, clear
        // of a floor at 0.
        const Vec3 at = point.origin + Vec3{0, 0, kSpawnLift};
        for (const LoadedBrush& brush : map.brushes) {
            // The overlap is tested first, so that the search through planes and texture names
            // runs just for brushes the player touches.
            if (Overlaps(brush.shape, at + kPlayerMins, at + kPlayerMaxs, kStuckMargin) && SolidBrush(map, brush)) {
                add(Severity::Warning, point.line,
                    EntityName(point.entity, point.className) + " at " + Coordinates(point.origin) +
                        " stands in a solid brush (entity " + std::to_string(brush.entity) + ", brush " +
                        std::to_string(brush.number) + "); the player is stuck",
                    Place::OfPoint(point.origin));
                // One solid brush is enough: a start gets a single warning, naming the first such
                // brush in file order.
                break;
            }
        }
    }
    if (!playerStart)
        add(Severity::Warning, 1, "No player start (info_player_deathmatch or info_player_start)");

    std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return found;
}

std::string FindingLine(const std::string& file, const Problem& finding)
{
    return file + ":" + std::to_string(finding.line) + ": " +
           (finding.severity == Severity::Error ? "error: " : "warning: ") + finding.text;
}

} // namespace mapview
