#pragma once

#include "LoadedMap.h"
#include "ProblemList.h"
#include "TextFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The problems of each map's last build, kept between runs: the "Map"
// window opened later from the map list, after a restart too, lists them.
// One small text file per map, in a folder beside the stage timings
// history, never in the map's own folder.
namespace progress {

// When a build of a map ran, and which map file it compiled.
struct LastBuild {
    std::int64_t builtAt = 0;     // when the build ended, in seconds since the epoch
    // The map file as the build compiled it (see mapview::LinFileStateOf,
    // which tells any file's state).
    std::int64_t mapModified = 0; // nanoseconds since the epoch
    std::uint64_t mapSize = 0;
};

// What the last build of a map found.
struct LastProblems {
    mapview::ProblemList problems; // with the leak trail
    LastBuild build;
};

// "Orvane.problems" in the data folder (platform::DataFolder), beside the
// stage timings history.
std::filesystem::path LastProblemsFolder();

// The file of a map's list: its name, cleaned, and a hash of its full path,
// so maps of the same name in two mods keep lists of their own.
std::filesystem::path LastProblemsFile(const std::filesystem::path& folder, const std::string& mapPath);

// The list as text, at most kMaxLastProblemsBytes long: lines of fields
// joined by tabs (escaped as in the timings history), ending in "end".
// Every problem is counted; what doesn't fit is left out: the groups, each
// with its first problem, go in as long as they fit (those after are
// counted as not listed), then more of their problems, a second of each
// group before any third, up to kMaxStoredPerGroup.
std::string LastProblemsText(const std::string& mapPath, const mapview::ProblemList& problems, const LastBuild& build);

// A list read back.
struct LastProblemsRead {
    std::optional<LastProblems> last; // nothing when no build left one for the map, or it can't be read
    std::string problem;              // why it can't be read ("line 4: ..."); empty when it could, or there is none
};

// Reads the text of LastProblemsText. A list of another map (the path in
// it differs) is none.
LastProblemsRead ParseLastProblems(std::string_view text, const std::string& mapPath);

// Writes the map's list into a new file and renames it over the old one,
// creating the folder; then removes the oldest files beyond
// kMaxLastProblemsMaps.
platform::WriteResult StoreLastProblems(const std::filesystem::path& folder, const std::string& mapPath,
                                        const mapview::ProblemList& problems, const LastBuild& build);

// The map's list, as StoreLastProblems left it.
LastProblemsRead ReadLastProblems(const std::filesystem::path& folder, const std::string& mapPath);

// What the Map window lists for a map file shown on its own, and a line
// that says where the list comes from.
struct MapFileProblems {
    mapview::ProblemList problems;
    std::string note;
};

// With a list of the map's last build: the checks of the map as it is now
// (`assets` among them: what the map uses and can't be found, as its
// asset check tells now), then the compiler's problems and the leak trail
// of that build; the note tells the build's time and whether the map has
// changed since. Without one: mapview::ProblemsOfMapFile and `assets`, and
// a note only when the list can't be read.
MapFileProblems ProblemsForMapFile(const mapview::LoadedMap& map, const std::filesystem::path& folder,
                                   const std::vector<mapview::Problem>& assets = {});

inline constexpr std::size_t kMaxLastProblemsBytes = std::size_t(512) << 10;
inline constexpr std::size_t kMaxLastProblemsMaps = 200;
// Problems kept of each group, each with its place.
inline constexpr std::size_t kMaxStoredPerGroup = 100;
// Points kept of a trail or a polygon; a longer one keeps points spread
// along it, its ends included.
inline constexpr std::size_t kMaxStoredPoints = 4096;
// Bytes kept of a problem's text.
inline constexpr std::size_t kMaxStoredText = 1000;

} // namespace progress
