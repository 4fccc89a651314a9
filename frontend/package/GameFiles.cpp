/*
 * Indexes the mod and base folders once, at construction, and answers lookups from that index.
 * Each folder gives one layer for its loose files, followed by one for each .pk3 that opens;
 * lookups walk the layers in order, so the position in layers_ is the precedence. Find hands out a
 * GameFile that says where the bytes are, and Read fetches them later, from disk or from the
 * archive its layer keeps open. Files added to the folders after construction are not seen.
 */
#include "GameFiles.h"

#include "TextUtil.h"

#include <zip.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace package {
namespace fs = std::filesystem;

namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits archives opened
    // for reading.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

// Both the index and the lookups go through this, so a name matches however it was spelled:
// "\Textures\Base\Wall.JPG" becomes "textures/base/wall.jpg".
std::string GamePathKey(std::string_view name)
{
    std::string key = text::LowerCase(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    while (!key.empty() && key.front() == '/')
        key.erase(key.begin());
    return key;
}

std::string GameFile::Where() const
{
    if (archive.empty())
        return loose.string();
    return archive.filename().string() + ":" + name;
}

// A folder's loose files, or one .pk3 file's contents, by key.
struct GameFiles::Layer {
    // Marks what BaseShips counts as the base game's own; it has no effect on the lookup order.
    bool base = false;
    fs::path folder;                       // loose files below it
    fs::path archivePath;                  // or this .pk3
    std::unique_ptr<zip_t, ZipCloser> archive;
    std::map<std::string, GameFile> files; // by GamePathKey
};

GameFiles::GameFiles(const fs::path& modFolder, const fs::path& baseFolder, const std::vector<fs::path>& skip)
{
    // A path that can't be compared, such as a skip file that doesn't exist yet, counts as not
    // skipped, because the error is swallowed and equivalent returns false.
    auto skipped = [&](const fs::path& path) {
        std::error_code ignored;
        return std::any_of(skip.begin(), skip.end(),
                           [&](const fs::path& other) { return fs::equivalent(path, other, ignored); });
    };
    // A map made in the base game's own folder: its .pk3 files are what the
    // game ships, the loose files beside them the mapper's.
    struct Folder {
        fs::path path;
        bool looseBase = false;
        bool packedBase = false;
    };
    std::vector<Folder> folders{{modFolder, false, false}};
    std::error_code ec;
    if (modFolder.empty())
        folders.clear();
    // Compares the folders on disk rather than as text, so two spellings of one folder are not
    // indexed twice. With an empty modFolder the comparison fails, and the base folder becomes the
    // sole entry.
    if (!baseFolder.empty() && !fs::equivalent(modFolder, baseFolder, ec))
        folders.push_back({baseFolder, true, true});
    else if (!baseFolder.empty())
        folders.front().packedBase = true;
    for (const Folder& where : folders) {
        const fs::path& folder = where.path;
        const bool base = where.looseBase;
        auto loose = std::make_unique<Layer>();
        loose->base = base;
        loose->folder = folder;
        std::vector<fs::path> archives;
        fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || skipped(it->path()))
                continue;
            // Purely textual, so a file reached through a linked folder keeps its name below
            // `folder` instead of the link's target.
            const fs::path relative = it->path().lexically_relative(folder);
            const std::string name = relative.generic_string();
            // An archive deeper in the tree is indexed as an ordinary loose file and not opened.
            if (it.depth() == 0 && text::EndsWithNoCase(name, ".pk3")) {
                archives.push_back(it->path());
                continue;
            }
            GameFile file;
            file.name = name;
            file.base = base;
            file.loose = it->path();
            // emplace keeps the first entry, so of two loose files that differ only in letter
            // case, the one met first wins.
            loose->files.emplace(GamePathKey(name), std::move(file));
        }
        layers_.push_back(std::move(loose));
        // The game reads the .pk3 files of a folder in the order of their
        // names, a later one's files over an earlier one's.
        std::sort(archives.begin(), archives.end(), [](const fs::path& a, const fs::path& b) {
            // Descending order puts pak1.pk3 ahead of pak0.pk3, and Find stops at the first layer
            // that has the name.
            return a.filename().string() > b.filename().string();
        });
        for (const fs::path& path : archives) {
            int code = 0;
            zip_t* opened = zip_open(path.c_str(), ZIP_RDONLY, &code);
            if (!opened) {
                zip_error_t error;
                zip_error_init_with_code(&error, code);
                // The message is copied into problems_ before zip_error_fini, which may free the
                // text it points to.
                problems_.push_back(path.string() + ": " + zip_error_strerror(&error));
                zip_error_fini(&error);
                continue;
            }
            auto layer = std::make_unique<Layer>();
            layer->base = where.packedBase;
            layer->archivePath = path;
            layer->archive.reset(opened);
            const zip_int64_t count = zip_get_num_entries(opened, 0);
            for (zip_int64_t i = 0; i < count; ++i) {
                const char* entryName = zip_get_name(opened, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
                // Names ending in '/' are folder entries and hold no bytes.
                if (!entryName || !*entryName || entryName[std::char_traits<char>::length(entryName) - 1] == '/')
                    continue;
                GameFile file;
                file.name = entryName;
                file.base = where.packedBase;
                file.archive = path;
                // Read opens the entry by this index, so it doesn't depend on how the name was
                // decoded.
                file.entry = static_cast<std::size_t>(i);
                layer->files.emplace(GamePathKey(entryName), std::move(file));
            }
            layers_.push_back(std::move(layer));
        }
    }
}

