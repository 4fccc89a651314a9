/*
 * Cuts a map entry into the names and paths that command lines are made of. The functions keep no
 * state and work on the text alone, without looking at the disk. The caller passes the separator,
 * and the other slash counts as an ordinary character.
 */
#include "MapEntry.h"

#include <cerrno>

namespace build {

std::optional<BuildError> CheckEntryQuoting(std::string_view entry)
{
    if (entry.find_first_of("\"\r\n") == std::string_view::npos)
        return std::nullopt;
    return BuildError{EINVAL,
                      "The map entry holds a double-quote character, a carriage return or a line feed, "
                      "which can't stand in a command line"};
}

bool IsFullPath(std::string_view entry, char separator)
{
    if (separator == '/')
        return !entry.empty() && entry.front() == '/';
    return entry.find(':') != std::string_view::npos;
}

std::string FileNamePart(std::string_view entry, char separator)
{
    size_t last = entry.rfind(separator);
    return std::string(last == std::string_view::npos ? entry : entry.substr(last + 1));
}

Result<std::string> MapName(std::string_view entry, char separator)
{
    std::string file = FileNamePart(entry, separator);
    // The search covers the file name alone, so a dot in a folder doesn't count:
    // "my.mod/maps/box.map" gives "box".
    size_t dot = file.find('.');
    if (dot == std::string::npos)
        return BuildError{EINVAL, "The map entry's file name has no dot, so no map name can be cut from it: " +
                                      std::string(entry)};
    return file.substr(0, dot);
}

Result<std::string> ModFolder(std::string_view entry, char separator)
{
    size_t first = entry.find(separator);
    if (first == std::string_view::npos)
        return BuildError{EINVAL, "The map entry has no folder part, so no mod folder can be cut from it: " +
                                      std::string(entry)};
    return LowerCase(entry.substr(0, first));
}

std::string MapPath(std::string_view entry, std::string_view gameDir, char separator)
{
    if (IsFullPath(entry, separator))
        return std::string(entry);
    std::string path(gameDir);
    // The empty test must come first, since back() needs at least one character. "/opt/q3" and
    // "/opt/q3/" both lead to "/opt/q3/baseq3/maps/box.map".
    if (path.empty() || path.back() != separator)
        path += separator;
    path += entry;
    return path;
}

std::string MapFolder(std::string_view mapPath, char separator)
{
    size_t last = mapPath.rfind(separator);
    if (last == std::string_view::npos)
        return {};
    // Keeping the separator lets a file name be appended directly.
    return std::string(mapPath.substr(0, last + 1));
}

} // namespace build
