/*
 * Gives each map a file name of its own in a folder and clears out the oldest such files.
 * PerMapFile normalises the map's path, so that different spellings share a name, then joins a
 * readable stem, a hash of the whole path and the extension. RemoveOldestPerMapFiles selects by
 * that extension.
 */
#include "PerMapFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace platform {

std::string NormalisedMapPath(const std::string& mapPath)
{
    std::error_code ec;
    // Works for a map that doesn't exist too. The fallback call resets `ec`, so the text returns
    // unchanged only when both fail.
    std::filesystem::path path = std::filesystem::weakly_canonical(mapPath, ec);
    if (ec)
        path = std::filesystem::absolute(mapPath, ec).lexically_normal();
    return ec ? mapPath : path.string();
}

std::filesystem::path PerMapFile(const std::filesystem::path& folder, const std::string& mapPath,
                                 const std::string& extension)
{
    const std::string path = NormalisedMapPath(mapPath);
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: the same name in every run
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::string name;
    for (char c : std::filesystem::path(path).stem().string().substr(0, 64)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        name += plain ? c : '_';
    }
    // Sixteen hex digits and the closing zero.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return folder / (name + "-" + digits + extension);
}

void RemoveOldestPerMapFiles(const std::filesystem::path& folder, const std::string& extension, std::size_t keep,
                             const std::filesystem::path& spare)
{
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != extension || !entry.is_regular_file(ec))
            continue;
        const std::filesystem::file_time_type time = entry.last_write_time(ec);
        if (!ec)
            files.emplace_back(time, entry.path());
    }
    if (files.size() <= keep)
        return;
    std::sort(files.begin(), files.end());
    // With five files and `keep` 3, indexes 0 and 1 go, the oldest two. A `spare` among them stays
    // without another going instead, leaving four.
    for (std::size_t i = 0; i + keep < files.size(); ++i) {
        if (files[i].second != spare)
            std::filesystem::remove(files[i].second, ec);
    }
}

} // namespace platform
