#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace incremental {

// The newest time any asset the compiler reads was changed, in nanoseconds
// since the epoch (0 when there is none): every file and folder under the
// "scripts", "textures" and "models" folders of each of `gameFolders`
// (the caller gives <GameDir>/<mod> and <GameDir>/<base game>), those
// folders themselves, and the .pk3 files in each. Folders that are missing
// are fine. A file's time is the later of its modification and its status
// change, so a texture unpacked or copied with an old modification time
// counts as new. Links are followed, each folder visited once. One pass of
// the folders, no file is opened.
std::int64_t NewestAssetTime(const std::vector<std::filesystem::path>& gameFolders);

} // namespace incremental
