/*
 * Turns command-line arguments into one list of maps without repeats. A folder is walked
 * recursively and its maps sorted by key, while any other argument becomes an entry as it stands.
 * Both kinds then pass through the same step, which recognises a file by its resolved path and
 * keeps one entry for it. Errors of the file system are taken as error codes: only a given folder
 * that can't be listed, or has no maps, ends the expansion.
 */
#include "MapArguments.h"

#include "TextUtil.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace cli {
namespace {

namespace fs = std::filesystem;

std::uintmax_t SizeOf(const fs::path& file)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

bool IsMapsFolder(const std::string& name)
{
    return text::LowerCase(name) == "maps";
}

// Entries in the order of their names, so two machines with the same
// folders meet a folder reached by two paths (a link) the same way.
void ListBelow(const fs::path& folder, const fs::path& below, int depth, bool mapsFolder, std::set<fs::path>& seen,
               std::vector<GivenMap>& maps)
{
    std::error_code ec;
    // The resolved path is what marks a folder as visited, so a link back to a folder above ends
    // here instead of going round until the depth limit.
    const fs::path real = fs::canonical(folder / below, ec);
    if (ec || !seen.insert(real).second)
        return;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder / below, fs::directory_options::skip_permission_denied, ec);
    // An error part way ends the loop, and the entries read until then are still used.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        // Tested before the name, and links are followed, so a folder called "old.map" is searched
        // and not taken for a map. Only the folder directly around a file counts: "maps/box.map"
        // is taken, "maps/old/box.map" is not.
        if (entry.is_directory(typeError)) {
            if (depth < kMostFolderDepth)
                ListBelow(folder, below / name, depth + 1, IsMapsFolder(name), seen, maps);
        } else if (mapsFolder && text::EndsWithNoCase(name, ".map") && entry.is_regular_file(typeError)) {
            GivenMap map;
            // Relative to the folder given, so the key stays the same wherever that folder lies on
            // a machine.
            map.key = (below / name).generic_string();
            map.file = (folder / below / name).string();
            map.size = SizeOf(entry.path());
            maps.push_back(std::move(map));
        }
    }
}

// The same file, whatever path names it.
std::string Identity(const std::string& file)
{
    std::error_code ec;
    // The weak form also accepts a path whose last parts don't exist, so a missing file named
    // twice is still seen as one.
    fs::path path = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (ec)
        path = fs::path(file).lexically_normal();
    return path.string();
}

} // namespace

MapFolderListing ListMapFolder(const std::string& folder)
{
    MapFolderListing listing;
    std::error_code ec;
    // Opened only to get the error: ListBelow passes over folders it can't list without a word,
    // which would make this one look empty.
    fs::directory_iterator probe(folder, ec);
    if (ec) {
        listing.error = "the folder " + folder + " can't be listed: " + ec.message();
        return listing;
    }
    // A folder named "maps" given itself counts as one, as it does when met
    // below: by its name as given ("maps/", "mymod/maps/.") or its real one
    // (".", given from within it).
    fs::path named = fs::absolute(folder, ec).lexically_normal();
    // A path ending in a slash has an empty last part after normalizing; its parent is the same
    // folder with the name readable.
    if (!named.has_filename())
        named = named.parent_path();
    const fs::path real = fs::canonical(folder, ec);
    const bool mapsFolder = IsMapsFolder(named.filename().string()) || (!ec && IsMapsFolder(real.filename().string()));
    std::set<fs::path> seen;
    ListBelow(folder, fs::path(), 0, mapsFolder, seen, listing.maps);
    // The walk compares paths part by part, which is not the order of the keys as text: it meets
    // "a/maps" before "a-b/maps", but "-" sorts before "/".
    std::sort(listing.maps.begin(), listing.maps.end(),
              [](const GivenMap& a, const GivenMap& b) { return a.key < b.key; });
    return listing;
}

MapArguments ExpandMapArguments(const std::vector<std::string>& args)
{
    MapArguments result;
    std::map<std::string, std::size_t> taken; // identity -> index in result.maps
    // The index stored is the place the map is about to get at the end of the list. A repeat keeps
    // that place and may only change how the map is named: "mod/maps/box.map" followed by the
    // folder "mod" leaves one entry, now with the smaller key "maps/box.map".
    auto take = [&](GivenMap map) {
        const std::string identity = Identity(map.file);
        const auto [at, added] = taken.emplace(identity, result.maps.size());
        if (added)
            result.maps.push_back(std::move(map));
        else if (GivenMap& first = result.maps[at->second];
                 map.key < first.key || (map.key == first.key && map.file < first.file))
            first = std::move(map);
    };
    for (const std::string& arg : args) {
        std::error_code ec;
        if (!fs::is_directory(arg, ec)) {
            GivenMap map;
            map.file = arg;
            map.key = fs::path(arg).lexically_normal().generic_string();
            map.size = SizeOf(arg);
            take(std::move(map));
            continue;
        }
        MapFolderListing listing = ListMapFolder(arg);
        if (!listing.error.empty()) {
            // Maps of earlier arguments are still in the result at this point, so a caller has to
            // look at the error before using the list.
            result.error = listing.error;
            return result;
        }
        if (listing.maps.empty()) {
            result.error = "there is no map in the folder " + arg +
                           " (a map is a .map file in a folder named maps, at any depth below it)";
            return result;
        }
        for (GivenMap& map : listing.maps)
            take(std::move(map));
    }
    return result;
}

} // namespace cli
