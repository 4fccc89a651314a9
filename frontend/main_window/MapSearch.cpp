/*
 * Walks a game folder for map files, explains an empty result and works out which map buttons a
 * selected entry enables. SearchMapFolders calls itself for each sub-folder and hands matches to
 * the caller's hooks as paths relative to the game folder. EmptyMapListHint makes its own shorter
 * walk over the same two levels, sharing the folder test with the search. SelectEntry does not
 * walk anything: it decides from the entry's ending, the settings and a file check supplied by the
 * caller.
 */
#include "MapSearch.h"

#include "FolderListing.h"
#include "PatternMatch.h"
#include "TextUtil.h"

#include <optional>

namespace {

// The listing's own type settles most cases; only a link or an entry of unknown type costs a
// further lookup. One that can't be found counts as no folder.
bool IsDirectory(const std::string& folder, const platform::FolderEntry& entry)
{
    if (entry.type == platform::EntryType::Directory)
        return true;
    if (entry.type != platform::EntryType::Unknown && entry.type != platform::EntryType::Link)
        return false;
    // A link to a folder is searched like the folder itself.
    const platform::EntryTimes found = platform::TimesOf(platform::PathOfSystemText(folder) / entry.name);
    return found.Found() && found.kind == platform::FileKind::Directory;
}

bool IsSeparator(char c)
{
    return c == '/' || c == platform::kFolderSeparator;
}

// Whether the folder path (ending in a separator) names a folder "maps", in
// any letter case.
bool IsMapsFolder(const std::string& folder)
{
    // The name with both separators, "/maps/", is 6 characters long. In "/q3/baseq3/maps/" (16
    // characters) index 10 is a separator, so the folder passes; in "/q3/baseq3/oldmaps/" the
    // character there is 'd', so it fails.
    if (folder.size() < 6 || !IsSeparator(folder[folder.size() - 6]))
        return false;
    return text::EndsWithNoCase(folder.substr(0, folder.size() - 1), "maps");
}

} // namespace

std::string EmptyMapListHint(const std::string& gameDir)
{
    const std::string root = WithTrailingSeparator(gameDir, platform::kFolderSeparator);
    platform::FolderListing listing(platform::PathOfSystemText(root));
    if (!listing.Open())
        return "The game folder " + gameDir + " can't be read. Set the Game folder in Directory Options.";
    platform::FolderEntry mod;
    while (listing.Next(mod)) {
        const std::optional<std::string> name = platform::SystemTextOfPath(mod.name);
        if (!name || !IsDirectory(root, mod))
            continue;
        const std::string modFolder = root + *name + platform::kFolderSeparator;
        platform::FolderListing inMod(platform::PathOfSystemText(modFolder));
        if (!inMod.Open())
            continue;
        platform::FolderEntry entry;
        while (inMod.Next(entry)) {
            const std::optional<std::string> entryName = platform::SystemTextOfPath(entry.name);
            // One maps folder is enough to settle the answer: the search had a place to look, so
            // the pattern is given as the reason.
            if (entryName && text::LowerCase(*entryName) == "maps" && IsDirectory(modFolder, entry))
                return "No map in the maps folders under " + gameDir + " matches the search pattern.";
        }
    }
    return "No maps folder under " + root + "<mod>: the game folder holds no mod with maps. Set the Game folder "
           "in Directory Options to the folder that holds the game's data and mods.";
}

std::string WithTrailingSeparator(std::string folder, char separator)
{
    if (folder.empty() || folder.back() != separator)
        folder += separator;
    return folder;
}

// `root` must end in a separator and be the start of `folder`, or the reported entries are cut in
// the wrong place. With root "/q3/", the folder "/q3/baseq3/maps/" gives "baseq3/maps/" as the
// prefix of its files.
void SearchMapFolders(std::string folder, const std::string& root, int depth, const MapSearchHooks& hooks)
{
    if (folder.empty() || !IsSeparator(folder.back()))
        folder += platform::kFolderSeparator;
    platform::FolderListing listing(platform::PathOfSystemText(folder));
    if (!listing.Open())
        return;
    const bool listsMaps = depth == 2 && IsMapsFolder(folder);
    const std::string relative = folder.size() >= root.size() ? folder.substr(root.size()) : std::string();
    platform::FolderEntry entry;
    // Read again only when the pattern has changed, not for every name.
    NamePattern pattern;
    // After a stop inside a sub-folder each outer level tests the hook again, so it must keep
    // returning true for the whole walk to end.
    while (!hooks.stopRequested()) {
        if (!listing.Next(entry))
            break;
        hooks.yield();
        // A name the programs' text can't hold (on Windows, a character the
        // code page lacks) could never be built or named in a batch line.
        const std::optional<std::string> text = platform::SystemTextOfPath(entry.name);
        if (!text)
            continue;
        const std::string& name = *text;
        // The game folder is depth 0, a mod 1 and its maps folder 2. Folders at depth 3 are still
        // entered, but they list no files and go no deeper.
        if (depth <= 2 && IsDirectory(folder, entry)) {
            SearchMapFolders(folder + name, root, depth + 1, hooks);
            continue;
        }
        if (!listsMaps)
            continue;
        // Asked anew for each file, so a pattern changed during the search applies to the files
        // that follow.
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
    // Replaces the earlier value: with an entry longer than 3 characters, Open is on exactly when
    // Build is.
    r.open = r.build;
    // Play needs the compiled map on disk: "/q3/baseq3/maps/box.map" loses its last 4 characters
    // and is looked up as "/q3/baseq3/maps/box.bsp". Without a fileExists function Play stays off.
    std::string p = GetFullPath(input.entry, input.gameDir, input.separator);
    if (text::EndsWithNoCase(p, ".map"))
        p = p.substr(0, p.size() - 4) + ".bsp";
    if (!(input.fileExists && input.fileExists(p) && text::EndsWithNoCase(p, ".bsp")))
        r.play = false;
    return r;
}
