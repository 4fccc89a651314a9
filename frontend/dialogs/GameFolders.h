#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the Directory Options dialog offers for the game's folders and the
// compiler's game, free of any window code.
namespace dialogs {

// The games a Q3Map2 names in its help ("q3map2 -help -game", and the same
// list after its warning for an unknown -game): the indented names after
// the line "Available games:", in their order. Empty when the text holds
// no such list (an older Q3Map2, another program).
std::vector<std::string> ParseQ3Map2Games(std::string_view helpText);

// The games of Q3Map2 2.5.17, for a Q3Map2 whose help lists none.
const std::vector<std::string>& KnownQ3Map2Games();

// The warning for a game name the list doesn't hold (Q3Map2 compares the
// names without regard to letter case, and builds such a map as quake3);
// empty for an empty name or one it knows.
std::string UnknownGameWarning(const std::vector<std::string>& games, std::string_view name);

// The folders directly in `gameDir` that hold at least one .pk3 file (any
// letter case; links followed): the base game and the mods shipped as
// packages, sorted by name. Empty when the folder can't be listed.
std::vector<std::string> PackageFolders(const std::string& gameDir);

} // namespace dialogs
