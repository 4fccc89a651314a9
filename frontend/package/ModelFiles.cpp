/*
 * Collects the shader names a model or skin refers to from bytes already in memory, without
 * reading any geometry. ReadModelShaders picks a reader by the name's ending: the MD3 reader
 * follows binary offsets, while the ASE, OBJ and skin readers go line by line through Lines and
 * Trim. Names pass through AddOnce, which keeps file order. Only the MD3 reader reports errors,
 * and it then still returns the names gathered before the damage.
 */
#include "ModelFiles.h"

#include "TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace package {
namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Trailing blanks go before the comparison, so "a/b" and "a/b\r" count as one name. The comparison
// keeps case: "A/b" and "a/b" both stay.
void AddOnce(std::vector<std::string>& names, std::string name)
{
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

// Little-endian, built byte by byte so that neither the host's byte order nor alignment matters:
// 2C 01 00 00 gives 300. `value` is untouched on failure.
bool ReadInt(std::string_view bytes, std::size_t at, std::int32_t& value)
{
    // Subtracting after the first test avoids `at + 4`, which could wrap for a huge offset.
    if (at > bytes.size() || bytes.size() - at < 4)
        return false;
    std::uint32_t raw = 0;
    for (int i = 3; i >= 0; --i)
        raw = (raw << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    value = static_cast<std::int32_t>(raw);
    return true;
}

// A field without a null gives all 64 characters. `at` must lie within the bytes, or substr
// throws; ReadMd3 checks the full entry first.
std::string FixedName(std::string_view bytes, std::size_t at)
{
    const std::string_view field = bytes.substr(at, 64);
    return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

ModelShaders ReadMd3(std::string_view bytes)
{
    ModelShaders result;
    constexpr std::size_t kHeader = 108;
    std::int32_t version = 0, surfaces = 0, surfaceOffset = 0;
    if (bytes.size() < kHeader || bytes.substr(0, 4) != "IDP3" || !ReadInt(bytes, 4, version)) {
        result.error = "not an MD3 model (no IDP3 header)";
        return result;
    }
    // The results can be ignored: the header length checked above covers both offsets.
    ReadInt(bytes, 84, surfaces);
    ReadInt(bytes, 100, surfaceOffset);
    if (surfaces < 0 || surfaces > 4096 || surfaceOffset < 0) {
        result.error = "the MD3 header is damaged";
        return result;
    }
    std::size_t at = static_cast<std::size_t>(surfaceOffset);
    for (std::int32_t s = 0; s < surfaces; ++s) {
        std::int32_t shaders = 0, shaderOffset = 0, end = 0;
        // The length test comes first because substr throws past the end. `end` is the step to the
        // next surface, so zero would read the same one again.
        if (at + 108 > bytes.size() || bytes.substr(at, 4) != "IDP3" || !ReadInt(bytes, at + 76, shaders) ||
            !ReadInt(bytes, at + 92, shaderOffset) || !ReadInt(bytes, at + 104, end) || shaders < 0 ||
            shaderOffset < 0 || end <= 0) {
            result.error = "surface " + std::to_string(s + 1) + " of the MD3 model is damaged";
            return result;
        }
        for (std::int32_t i = 0; i < shaders; ++i) {
            // Offsets count from the surface's own start, and each entry is a 64-byte name plus a
            // 4-byte index. With the surface at 108 and its shaders at 108, the second name lies
            // at 108 + 108 + 68 = 284.
            const std::size_t name = at + static_cast<std::size_t>(shaderOffset) + static_cast<std::size_t>(i) * 68;
            if (name + 68 > bytes.size()) {
                result.error = "surface " + std::to_string(s + 1) + " of the MD3 model is cut short";
                return result;
            }
            AddOnce(result.shaders, FixedName(bytes, name));
        }
        at += static_cast<std::size_t>(end);
    }
    return result;
}

// The lines of a text, without their ends.
std::vector<std::string_view> Lines(std::string_view bytes)
{
    // The views point into `bytes`, which must outlive them. Text ending in a line break gives one
    // last empty line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

ModelShaders ReadAse(std::string_view bytes)
{
    ModelShaders result;
    for (std::string_view line : Lines(bytes)) {
        line = Trim(line);
        if (line.rfind("*BITMAP", 0) != 0)
            continue;
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        // A single quote mark makes both positions equal, so the line is passed over.
        if (open == std::string_view::npos || close <= open)
            continue;
        std::string path(line.substr(open + 1, close - open - 1));
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::string lower = text::LowerCase(path);
        // "textures/" is tried first, even where "models/" comes earlier in the path:
        // "C:/q/models/x/textures/a.tga" becomes "textures/a.tga". A path with neither is kept
        // whole.
        for (const char* root : {"textures/", "models/"}) {
            const std::size_t at = lower.find(root);
            if (at != std::string::npos) {
                path.erase(0, at);
                break;
            }
        }
        AddOnce(result.shaders, path);
    }
    return result;
}

ModelShaders ReadObj(std::string_view bytes)
{
    ModelShaders result;
    for (std::string_view line : Lines(bytes)) {
        line = Trim(line);
        // The blank after the keyword is required, so longer words that begin with "usemtl" don't
        // match.
        if (line.rfind("usemtl", 0) == 0 && line.size() > 6 && (line[6] == ' ' || line[6] == '\t'))
            AddOnce(result.shaders, std::string(Trim(line.substr(7))));
    }
    return result;
}

} // namespace

ModelShaders ReadModelShaders(std::string_view name, std::string_view bytes)
{
    if (text::EndsWithNoCase(name, ".md3"))
        return ReadMd3(bytes);
    if (text::EndsWithNoCase(name, ".ase"))
        return ReadAse(bytes);
    if (text::EndsWithNoCase(name, ".obj"))
        return ReadObj(bytes);
    return {};
}

std::vector<std::string> ReadSkinShaders(std::string_view bytes)
{
    std::vector<std::string> shaders;
    for (std::string_view line : Lines(bytes)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            continue;
        // Lower-cased just for the tag test; the shader after the first comma keeps its case.
        const std::string surface = text::LowerCase(Trim(line.substr(0, comma)));
        if (surface.rfind("tag_", 0) == 0)
            continue;
        AddOnce(shaders, std::string(Trim(line.substr(comma + 1))));
    }
    return shaders;
}

} // namespace package
