#pragma once

#include <string>

// The game's own data folder below the game folder, the base game the
// compiler reads the game's shaders and textures from beside the map's mod.
namespace build {

// What a stored set-up without a BaseGame value means; Q3Map2 reads this
// folder (or that of its -game) when it is not told otherwise.
inline constexpr const char* kDefaultBaseGame = "baseq3";

// The name that goes after Q3Map2's "-fs_basegame": the BaseGame setting
// when it names another folder than the default (or than nothing); empty
// when the compiler's own choice stands, so such a set-up's lines stay as
// they always were.
std::string BaseGameSwitchValue(const std::string& baseGame);

// The folder Q3Map2 reads as the base game: the BaseGame setting when it
// goes on the line (above), else the base folder of the game `compGame`
// names for -game ("etmain" for "et"; "baseq3" for Quake III, for none and
// for a game whose folder isn't known here).
std::string CompilerBaseFolder(const std::string& baseGame, const std::string& compGame);

} // namespace build