// Defined here because destroying layers_ needs the complete Layer type, which the header only
// declares.
GameFiles::~GameFiles() = default;

std::optional<GameFile> GameFiles::Find(std::string_view name) const
{
    const std::string key = GamePathKey(name);
    for (const auto& layer : layers_) {
        if (auto found = layer->files.find(key); found != layer->files.end())
            return found->second;
    }
    return std::nullopt;
}

std::optional<GameFile> GameFiles::FindFirst(const std::vector<std::string>& names) const
{
    for (const std::string& name : names) {
        if (std::optional<GameFile> found = Find(name))
            return found;
    }
    return std::nullopt;
}

// Asks the base layers directly instead of using Find, which would return the mod's copy when both
// have the name.
bool GameFiles::BaseShips(std::string_view name) const
{
    const std::string key = GamePathKey(name);
    return std::any_of(layers_.begin(), layers_.end(),
                       [&](const auto& layer) { return layer->base && layer->files.count(key) > 0; });
}

std::vector<std::string> GameFiles::List(std::string_view folder, std::string_view extension) const
{
    std::string prefix = GamePathKey(folder);
    // The closing '/' keeps "scripts" from matching "scripts2/x.shader". An empty folder stays
    // empty and lists from the whole index.
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    std::vector<std::string> names;
    for (const auto& layer : layers_) {
        // Keys are sorted, so those sharing the prefix lie together: the scan starts at the first
        // and stops at the first that differs.
        for (auto it = layer->files.lower_bound(prefix); it != layer->files.end(); ++it) {
            if (it->first.compare(0, prefix.size(), prefix) != 0)
                break;
            if (text::EndsWithNoCase(it->first, extension))
                names.push_back(it->first);
        }
    }
    std::sort(names.begin(), names.end());
    // The same name may occur in several layers; unique drops neighbours that are equal, so the
    // sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Use `bytes` only when this returns true: after a failed read it may already have been resized
// and partly filled.
bool GameFiles::Read(const GameFile& file, std::string& bytes, std::string& error, std::size_t maxBytes) const
{
    bytes.clear();
    if (file.archive.empty()) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file.loose, ec);
        if (ec) {
            error = file.loose.string() + ": " + ec.message();
            return false;
        }
        // Checked before the resize, so an oversized file costs no memory. The shift turns bytes
        // into megabytes: 512 << 20 is reported as 512.
        if (size > maxBytes) {
            error = file.loose.string() + ": larger than " + std::to_string(maxBytes >> 20) + " MB";
            return false;
        }
        std::FILE* in = std::fopen(file.loose.c_str(), "rb");
        if (!in) {
            error = file.loose.string() + ": " + std::generic_category().message(errno);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(size));
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        // Catches a file that shrank after its size was taken.
        if (failed || got != bytes.size()) {
            error = file.loose.string() + ": the file could not be read whole";
            return false;
        }
        return true;
    }
    for (const auto& layer : layers_) {
        // The archive is matched by its path, so a GameFile needs a GameFiles that opened that
        // same archive.
        if (layer->archivePath != file.archive || !layer->archive)
            continue;
        zip_t* archive = layer->archive.get();
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An archive may not record an entry's size; without it the buffer can't be sized, so the
        // entry is refused.
        if (zip_stat_index(archive, file.entry, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            error = file.Where() + ": " + zip_strerror(archive);
            return false;
        }
        if (stat.size > maxBytes) {
            error = file.Where() + ": larger than " + std::to_string(maxBytes >> 20) + " MB";
            return false;
        }
        zip_file_t* entry = zip_fopen_index(archive, file.entry, 0);
        if (!entry) {
            error = file.Where() + ": " + zip_strerror(archive);
            return false;
        }
        bytes.resize(static_cast<std::size_t>(stat.size));
        const zip_int64_t got = zip_fread(entry, bytes.data(), bytes.size());
        const bool ok = got == static_cast<zip_int64_t>(bytes.size());
        if (!ok)
            error = file.Where() + ": " + zip_file_strerror(entry);
        // The error text is taken from the entry above, so the entry is closed after that.
        zip_fclose(entry);
        return ok;
    }
    error = file.Where() + ": the archive is not open";
    return false;
}

} // namespace package
