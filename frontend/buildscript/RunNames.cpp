/*
 * Gives the maps of one run distinct file names and shown names by comparing them all with each
 * other. KeepMapsApart works in passes over the same indexes: it gathers the mods seen under each
 * map name, then sets the file names, then looks for logs that still coincide. It changes the
 * contexts in place, so they must be complete before the call.
 */
#include "RunNames.h"

#include "MapEntry.h"

#include <map>
#include <optional>
#include <set>

namespace build {

std::string ModOfEntry(const std::string& entry, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = entry.find(separator, start);
        // Empty parts are kept, so a leading separator yields an empty first part, which the count
        // below relies on.
        parts.push_back(entry.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (parts.size() < 2)
        return {};
    if (!IsFullPath(entry, separator))
        return parts.front();
    // "/q3/othermod/maps/box.map" has five parts, and the third from the end is "othermod". With
    // three parts, as in "/maps/box.map", that place would hold the root, hence the minimum of
    // four.
    return parts.size() >= 4 ? parts[parts.size() - 3] : std::string();
}

std::vector<std::string> KeepMapsApart(std::vector<CommandContext>& maps)
{
    struct Known {
        std::string name;
        std::string mod;
    };
    std::vector<std::optional<Known>> known(maps.size());
    std::map<std::string, std::set<std::string>> modsOfName;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const CommandContext& map = maps[i];
        Result<std::string> name = MapName(map.window.entry, map.separator);
        if (!name)
            continue;
        known[i] = Known{*name, ModOfEntry(map.window.entry, map.separator)};
        // A set counts a mod once, so two entries of one mod and name don't look like a clash.
        modsOfName[*name].insert(known[i]->mod);
    }

    std::vector<std::string> shown(maps.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        CommandContext& map = maps[i];
        if (!known[i]) {
            shown[i] = FileNamePart(map.window.entry, map.separator);
            continue;
        }
        const Known& k = *known[i];
        shown[i] = k.name;
        // Drops a name left in the context, so a map without a clash goes back to its plain name.
        map.fileName.clear();
        if (modsOfName[k.name].size() > 1 && !k.mod.empty()) {
            map.fileName = k.name + "-" + k.mod;
            shown[i] = k.name + " (" + k.mod + ")";
        }
    }

    // Logs that would still be one file: a log name without "%f" names no map.
    std::map<std::string, std::set<std::string>> filesOfLog;
    std::vector<std::string> logs(maps.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        if (!known[i])
            continue;
        // Must run after the pass above, because a log name with "%f" depends on the fileName set
        // there.
        Result<LogFileInfo> log = LogFileFor(maps[i]);
        Result<std::string> fileName = FileName(maps[i]);
        if (!log || !fileName)
            continue;
        logs[i] = log->path;
        filesOfLog[logs[i]].insert(*fileName);
    }
    // Log names change only after all paths are gathered, so that every map of a clashing group is
    // still seen as clashing.
    for (std::size_t i = 0; i < maps.size(); ++i) {
        if (!logs[i].empty() && filesOfLog[logs[i]].size() > 1)
            maps[i].settings.logFilename += "-%f";
    }
    return shown;
}

} // namespace build
