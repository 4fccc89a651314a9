#pragma once

#include "GameFiles.h"
#include "MapData.h"
#include "Problem.h"
#include "ShaderScripts.h"

#include <string>
#include <vector>

// What a map uses of the game's files, found as the game finds them: the
// shaders of its faces and patches (and the scripts that define them, and
// the images their stages name), images of faces without a shader, the
// models of misc_model and of model2 keys (with their skins and the shaders
// those name), the shaders of _remap keys, sounds (target_speaker's noise,
// the world's music) and terrain alpha images (alphamap, _indexmap).
namespace package {

// A used file of the mod's (not the base game's): what goes into the package.
struct UsedFile {
    std::string name;   // its game path, as stored where it was found
    GameFile source;
    std::string use;    // "shader textures/x/wall", "model", "sound", ...
};

// Something used but found nowhere.
struct MissingAsset {
    std::string name;           // as the map (or the shader, model, skin) names it
    std::string what;           // "texture", "image of shader textures/x/y", "model", "sound", ...
    int faces = 0;              // brush faces and patches that use it
    int line = 0;               // of the first brush, patch or entity that uses it
    std::vector<mapview::Place> places; // those brushes and patches, or the entities
};

struct MapAssets {
    std::vector<UsedFile> files;        // sorted by name, each once
    std::vector<MissingAsset> missing;  // most faces first, then by name
    std::vector<std::string> notes;     // files passed over, and why
    int fromBaseGame = 0;               // used files the base game ships
};

// Every shader script of the game files, read into one table; scripts that
// can't be read go into `notes`.
ShaderTable LoadShaders(const GameFiles& files, std::vector<std::string>& notes);

// The names the game tries for an image: the name as given, then with
// .tga, .jpg and .png in place of its extension.
std::vector<std::string> ImageCandidates(const std::string& name);

MapAssets FindMapAssets(const mapview::MapFile& map, const GameFiles& files, const ShaderTable& shaders);

// The missing assets as the checks' warnings, with the map file's name:
// "missing texture textures/x/y (12 faces)", one for each, its places
// (place, then morePlaces) every brush, patch or entity that uses it.
std::vector<mapview::Problem> MissingAssetProblems(const MapAssets& assets, const std::string& mapFile);

} // namespace package
