#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The shader scripts of the game (scripts/*.shader): which shaders each
// defines and the images each shader's stages need.
namespace package {

struct ShaderDefinition {
    std::string name;                 // as written ("textures/base/Wall")
    std::string script;               // the script's game path, lower case
    int line = 0;
    // Images the game and the compiler load for it: the stages' map,
    // clampMap and animMap images, videoMap's video, the sky's far and
    // near boxes (six images each, "env/sky_rt" and so on), q3map2's
    // q3map_lightImage and implicit maps. Not qer_editorImage, which only
    // the editor shows. "$lightmap" and the like are left out. An image
    // named "-" in an implicit map stands for the shader's own name.
    std::vector<std::string> images;
};

// Reads one script's text: shader names followed by braced bodies, with
// stages in inner braces; // and /* */ comments. A body left open at the end
// still counts with what it gave.
std::vector<ShaderDefinition> ParseShaderScript(std::string_view text, const std::string& script);

// Every shader of the scripts, by lower-case name. A shader defined more
// than once counts as the game takes it: the first definition in the
// script whose name sorts last (the game reads the scripts in the reverse
// order of their names, and the first definition it meets stands).
class ShaderTable {
public:
    // `scripts` in any order: game path and text.
    void Add(const std::string& script, std::string_view text);
    const ShaderDefinition* Find(std::string_view name) const;
    std::size_t Size() const { return shaders_.size(); }

private:
    std::map<std::string, ShaderDefinition> shaders_;
};

// A shader or image name without its extension, '\' as '/', in lower case:
// the game's key for both.
std::string ShaderKey(std::string_view name);

} // namespace package
