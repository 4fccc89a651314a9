#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Folders of small state files, one per map (its last build's problems, the
// record of its last build), kept in the user's settings folder rather than
// beside the map.
namespace platform {

// The map's path as both the builds and the map list name it: absolute,
// with "." and ".." and links resolved as far as the path exists.
std::string NormalisedMapPath(const std::string& mapPath);

// The map's file in `folder`: its name, cleaned (letters, digits, '_', '-'
// and '.'; at most 64 of them), a hash of its normalised full path and
// `extension` (".problems"), so maps of the same name in two mods keep files
// of their own, and a map gets the same name in every run.
std::filesystem::path PerMapFile(const std::filesystem::path& folder, const std::string& mapPath,
                                 const std::string& extension);

// Removes the files of `extension` in `folder` written longest ago, beyond
// the newest `keep`; `spare` (the file just written) stays in any case.
void RemoveOldestPerMapFiles(const std::filesystem::path& folder, const std::string& extension, std::size_t keep,
                             const std::filesystem::path& spare);

} // namespace platform
