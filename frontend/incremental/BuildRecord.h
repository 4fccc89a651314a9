#pragma once

#include "MapContent.h"
#include "TextFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The record of a map's last successful build, kept between runs so the
// next build of the map can tell what changed (see BuildChoice.h). One
// small text file per map in the settings folder, never in the map's own
// folder.
namespace incremental {

// A file as a build left it, or as it is now.
struct FileState {
    bool exists = false;       // a regular file is there
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch

    bool operator==(const FileState&) const = default;
};

// The state of the file at `path` now (a link is followed).
FileState FileStateOf(const std::filesystem::path& path);

// The outputs a build of a map leaves beside it: the compiled map and the
// bot areas.
struct OutputStates {
    FileState bsp;
    FileState aas;

    bool operator==(const OutputStates&) const = default;
};

// The command line of each stage that runs ("BSP", "VIS", "LIGHT",
// "BSPC"), as the full build would run it, without what changes from one
// build to the next (a feedback port, a thread count).
using StageLines = std::map<std::string, std::string>;

struct BuildRecord {
    MapContent map;          // the map as the build compiled it
    StageLines stages;
    OutputStates outputs;    // as the build left them
    // When the build started, in nanoseconds since the epoch: a shader or
    // texture saved while it ran is then newer than the record.
    std::int64_t recordedAt = 0;

    bool operator==(const BuildRecord&) const = default;
};

// "Orvane.records" in the data folder (platform::DataFolder: on Linux the
// settings folder $XDG_CONFIG_HOME/Kestrova/, ~/.config/Kestrova/ when that
// is unset; on Windows %APPDATA%\Kestrova\).
std::filesystem::path RecordsFolder();

// The file of a map's record: its name cleaned and a hash of its full path
// (platform::PerMapFile), so maps of one name in two mods keep records of
// their own.
std::filesystem::path RecordFile(const std::filesystem::path& folder, const std::string& mapPath);

// The record as text: a version line, the map's path, the time, the
// outputs, a line per stage, a line per entity (fields joined by tabs,
// with '\\', tab, line feed and carriage return escaped; the fingerprint of
// its text last), the box round the world's brushes, and an end line
// with the number of entities and a fingerprint of all before it, so a
// torn or damaged file is known. Nothing of the map's values is kept but
// their fingerprints: about 30 bytes a key.
std::string RecordText(const std::string& mapPath, const BuildRecord& record);

// A record read back.
struct RecordRead {
    std::optional<BuildRecord> record; // none when there is none, or it can't be used
    std::string problem;               // why a file there can't be used; empty when it could, or there is none
};

// Reads the text of RecordText. A record of another map (the path in it
// differs) is none, without a problem; one of another version, a torn or
// a damaged one is none, with a problem ("line 4: ...").
RecordRead ParseRecord(std::string_view text, const std::string& mapPath);

// Writes the map's record into a new file and renames it over the old one,
// creating the folder; then removes the records of the maps built longest
// ago, beyond kMaxRecordMaps. A record whose text would pass
// kMaxRecordBytes is not kept: the old one is removed (the next build is
// full), and the result says why.
platform::WriteResult StoreRecord(const std::filesystem::path& folder, const std::string& mapPath,
                                  const BuildRecord& record);

// The map's record, as StoreRecord left it; the problem names the file.
RecordRead ReadRecord(const std::filesystem::path& folder, const std::string& mapPath);

// Removes the map's record, so its next build is full (after a short build
// that failed). Having none is fine.
platform::WriteResult ForgetRecord(const std::filesystem::path& folder, const std::string& mapPath);

inline constexpr std::size_t kMaxRecordBytes = std::size_t(8) << 20;
inline constexpr std::size_t kMaxRecordMaps = 200;

} // namespace incremental
