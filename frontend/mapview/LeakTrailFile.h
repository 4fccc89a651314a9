#pragma once

#include "LoadedMap.h"
#include "Problem.h"
#include "ProblemList.h"

#include <cstdint>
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

// The leak trail file's state on disk at one moment. The compiler writes
// the file only when the map leaks, so one that was created or changed
// between two moments was written by what ran in between; its time alone
// can't tell, as the file system's clock is coarser than a quick stage.
struct LinFileState {
    bool exists = false;       // a regular file is there
    std::int64_t modified = 0; // nanoseconds since the epoch
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    bool operator==(const LinFileState&) const = default;
};

// The state of the file at `path` now.
LinFileState LinFileStateOf(const std::string& path);

// The file was created or changed from `before` to `after`: it is there
// and it is new, of another time or size, or another file renamed over
// it. A file that went, or never came, was not written.
bool LinWrittenBetween(const LinFileState& before, const LinFileState& after);

// The trail of the .lin file beside the map at `mapPath`, read whatever its
// time (the caller knows the file is this build's); its entity is the one
// it ends at when the map is given. Nothing when the file can't be read or
// holds no point.
std::optional<LeakTrail> ReadLeakTrailFor(const std::string& mapPath, const LoadedMap* map);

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
