/*
 * Finds the latest change time among a set of game folders by walking their asset trees. One
 * AssetScan serves the whole call: its Folder and Packages passes feed a single running maximum,
 * which is read once at the end. Its set of visited folders is shared too, so a tree reached again
 * through a link or a second game folder is not walked twice.
 */
#include "AssetTime.h"

#include "FolderListing.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace incremental {
namespace {

// Deeper folders are not looked into: no game's assets go this deep.
constexpr int kMostDepth = 64;

class AssetScan {
public:
    std::int64_t Newest() const { return m_newest; }

    // A folder and everything under it.
    void Folder(const std::filesystem::path& path)
    {
        const platform::EntryTimes info = platform::TimesOf(path);
        if (!info.Found() || info.kind != platform::FileKind::Directory || !Visit(info))
            return;
        Take(info);
        Walk(path, 0);
    }

    // The .pk3 files directly in a folder.
    void Packages(const std::filesystem::path& path)
    {
        platform::FolderListing listing(path);
        platform::FolderEntry entry;
        while (listing.Next(entry)) {
            const std::filesystem::path::string_type& name = entry.name.native();
            // The length test must come first: for a name under four characters, size() - 4 would
            // wrap around. It also guarantees the four characters IsPk3 indexes.
            if (name.size() < 4 || !IsPk3(name.substr(name.size() - 4)))
                continue;
            const platform::EntryTimes info = platform::TimesOf(path / entry.name);
            if (info.Found() && info.kind == platform::FileKind::Regular)
                Take(info);
        }
    }

private:
    static bool IsPk3(const std::filesystem::path::string_type& ending)
    {
        using Char = std::filesystem::path::value_type;
        constexpr const char* kPk3 = ".pk3";
        for (std::size_t i = 0; i < 4; ++i) {
            // Folds ASCII capitals only, so "PAK0.PK3" matches as well: 'P' - 'A' + 'a' gives 'p'.
            const Char c = ending[i] >= 'A' && ending[i] <= 'Z' ? static_cast<Char>(ending[i] - 'A' + 'a') : ending[i];
            if (c != static_cast<Char>(kPk3[i]))
                return false;
        }
        return true;
    }

    static std::int64_t ChangeTime(const platform::EntryTimes& info) { return std::max(info.modified, info.changed); }

    void Take(const platform::EntryTimes& info) { m_newest = std::max(m_newest, ChangeTime(info)); }

    // True the first time a folder is met.
    bool Visit(const platform::EntryTimes& info) { return m_visited.emplace(info.device, info.fileId).second; }

    void Walk(const std::filesystem::path& folder, int depth)
    {
        platform::FolderListing listing(folder);
        platform::FolderEntry entry;
        while (listing.Next(entry)) {
            const std::filesystem::path path = folder / entry.name;
            // An entry whose type the listing can't tell may be a link, so it is asked about as
            // one.
            const bool link = entry.type == platform::EntryType::Link || entry.type == platform::EntryType::Unknown;
            if (link) {
                // The link itself: pointed elsewhere is a change too.
                const platform::EntryTimes own = platform::LinkTimesOf(path);
                if (own.Found())
                    Take(own);
            }
            const platform::EntryTimes info = platform::TimesOf(path);
            // A link whose target is not found has already counted by its own time above.
            if (!info.Found())
                continue;
            Take(info);
            // Visit comes last because it marks the folder: one refused for its depth stays
            // unmarked and can still be walked through a shorter path. At depth 63 entries are
            // still timed, but their folders are not entered.
            if (info.kind != platform::FileKind::Directory || depth + 1 >= kMostDepth || !Visit(info))
                continue;
            Walk(path, depth + 1);
        }
    }

    // Starting at 0 gives the result for no assets.
    std::int64_t m_newest = 0;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_visited;
};

} // namespace

std::int64_t NewestAssetTime(const std::vector<std::filesystem::path>& gameFolders)
{
    AssetScan scan;
    for (const std::filesystem::path& folder : gameFolders) {
        for (const char* assets : {"scripts", "textures", "models"})
            scan.Folder(folder / assets);
        scan.Packages(folder);
    }
    return scan.Newest();
}

} // namespace incremental
