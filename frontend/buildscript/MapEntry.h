#pragma once

#include "BuildError.h"
#include "TextUtil.h"

#include <optional>
#include <string>
#include <string_view>

// Values derived from a map entry of the map list: a path relative to the
// game folder (mod folder, separator, "maps", separator, file name) or a full
// path. The separator is '\\' for Windows paths and '/' for Linux paths.
namespace build {

// Refuses an entry holding a double-quote character, a carriage return or a
// line feed: such a name could end the quoted path early and change what a
// batch line or the game launch line runs.
std::optional<BuildError> CheckEntryQuoting(std::string_view entry);

// A full path holds ':' with Windows separators and starts with '/' with
// Linux separators.
bool IsFullPath(std::string_view entry, char separator);

// The entry's text after its last separator (the whole entry without one).
std::string FileNamePart(std::string_view entry, char separator);

// The file name part cut before its first dot ("dm.test.map" gives "dm").
// Fails when the file name part holds no dot.
Result<std::string> MapName(std::string_view entry, char separator);

// The entry's text before its first separator, in lower case. Fails when the
// entry holds no separator.
Result<std::string> ModFolder(std::string_view entry, char separator);

// The entry itself when it is a full path; otherwise the game folder, a
// separator unless the folder ends in one, and the entry.
std::string MapPath(std::string_view entry, std::string_view gameDir, char separator);

// The path up to and including its last separator (empty without one).
std::string MapFolder(std::string_view mapPath, char separator);

using text::LowerCase;
using text::TrimSpaces;

} // namespace build
