/*
 * Gives typed access to the raw key/value pairs and the texture table of a parsed map. ClassName
 * and Origin both go through MapEntity::Value, so the rule for repeated keys lives in one place.
 */
#include "MapData.h"

#include <charconv>
#include <cmath>

namespace mapview {

const std::string* MapEntity::Value(std::string_view key) const
{
    // Searching from the back makes the last of several equal keys win.
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        if (pair->key == key)
            return &pair->value;
    }
    return nullptr;
}

std::string MapEntity::ClassName() const
{
    const std::string* value = Value("classname");
    return value ? *value : std::string();
}

std::optional<Vec3> MapEntity::Origin() const
{
    const std::string* value = Value("origin");
    if (!value)
        return std::nullopt;
    std::string_view text = *value;
    double xyz[3];
    for (double& coordinate : xyz) {
        const std::size_t begin = text.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(begin);
        // std::from_chars refuses a leading plus, so it is skipped by hand.
        if (!text.empty() && text[0] == '+')
            text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), coordinate);
        if (error != std::errc() || !std::isfinite(coordinate))
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    // Whatever follows the third number is ignored: "1 2 3 4" gives the point 1 2 3.
    return Vec3{xyz[0], xyz[1], xyz[2]};
}

const std::string& MapFile::Texture(int index) const
{
    // Being static, the empty string outlives the call, so the returned reference stays valid for
    // a bad index too.
    static const std::string none;
    return index >= 0 && static_cast<std::size_t>(index) < textures.size() ? textures[static_cast<std::size_t>(index)]
                                                                           : none;
}

} // namespace mapview
