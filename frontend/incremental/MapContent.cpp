#include "MapContent.h"

#include "Fingerprint.h"
#include "LoadedMap.h"
#include "MapReader.h"

#include <cctype>

namespace incremental {
namespace {

// The brushes' (or patches') fingerprints with their numbers among the
// entity's brushes and patches, so a reordering changes it too; 0 for none.
template <typename Primitive>
std::uint64_t Combined(const std::vector<Primitive>& primitives)
{
    if (primitives.empty())
        return 0;
    mapview::Fingerprint combined;
    for (const Primitive& primitive : primitives) {
        combined.AddNumber(static_cast<std::uint64_t>(primitive.number));
        combined.AddNumber(primitive.fingerprint);
    }
    return combined.Value();
}

std::uint64_t LowerCaseFingerprint(std::string_view value)
{
    std::string lower(value);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return mapview::Fingerprint::Of(lower);
}

// The keys that link a light to what it points at, in any case: taking
// more entities for a light's target than the compiler does only makes
// the build do more.
bool SameLetters(std::string_view key, std::string_view known)
{
    if (key.size() != known.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(key[i])) != known[i])
            return false;
    }
    return true;
}

} // namespace

std::string CutName(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return std::string(text);
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

MapContent MapContentOf(const mapview::MapFile& map)
{
    MapContent content;
    content.entities.reserve(map.entities.size());
    for (const mapview::MapEntity& entity : map.entities) {
        EntityContent& e = content.entities.emplace_back();
        e.pairs.reserve(entity.pairs.size());
        for (const mapview::KeyValue& pair : entity.pairs) {
            mapview::Fingerprint hash;
            hash.Add(pair.key);
            hash.Add(pair.value);
            e.pairs.push_back(PairContent{CutName(pair.key), hash.Value()});
            if (pair.key == "classname")
                e.className = CutName(pair.value);
            else if (SameLetters(pair.key, "targetname"))
                e.targetName = LowerCaseFingerprint(pair.value);
            else if (SameLetters(pair.key, "target"))
                e.target = LowerCaseFingerprint(pair.value);
        }
        e.brushes = Combined(entity.brushes);
        e.patches = Combined(entity.patches);
    }
    for (int entity : mapview::EntitiesOutsideWorld(map))
        content.entities[static_cast<std::size_t>(entity)].outsideWorld = true;
    return content;
}

std::optional<MapContent> MapContentOfText(std::string_view text)
{
    const mapview::MapFile map = mapview::ReadMapText(text);
    if (map.error)
        return std::nullopt;
    return MapContentOf(map);
}

std::optional<MapContent> ReadMapContent(const std::string& path)
{
    const mapview::MapFile map = mapview::ReadMapFile(path);
    if (map.error)
        return std::nullopt;
    return MapContentOf(map);
}

} // namespace incremental
