/*
 * Boils a map down to fingerprints per entity, so two saves can be compared without keeping their
 * values. Given an earlier content, MapContentOfText first tries ReusedContent, which splits the
 * text into entities and parses only those whose text is new. Whatever might alter the world, or
 * can't be split cleanly, makes it give up, and the whole text is parsed instead. WholeContent
 * then adds the text fingerprints that the next reuse depends on.
 */
#include "MapContent.h"

#include "FileBytes.h"
#include "Fingerprint.h"
#include "LoadedMap.h"
#include "MapReader.h"

#include <cctype>
#include <unordered_map>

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

// Lower-cased first, so a target "Door1" and a targetname "door1" get the same fingerprint and
// still link. The cast matters: tolower is undefined for a negative char.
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
    // Only `key` is lowered, so `known` must be given in lower case.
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
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so no character is split. "abcé" is
    // five bytes; cut at 4 it would start on the second byte of "é", so the cut moves to 3 and
    // "abc" is left.
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

namespace {

EntityContent ContentOf(const mapview::MapEntity& entity)
{
    EntityContent e;
    e.pairs.reserve(entity.pairs.size());
    for (const mapview::KeyValue& pair : entity.pairs) {
        // Hashes the whole key, not the cut name stored beside it, so two long keys that are cut
        // to the same name still differ here.
        mapview::Fingerprint hash;
        hash.Add(pair.key);
        hash.Add(pair.value);
        e.pairs.push_back(PairContent{CutName(pair.key), hash.Value()});
        // The class key must match exactly, while the two link keys match in any case. When a key
        // is repeated, the last one wins.
        if (pair.key == "classname")
            e.className = CutName(pair.value);
        else if (SameLetters(pair.key, "targetname"))
            e.targetName = LowerCaseFingerprint(pair.value);
        else if (SameLetters(pair.key, "target"))
            e.target = LowerCaseFingerprint(pair.value);
    }
    e.brushes = Combined(entity.brushes);
    e.patches = Combined(entity.patches);
    return e;
}

// The texts of the map's entities, from each opening brace at the top to
// its closing one, as the reader splits them: quoted texts (which may span
// lines) and // comments hold no brace that counts. Nothing when anything
// but blanks and comments stands between them, or a brace is left open.
std::optional<std::vector<std::string_view>> EntityTexts(std::string_view text)
{
    std::vector<std::string_view> texts;
    const std::size_t size = text.size();
    std::size_t at = 0;
    auto skipComment = [&] {
        // Moves past the line feed, or to the end of the text when the comment is on the last
        // line.
        const std::size_t end = text.find('\n', at);
        at = end == std::string_view::npos ? size : end + 1;
    };
    while (at < size) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (c == '/' && at + 1 < size && text[at + 1] == '/') {
            skipComment();
        } else if (c == '{') {
            // Starts past the opening brace with depth 1, and each brush inside goes one deeper:
            // "{ { } }" counts 1, 2, 1, 0 and ends there.
            const std::size_t start = at++;
            int depth = 1;
            while (depth > 0) {
                // Checked on each turn before reading a character, since a quote or comment may
                // have moved `at` to the very end.
                if (at >= size)
                    return std::nullopt;
                const char d = text[at];
                if (d == '"') {
                    // The next quote closes the text, with no escape by backslash. Jumping past it
                    // keeps a value such as "a}b" from ending the entity early.
                    const std::size_t close = text.find('"', at + 1);
                    if (close == std::string_view::npos)
                        return std::nullopt;
                    at = close + 1;
                } else if (d == '/' && at + 1 < size && text[at + 1] == '/') {
                    skipComment();
                } else {
                    depth += d == '{' ? 1 : d == '}' ? -1 : 0;
                    ++at;
                }
            }
            // `at` is now just past the closing brace, so the text holds both braces and can be
            // parsed alone as a map of one entity.
            texts.push_back(text.substr(start, at - start));
        } else {
            return std::nullopt;
        }
    }
    return texts;
}

// Tells which entities bar reuse when they change: worldspawn, the groups that belong to it, and
// anything with brushes or patches. A changed one could move the world's bounds, or the geometry
// that needs compiling.
bool OfTheWorld(const EntityContent& entity)
{
    return entity.className == "worldspawn" || mapview::IsWorldGroup(entity.className) || entity.HasGeometry();
}

