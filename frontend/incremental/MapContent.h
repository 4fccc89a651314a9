#pragma once

#include "MapData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a build of a map depends on, entity by entity, in a compact form
// that a record of the build keeps and the next build compares with: texts
// the comparison names (classes, keys) are kept, cut to a bound; values,
// brushes and patches only as fingerprints.
namespace incremental {

// One key and value of an entity.
struct PairContent {
    std::string key;         // as written, cut to kMaxNameBytes
    std::uint64_t hash = 0;  // fingerprint of the whole key and the whole value

    bool operator==(const PairContent&) const = default;
};

// One entity of the map.
struct EntityContent {
    std::string className;           // the last "classname" value, cut to kMaxNameBytes; empty when none
    std::vector<PairContent> pairs;  // in file order; a key given twice is here twice
    std::uint64_t brushes = 0;       // fingerprint of its brushes, in order; 0 when it has none
    std::uint64_t patches = 0;       // the same of its patches
    // Fingerprints of its last "targetname" and "target" values (the keys in
    // any case), lower-cased, so a light's target matches whatever case the
    // compiler allows; 0 when it has none.
    std::uint64_t targetName = 0;
    std::uint64_t target = 0;
    // A point entity that the map's checks find outside the world's brushes,
    // where the map leaks (mapview::EntitiesOutsideWorld).
    bool outsideWorld = false;
    // Fingerprint of the entity's text as written, from its opening brace to
    // its closing one: the same text is the same content, so a later read
    // takes it as it is without reading it again (ReadMapContent). 0: not
    // known. No part of what the map says of the entity (operator==).
    std::uint64_t text = 0;

    bool HasGeometry() const { return brushes != 0 || patches != 0; }
    // Alike in what the map says of them. Where an entity stands against
    // the world follows from that and the world's brushes, so an entity is
    // not taken for another when only the world changed.
    bool operator==(const EntityContent& other) const
    {
        return className == other.className && pairs == other.pairs && brushes == other.brushes &&
               patches == other.patches && targetName == other.targetName && target == other.target;
    }
};

struct MapContent {
    std::vector<EntityContent> entities; // in file order
    // The box round the world's brushes (the worldspawn's and func_group's),
    // against which a point entity stands outside the world.
    mapview::Bounds3 worldBounds;

    bool operator==(const MapContent& other) const { return entities == other.entities; }
};

// Class names and keys longer than this are kept cut (on a character's
// edge); their pair's hash still tells them apart. Every class and key the
// comparison knows is far shorter.
inline constexpr std::size_t kMaxNameBytes = 64;

// The content of a map read without error.
MapContent MapContentOf(const mapview::MapFile& map);

// The content of a map's text or file; nothing when it doesn't read (a
// syntax error, a file that can't be read): the build is then full.
//
// With the content of an earlier read of the map (the record's), an entity
// whose text is that of one read then is taken from it unread, and only the
// others are read: on a large map of which only point entities changed, the
// world's brushes are not read again. Any doubt (an entity of the world or
// with brushes or patches changed, an earlier content without the texts'
// fingerprints, text between the entities other than blanks and comments)
// reads the whole map. The content is the same either way.
std::optional<MapContent> MapContentOfText(std::string_view text, const MapContent* earlier = nullptr);
std::optional<MapContent> ReadMapContent(const std::string& path, const MapContent* earlier = nullptr);

// `text` cut to at most `bytes` bytes, before a character that goes on past them.
std::string CutName(std::string_view text, std::size_t bytes = kMaxNameBytes);

} // namespace incremental
