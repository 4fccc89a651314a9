// A map's content read again with the content of its last read: each row an
// edit of the map, read both ways, the same content; entities whose text
// is unchanged are taken from the earlier read without being read again, and
// any doubt reads the whole map.

#include "MapContent.h"
#include "MapText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace incremental;

namespace {

using Entities = std::vector<std::string>;

std::string Entity(const std::string& pairs, const std::string& primitives = {})
{
    return "{\n" + pairs + primitives + "}\n";
}

std::string Text(const Entities& entities)
{
    std::string text = "// written by an editor\n";
    for (const std::string& entity : entities)
        text += entity;
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

Entities BaseMap()
{
    return {
        Entity("\"classname\" \"worldspawn\"\n\"message\" \"{ braces } in // a message\"\n",
               maptext::BoxBrush({-512, -512, -16}, {512, 512, 0}, "base_floor/tile") +
                   maptext::BoxBrush({-512, -512, 256}, {512, 512, 272}, "base_wall/concrete")),
        Entity("\"classname\" \"item_health\"\n\"origin\" \"64 0 16\"\n"),
        Entity("\"classname\" \"light\"\n\"origin\" \"0 0 128\"\n\"light\" \"300\"\n"),
        Entity("\"classname\" \"func_group\"\n", maptext::BoxBrush({0, 0, 0}, {64, 64, 64}, "base_wall/metal")),
        Entity("\"classname\" \"func_door\"\n// the door's brush\n",
               maptext::BoxBrush({128, 0, 0}, {192, 64, 128}, "base_wall/metal")),
        Entity("\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-64 0 24\"\n"),
    };
}

enum : std::size_t { kWorld, kItem, kLight, kGroup, kDoor, kStart };

} // namespace

TEST(MapContent, ReadAgainWithTheLastReadItIsTheSame)
{
    struct Case {
        const char* name;
        std::function<void(Entities&)> edit;
        bool reused; // the world was taken from the earlier read
    };
    auto in = [](std::size_t entity, const std::string& from, const std::string& to) {
        return [=](Entities& map) { map[entity] = Replaced(map[entity], from, to); };
    };
    const Case cases[] = {
        {"nothing changed", [](Entities&) {}, true},
        {"an item moved", in(kItem, "64 0 16", "64 32 16"), true},
        {"an item moved out of the world's box", in(kItem, "64 0 16", "64 0 -4000"), true},
        {"a player start moved into the world", in(kStart, "-64 0 24", "-64 0 24\"\n\"angle\" \"90"), true},
        {"an entity added with a comment before it",
         [](Entities& map) { map.push_back("// new\n" + Entity("\"classname\" \"ammo_cells\"\n\"origin\" \"0 0 8\"\n")); },
         true},
        {"entities swapped", [](Entities& map) { std::swap(map[kItem], map[kLight]); }, true},
        {"a light changed", in(kLight, "\"300\"", "\"400\""), true},
        // The world, a brush or a patch changed: the whole map is read.
        {"the worldspawn's message changed", in(kWorld, "a message", "the message"), false},
        {"a func_group's brush changed", in(kGroup, "base_wall/metal", "base_wall/concrete"), false},
        {"a door's brush changed", in(kDoor, "base_wall/metal", "base_wall/concrete"), false},
        {"a point entity given a brush",
         in(kItem, "\"64 0 16\"\n", "\"64 0 16\"\n" + maptext::BoxBrush({8, 8, 8}, {16, 16, 16}, "x/y")), false},
        {"text between the entities", [](Entities& map) { map[kItem] = "stray " + map[kItem]; }, false},
    };
    const std::string before = Text(BaseMap());
    const std::optional<MapContent> earlier = MapContentOfText(before);
    ASSERT_TRUE(earlier);
    ASSERT_FALSE(earlier->worldBounds.Empty());
    for (const EntityContent& entity : earlier->entities)
        EXPECT_NE(entity.text, 0u) << entity.className;
    // The earlier read as if the worldspawn had said otherwise: where it is
    // taken unread, that is what comes back.
    MapContent marked = *earlier;
    marked.entities[kWorld].pairs.push_back(PairContent{"unread", 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entities edited = BaseMap();
        c.edit(edited);
        const std::string text = Text(edited);
        const std::optional<MapContent> whole = MapContentOfText(text);
        const std::optional<MapContent> again = MapContentOfText(text, &*earlier);
        ASSERT_EQ(whole.has_value(), again.has_value());
        if (!whole)
            continue;
        EXPECT_EQ(*again, *whole);
        ASSERT_EQ(again->entities.size(), whole->entities.size());
        for (std::size_t i = 0; i < whole->entities.size(); ++i) {
            EXPECT_EQ(again->entities[i].outsideWorld, whole->entities[i].outsideWorld) << i;
            EXPECT_EQ(again->entities[i].text, whole->entities[i].text) << i;
        }
        const std::optional<MapContent> fromMarked = MapContentOfText(text, &marked);
        ASSERT_TRUE(fromMarked);
        EXPECT_EQ(fromMarked->entities[0].pairs.size() != whole->entities[0].pairs.size(), c.reused);
    }

    // A map that doesn't read doesn't read either way: one with an entity
    // cut short, and one whose changed entity holds a syntax error.
    for (const std::string& broken : {before.substr(0, before.size() - 3),
                                      Replaced(before, "\"origin\" \"64 0 16\"", "\"origin\" \"64 0 16\" \"odd\"")}) {
        EXPECT_FALSE(MapContentOfText(broken));
        EXPECT_FALSE(MapContentOfText(broken, &*earlier));
    }
    // An earlier read without the texts' fingerprints (a map whose entities
    // the quick split can't find) is no help: the whole map is read.
    MapContent unprinted = marked;
    unprinted.entities[kItem].text = 0;
    const std::optional<MapContent> unhelped = MapContentOfText(before, &unprinted);
    ASSERT_TRUE(unhelped);
    EXPECT_EQ(*unhelped, *earlier);
}