// The content from the earlier one where only point entities outside the
// world changed; nothing when the whole text must be read.
std::optional<MapContent> ReusedContent(std::string_view text, const MapContent& earlier)
{
    if (earlier.entities.empty())
        return std::nullopt;
    std::unordered_map<std::uint64_t, std::size_t> byText;
    byText.reserve(earlier.entities.size());
    for (std::size_t i = 0; i < earlier.entities.size(); ++i) {
        // 0 stands for no fingerprint of the text. One such entity is enough to give up, as it
        // couldn't be looked up by its text.
        if (earlier.entities[i].text == 0)
            return std::nullopt;
        // Of two entities with the same text, emplace keeps the first, so only that one is ever
        // marked as kept. If they have geometry, the check at the end finds the second unmarked
        // and the whole map is read, which costs time but loses nothing.
        byText.emplace(earlier.entities[i].text, i);
    }
    const std::optional<std::vector<std::string_view>> texts = EntityTexts(text);
    if (!texts)
        return std::nullopt;
    MapContent content;
    content.worldBounds = earlier.worldBounds;
    content.entities.reserve(texts->size());
    std::vector<bool> kept(earlier.entities.size(), false);
    for (std::string_view entityText : *texts) {
        const std::uint64_t fingerprint = mapview::Fingerprint::Of(entityText);
        const auto found = byText.find(fingerprint);
        if (found != byText.end()) {
            kept[found->second] = true;
            // Copied with its outsideWorld flag, which still holds because the world's bounds are
            // carried over unchanged.
            content.entities.push_back(earlier.entities[found->second]);
            continue;
        }
        // New or edited text is parsed on its own. An error, or anything but exactly one entity,
        // hands the map to the full read.
        const mapview::MapFile read = mapview::ReadMapText(entityText);
        if (read.error || read.entities.size() != 1)
            return std::nullopt;
        EntityContent entity = ContentOf(read.entities.front());
        if (OfTheWorld(entity))
            return std::nullopt;
        const std::optional<mapview::Vec3> origin = mapview::PointEntityOrigin(read.entities.front(), false);
        // Measured against the earlier bounds, which are still right because a changed world
        // entity has already ended the reuse. An entity without a usable origin counts as inside.
        entity.outsideWorld = origin && mapview::OutsideWorld(earlier.worldBounds, *origin);
        entity.text = fingerprint;
        content.entities.push_back(std::move(entity));
    }
    // The world as it was: every entity of it is there unchanged.
    for (std::size_t i = 0; i < earlier.entities.size(); ++i) {
        // Catches a world entity that was removed, which the loop above can't see because it walks
        // only the new text.
        if (!kept[i] && OfTheWorld(earlier.entities[i]))
            return std::nullopt;
    }
    return content;
}

MapContent WholeContent(const mapview::MapFile& map, std::string_view text)
{
    MapContent content = MapContentOf(map);
    const std::optional<std::vector<std::string_view>> texts = EntityTexts(text);
    // The fingerprints are matched to entities by position, so they are set only when the splitter
    // and the reader found equally many. Otherwise they are left unset and the next build parses
    // everything.
    if (texts && texts->size() == content.entities.size()) {
        for (std::size_t i = 0; i < texts->size(); ++i)
            content.entities[i].text = mapview::Fingerprint::Of((*texts)[i]);
    }
    return content;
}

} // namespace

MapContent MapContentOf(const mapview::MapFile& map)
{
    MapContent content;
    content.entities.reserve(map.entities.size());
    for (const mapview::MapEntity& entity : map.entities)
        content.entities.push_back(ContentOf(entity));
    // The call is also handed the bounds to fill, which ReusedContent later takes over for the
    // next save. It runs once, before the first turn of the loop.
    for (int entity : mapview::EntitiesOutsideWorld(map, &content.worldBounds))
        content.entities[static_cast<std::size_t>(entity)].outsideWorld = true;
    return content;
}

std::optional<MapContent> MapContentOfText(std::string_view text, const MapContent* earlier)
{
    if (earlier) {
        // A failed reuse is no error; it only means falling through to the full parse.
        if (std::optional<MapContent> reused = ReusedContent(text, *earlier))
            return reused;
    }
    const mapview::MapFile map = mapview::ReadMapText(text);
    if (map.error)
        return std::nullopt;
    return WholeContent(map, text);
}

std::optional<MapContent> ReadMapContent(const std::string& path, const MapContent* earlier)
{
    // A file that can't be read, or is over the reader's own size limit, gives nothing, just as a
    // map that doesn't parse does.
    const mapview::FileBytes bytes = mapview::ReadFileBytes(path, mapview::MapReaderLimits{}.maxFileBytes);
    if (!bytes.ok)
        return std::nullopt;
    return MapContentOfText(bytes.bytes, earlier);
}

} // namespace incremental
