#include "MapSearch.h"

#include "PatternMatch.h"
#include "TextUtil.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool IsDirectory(const std::string& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    // A link to a folder is searched like the folder itself.
    struct stat st {};
    return ::stat((folder + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DirectoryListing {
public:
    explicit DirectoryListing(const std::string& folder) : m_dir(::opendir(folder.c_str())) {}
    ~DirectoryListing()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    bool Open() const { return m_dir != nullptr; }
    const dirent* Next() { return ::readdir(m_dir); }

private:
    DIR* m_dir;
};

} // namespace

std::string WithTrailingSeparator(std::string folder, char separator)
{
    if (folder.empty() || folder.back() != separator)
        folder += separator;
    return folder;
}

void SearchMapFolders(std::string folder, const std::string& root, int depth, const MapSearchHooks& hooks)
{
    folder = WithTrailingSeparator(std::move(folder), '/');
    DirectoryListing listing(folder);
    if (!listing.Open())
        return;
    const bool listsMaps = depth == 2 && text::EndsWithNoCase(folder, "/maps/");
    const std::string relative = folder.size() >= root.size() ? folder.substr(root.size()) : std::string();
    // Read again only when the pattern has changed, not for every name.
    NamePattern pattern;
    while (!hooks.stopRequested()) {
        const dirent* entry = listing.Next();
        if (!entry)
            break;
        hooks.yield();
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (depth <= 2 && IsDirectory(folder, entry)) {
            SearchMapFolders(folder + name, root, depth + 1, hooks);
            continue;
        }
        if (!listsMaps)
            continue;
        if (const std::string& now = hooks.pattern(); now != pattern.Text())
            pattern = NamePattern(now);
        if (pattern.Matches(name))
            hooks.addEntry(relative + name);
    }
}

SelectionResult SelectEntry(const SelectionInput& input)
{
    SelectionResult r;
    r.open = true;
    if (input.entry.size() <= 3)
        return r; // Build and Play off, View .Bat stays on
    const bool ready = !input.q3map2.empty() && !input.gameDir.empty();
    r.build = r.open = r.play = ready;
    const bool isMap = text::EndsWithNoCase(input.entry, ".map");
    if (!(text::EndsWithNoCase(input.entry, ".bsp") || isMap))
        r.build = false;
    if (r.build)
        r.buildCaption = isMap ? "&Build" : "&BSPC";
    r.open = r.build;
    std::string p = GetFullPath(input.entry, input.gameDir, input.separator);
    if (text::EndsWithNoCase(p, ".map"))
        p = p.substr(0, p.size() - 4) + ".bsp";
    if (!(input.fileExists && input.fileExists(p) && text::EndsWithNoCase(p, ".bsp")))
        r.play = false;
    return r;
}
