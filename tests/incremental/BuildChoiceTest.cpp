// The choice of a build's path: each row a map as the record keeps it and
// the same map after one edit, with the path and the reason the user reads;
// then what besides the map decides (command lines, outputs, assets, no
// record, a map that doesn't read).

#include "BuildChoice.h"
#include "MapText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace incremental;

namespace {

// A small map as entity texts, one string each, in file order.
using Entities = std::vector<std::string>;

// Builds a box with 64 units to a side whose lower corner is at x, 0, 0. Callers pass multiples of
// 128, so two boxes never touch: Brush(128) covers x 128 to 192 and the next one starts at 256.
// Some rows search for pieces of the text that BoxBrush returns, such as "( 128 0 0 ) ( 128 1 0 )"
// and "base_wall/concrete 0 0", so they depend on how it writes points and texture shifts.
std::string Brush(double x, const char* texture = "base_wall/concrete")
{
    return maptext::BoxBrush({x, 0, 0}, {x + 64, 64, 64}, texture);
}

// A patch of 3 by 3 control points over a square of 64 units, with the middle row (x 32) raised to
// z 16. The worldspawn and the _decal entity both carry it, and the rows that edit a patch look
// for its centre point, "( 32 32 16 0.5 0.5 )".
const std::string kPatch = "{\npatchDef2\n{\nbase_trim/pipe\n( 3 3 0 0 0 )\n(\n"
                           "( ( 0 0 0 0 0 ) ( 0 32 0 0 0.5 ) ( 0 64 0 0 1 ) )\n"
                           "( ( 32 0 16 0.5 0 ) ( 32 32 16 0.5 0.5 ) ( 32 64 16 0.5 1 ) )\n"
                           "( ( 64 0 0 1 0 ) ( 64 32 0 1 0.5 ) ( 64 64 0 1 1 ) )\n)\n}\n}\n";

// The pairs must end in a line end, since the primitives or the closing brace follow them
// directly. Without primitives the result is a point entity; with a brush or a patch it is one
// that owns geometry.
std::string Entity(const std::string& pairs, const std::string& primitives = {})
{
    return "{\n" + pairs + primitives + "}\n";
}

// The floor and the ceiling of the world: what lies beyond them in any
// direction is outside the world's brushes, where the map leaks.
const std::string kHull = maptext::BoxBrush({-1024, -1024, -1040}, {1024, 1024, -1024}, "common/caulk") +
                          maptext::BoxBrush({-1024, -1024, 1024}, {1024, 1024, 1040}, "common/caulk");

// The map every row starts from; one of its items stands outside the world.
Entities BaseMap()
{
    // The order here is the order of the enum below, and the tests reach entities by those
    // indexes. The entities are tied together by name too: the second light targets spot1 and the
    // _decal targets decal1, each borne by an info_null, so that moving either info_null can be
    // told from moving one that nothing names.
    return {
        Entity("\"classname\" \"worldspawn\"\n\"message\" \"Box\"\n\"_color\" \"1 1 1\"\n\"gridsize\" \"64 64 128\"\n",
               Brush(0) + Brush(128) + kPatch + kHull),
        Entity("\"classname\" \"info_player_deathmatch\"\n\"origin\" \"32 32 24\"\n\"angle\" \"90\"\n"),
        Entity("\"classname\" \"item_health\"\n\"origin\" \"64 0 16\"\n"),
        Entity("\"classname\" \"weapon_rocketlauncher\"\n\"origin\" \"128 0 16\"\n"),
        Entity("\"classname\" \"light\"\n\"origin\" \"0 0 128\"\n\"light\" \"300\"\n"),
        Entity("\"classname\" \"light\"\n\"origin\" \"0 64 128\"\n\"light\" \"300\"\n\"target\" \"spot1\"\n"),
        Entity("\"classname\" \"info_null\"\n\"targetname\" \"spot1\"\n\"origin\" \"0 64 0\"\n"),
        Entity("\"classname\" \"func_door\"\n\"speed\" \"100\"\n\"angle\" \"-1\"\n", Brush(256)),
        Entity("\"classname\" \"func_group\"\n", Brush(384)),
        Entity("\"classname\" \"misc_model\"\n\"model\" \"models/mapobjects/barrel.md3\"\n\"origin\" \"0 128 0\"\n"),
        Entity("\"classname\" \"func_bobbing\"\n\"height\" \"32\"\n", Brush(512)),
        Entity("\"classname\" \"target_position\"\n\"targetname\" \"pad1\"\n\"origin\" \"0 0 512\"\n"),
        Entity("\"classname\" \"_decal\"\n\"target\" \"decal1\"\n", kPatch),
        Entity("\"classname\" \"info_null\"\n\"targetname\" \"decal1\"\n\"origin\" \"0 0 -64\"\n"),
        Entity("\"classname\" \"item_armor_shard\"\n\"origin\" \"192 0 16\"\n"),
        Entity("\"classname\" \"xyz_thing\"\n\"origin\" \"0 0 0\"\n"),
        Entity("\"classname\" \"ammo_cells\"\n\"origin\" \"2048 0 16\"\n"),
    };
}

// Indexes into BaseMap.
enum : std::size_t {
    // These values must follow BaseMap's list one for one: an entity put into the list without its
    // name here would make each later row edit the wrong entity. The enum is unscoped so that a
    // value serves directly as an index and as an offset from begin().
    kWorld,
    kStart,
    kHealth,
    kRocket,
    kLight,
    kSpotlight,
    kSpotTarget,
    kDoor,
    kGroup,
    kModel,
    kBobbing,
    kPad,
    kDecal,
    kDecalTarget,
    kShard,
    kUnknown,
    // Must stay the last one: ManyChanges takes kOutside + 1 as the index of the first entity it
    // appended itself. The entity's x of 2048 lies beyond the hull's 1024.
    kOutside
};

// Joins the entities with nothing between them, which works because Entity ends each one in a line
// end.
std::string Text(const Entities& entities)
{
    std::string text;
    for (const std::string& entity : entities)
        text += entity;
    return text;
}

// Changes the first match only, so the searched string has to be specific enough to hit the
// intended place. The text comes in by value, which leaves the caller's copy as it was.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A string that isn't found fails the test here, naming the string and the text; otherwise the
    // edit would do nothing and the row would seem to test an unchanged map. It is EXPECT because
    // ASSERT can't be used in a function that returns a value.
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    // After a failed search the text goes back unchanged, since replace at npos would throw and
    // end the test before its other rows.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A record of the base map with every output as the build left it, and
// the same build now.
BuildRecord Record(const std::string& text)
{
    BuildRecord record;
    // Dereferenced without a check, so the text passed in must be a map that reads. Now keeps the
    // optional instead, for the rows about a map that doesn't.
    record.map = *MapContentOfText(text);
    // The stages are keyed by name with their switches as the value. Rows erase a key to turn a
    // stage off and assign to one to change its switches.
    record.stages = {{"BSP", "-meta"}, {"VIS", "-fast"}, {"LIGHT", "-fast -filter"}, {"BSPC", "-forcesidesvisible"}};
    // The fields are whether the file exists, its size and its time of change in nanoseconds. Rows
    // change one of them at a time to show that size and time each count by themselves.
    record.outputs.bsp = FileState{true, 123456, 1'700'000'000'000'000'000};
    record.outputs.aas = FileState{true, 65432, 1'700'000'001'000'000'000};
    // Five seconds before the .bsp's time. The rows about assets measure from this moment and not
    // from the time of an output, so they stay right if the numbers above change.
    record.recordedAt = 1'700'000'000'000'000'000 - 5'000'000'000;
    return record;
}

// Takes the stages and outputs from the record, so that without a further edit only the text can
// make a difference. Given the record's own text, the result is up to date; each row then departs
// from that in its own way.
BuildNow Now(const BuildRecord& record, const std::string& text)
{
    BuildNow now;
    // The reasons name the outputs after this, as in "box.bsp is missing".
    now.mapName = "box";
    // Stays empty when the text doesn't read. The table of map edits asserts that it is filled, so
    // a broken edit isn't mistaken for a result.
    now.map = MapContentOfText(text);
    now.stages = record.stages;
    now.outputs = record.outputs;
    // One hour before the record in nanoseconds, which is older than the slack given to asset
    // times, so assets don't force a full build unless a row moves this.
    now.newestAsset = record.recordedAt - 3'600'000'000'000;
    // Kept apart from the BSPC entry in the stages: a row that clears just this flag leaves the
    // switches in place, while one that turns the stage off wholly has to change both.
    now.bspcOn = true;
    return now;
}

// The reason is compared as a whole string, so wording, counts and the order of the parts are all
// fixed by the tables.
struct Expected {
    BuildPath path;
    std::string reason;
};

} // namespace

// Every row edits its own copy of the base map and is compared with one record of the unedited
// map. The outputs, switches and assets stay as the record has them, so the path and the reason
// come from the edit alone.
TEST(BuildChoice, EachEditOfTheMapTakesItsPath)
{
    struct Case {
        const char* name;
        std::function<void(Entities&)> edit;
        Expected expected;
    };
    const Entities base = BaseMap();
    // Makes an edit of one entity to be run later. The inner lambda captures by copy because it
    // outlives the call: the strings passed here are temporaries, gone by the time the loop runs
    // the row.
    auto in = [](std::size_t entity, const std::string& from, const std::string& to) {
        return [=](Entities& map) { map[entity] = Replaced(map[entity], from, to); };
    };
    // The rows go from the shortest path to the full build. For point entities the limits are
    // those of the hull, x and y from -1024 to 1024 and z from -1040 to 1040, with the edge itself
    // inside: an item at 1024 -1024 -1040 costs entities only, while one at x 1024.5 costs a full
    // build. An item that was outside and stays outside, as from 2048 0 16 to 0 -2048 16, crosses
    // nothing and is again entities only.
    const Case cases[] = {
        {"nothing changed", [](Entities&) {}, {BuildPath::UpToDate, "up to date"}},
        {"white space, line ends and comments only",
         [](Entities& map) {
             for (std::string& entity : map) {
                 // The comment goes before each entity, so comments also stand between two
                 // entities and not just at the top of the map.
                 std::string spaced = "// edited\r\n";
                 // Every line end becomes trailing blanks, a CR LF pair and a tab, inside brushes
                 // and patches as well. All the tokens stay the same, and so must the content that
                 // is compared.
                 for (char c : entity)
                     spaced += c == '\n' ? std::string("  \r\n\t") : std::string(1, c);
                 entity = spaced;
             }
         },
         {BuildPath::UpToDate, "up to date"}},

        // Entities only.
        {"item moved", in(kHealth, "64 0 16", "64 32 16"), {BuildPath::EntitiesOnly, "entities only: 1 item moved"}},
        {"two items moved",
         [&](Entities& map) {
             // Each call of in makes an edit, which is then run at once on the map. Two moves of
             // the same kind are expected as one count, "2 items moved".
             in(kHealth, "64 0 16", "64 32 16")(map);
             in(kShard, "192 0 16", "192 8 16")(map);
         },
         {BuildPath::EntitiesOnly, "entities only: 2 items moved"}},
        {"item added in the middle",
         [](Entities& map) {
             // All entities from the rocket launcher on shift by one place. The expected single
             // addition shows that entities must be matched by content: matched by index, each
             // later one would count as changed.
             map.insert(map.begin() + kRocket, Entity("\"classname\" \"item_quad\"\n\"origin\" \"0 0 16\"\n"));
         },
         {BuildPath::EntitiesOnly, "entities only: 1 item added"}},
        {"item removed", [](Entities& map) { map.erase(map.begin() + kHealth); },
         {BuildPath::EntitiesOnly, "entities only: 1 item removed"}},
        {"player start added, item removed",
         [](Entities& map) {
             // A weapon counts as an item in the reason. The removal and the addition are of
             // different kinds, so they are reported separately and not as one changed entity.
             map.erase(map.begin() + kRocket);
             map.push_back(Entity("\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-32 32 24\"\n"));
         },
         {BuildPath::EntitiesOnly, "entities only: 1 item removed, 1 player start added"}},
        {"player start rotated", in(kStart, "\"90\"", "\"180\""),
         {BuildPath::EntitiesOnly, "entities only: 1 player start rotated"}},
        {"item's other key", in(kHealth, "\"origin\"", "\"notfree\" \"1\"\n\"origin\""),
         {BuildPath::EntitiesOnly, "entities only: 1 item changed"}},
        {"worldspawn message changed", in(kWorld, "\"Box\"", "\"Box 2\""),
         {BuildPath::EntitiesOnly, "entities only: the worldspawn's message changed"}},
        {"worldspawn music added", in(kWorld, "\"_color\"", "\"music\" \"music/a.wav\"\n\"_color\""),
         {BuildPath::EntitiesOnly, "entities only: the worldspawn's music changed"}},
        {"jump pad target moved", in(kPad, "0 0 512", "0 64 512"),
         {BuildPath::EntitiesOnly, "entities only: 1 target entity moved"}},
        {"item's class changed to another item", in(kHealth, "item_health", "item_health_large"),
         {BuildPath::EntitiesOnly, "entities only: 1 item removed, 1 item added"}},
        {"item outside the world moved, still outside", in(kOutside, "2048 0 16", "0 -2048 16"),
         {BuildPath::EntitiesOnly, "entities only: 1 item moved"}},
        {"item moved to the map's origin, which the compiler passes over", in(kHealth, "64 0 16", "0 0 0"),
         {BuildPath::EntitiesOnly, "entities only: 1 item moved"}},
        {"item moved onto the world's edge", in(kHealth, "64 0 16", "1024 -1024 -1040"),
         {BuildPath::EntitiesOnly, "entities only: 1 item moved"}},

        // Full: a point entity comes to stand outside the world, or leaves it.
        {"item moved below the floor", in(kHealth, "64 0 16", "64 0 -3000"),
         {BuildPath::Full, "full: item_health moved outside the world"}},
        {"item moved just past the world's edge", in(kHealth, "64 0 16", "1024.5 0 16"),
         {BuildPath::Full, "full: item_health moved outside the world"}},
        {"item added outside", [](Entities& map) { map.push_back(Entity("\"classname\" \"ammo_cells\"\n\"origin\" \"0 0 -3000\"\n")); },
         {BuildPath::Full, "full: ammo_cells added outside the world"}},
        {"item outside moved into the world", in(kOutside, "2048 0 16", "256 0 16"),
         {BuildPath::Full, "full: ammo_cells moved into the world"}},
        {"item outside removed", [](Entities& map) { map.erase(map.begin() + kOutside); },
         {BuildPath::Full, "full: ammo_cells removed from outside the world"}},
        {"item changed and moved outside", in(kHealth, "\"origin\" \"64 0 16\"", "\"notfree\" \"1\"\n\"origin\" \"64 0 -3000\""),
         {BuildPath::Full, "full: item_health changed: now outside the world"}},
        {"light moved outside", in(kLight, "0 0 128", "0 0 4096"), {BuildPath::Full, "full: light moved outside the world"}},
        {"light's target moved outside", in(kSpotTarget, "0 64 0", "0 64 -2000"),
         {BuildPath::Full, "full: info_null moved outside the world"}},
        {"player start moved outside beside an item moved",
         [&](Entities& map) {
             // The item's move is an ordinary one and is left out of the expected reason: for a
             // full build the reason gives the cause that forced it, not a list of the edits.
             in(kHealth, "64 0 16", "64 32 16")(map);
             in(kStart, "32 32 24", "32 32 1500")(map);
         },
         {BuildPath::Full, "full: info_player_deathmatch moved outside the world"}},

        // Entities and light.
        {"light moved", in(kLight, "0 0 128", "0 0 160"), {BuildPath::EntitiesAndLight, "entities and light: 1 light moved"}},
        {"light colour changed", in(kLight, "\"300\"", "\"300\"\n\"_color\" \"1 0.5 0\""),
         {BuildPath::EntitiesAndLight, "entities and light: 1 light changed"}},
        {"light added", [](Entities& map) { map.push_back(Entity("\"classname\" \"lightJunior\"\n\"origin\" \"8 8 8\"\n")); },
         {BuildPath::EntitiesAndLight, "entities and light: 1 light added"}},
        {"entity named by a light's target moved", in(kSpotTarget, "0 64 0", "0 96 0"),
         {BuildPath::EntitiesAndLight, "entities and light: 1 light target moved"}},
        {"entity named by a light's target in the old map only",
         [&](Entities& map) {
             // After this edit no light in the new map names spot1, but the old light did and its
             // baked light depended on that entity. Its move therefore still counts as a light
             // target's, which takes the names from both maps.
             in(kSpotlight, "\"spot1\"", "\"spot2\"")(map);
             in(kSpotTarget, "0 64 0", "0 96 0")(map);
         },
         {BuildPath::EntitiesAndLight, "entities and light: 1 light changed, 1 light target moved"}},
        {"light and item moved",
         [&](Entities& map) {
             // The item is edited first and also comes first in the file, yet the light leads the
             // reason: the change that decides the path is named before the lesser one.
             in(kHealth, "64 0 16", "64 32 16")(map);
             in(kLight, "0 0 128", "0 0 160")(map);
         },
         {BuildPath::EntitiesAndLight, "entities and light: 1 light moved, 1 item moved"}},
        {"worldspawn _color changed", in(kWorld, "\"1 1 1\"", "\"1 0.9 0.8\""),
         {BuildPath::EntitiesAndLight, "entities and light: the worldspawn's _color changed"}},
        {"worldspawn _minlight and message", in(kWorld, "\"Box\"", "\"Box 2\"\n\"_minlight\" \"8\""),
         {BuildPath::EntitiesAndLight, "entities and light: the worldspawn's message and _minlight changed"}},

        {"worldspawn: four light keys",
         in(kWorld, "\"1 1 1\"", "\"1 1 0\"\n\"ambient\" \"5\"\n\"_ambient\" \"5\"\n\"_floodlight\" \"1\""),
         {BuildPath::EntitiesAndLight, "entities and light: the worldspawn's _color, ambient, _ambient and 1 more changed"}},

        // Full: geometry and what the compiler reads.
        {"worldspawn gridsize changed", in(kWorld, "\"64 64 128\"", "\"32 32 64\""),
         {BuildPath::Full, "full: the worldspawn's gridsize changed"}},
        {"brush point changed", in(kWorld, "( 128 0 0 ) ( 128 1 0 )", "( 120 0 0 ) ( 120 1 0 )"),
         {BuildPath::Full, "full: a brush changed"}},
        {"brush texture changed", in(kWorld, "base_wall/concrete", "base_wall/metal"),
         {BuildPath::Full, "full: a brush changed"}},
        {"only a texture shift", in(kWorld, "base_wall/concrete 0 0", "base_wall/concrete 8 0"),
         {BuildPath::Full, "full: a brush changed"}},
        {"patch changed", in(kWorld, "( 32 32 16 0.5 0.5 )", "( 32 32 20 0.5 0.5 )"),
         {BuildPath::Full, "full: a patch changed"}},
        {"brush entity key changed", in(kDoor, "\"100\"", "\"200\""), {BuildPath::Full, "full: a func_door changed"}},
        {"brush entities reordered", [](Entities& map) { std::swap(map[kDoor], map[kBobbing]); },
         {BuildPath::Full, "full: the order of the brush entities changed"}},
        {"brush entity added", [](Entities& map) { map.push_back(Entity("\"classname\" \"func_plat\"\n", Brush(640))); },
         {BuildPath::Full, "full: a func_plat added"}},
        {"misc_model moved", in(kModel, "0 128 0", "0 160 0"), {BuildPath::Full, "full: a misc_model changed"}},
        {"_decal entity changed", in(kDecal, "( 32 32 16 0.5 0.5 )", "( 32 32 20 0.5 0.5 )"),
         {BuildPath::Full, "full: a _decal changed"}},
        {"entity a _decal targets moved", in(kDecalTarget, "0 0 -64", "0 0 -96"),
         {BuildPath::Full, "full: an info_null that a _decal targets changed"}},
        {"_decal key on a point entity", in(kPad, "\"pad1\"", "\"pad1\"\n\"_decal\" \"1\""),
         {BuildPath::Full, "full: the _decal key of a target_position changed"}},
        {"_lightmapscale on a func_group", in(kGroup, "\"func_group\"\n", "\"func_group\"\n\"_lightmapscale\" \"0.5\"\n"),
         {BuildPath::Full, "full: a func_group changed"}},
        {"_castShadows on an item", in(kShard, "\"origin\"", "\"_castShadows\" \"1\"\n\"origin\""),
         {BuildPath::Full, "full: the _castShadows key of an item_armor_shard changed"}},
        {"item with a model key added",
         [](Entities& map) {
             // The class alone would make this an item and entities only. The model key takes it
             // out of that group, even with an origin inside the world.
             map.push_back(Entity("\"classname\" \"item_health\"\n\"model\" \"models/x.md3\"\n\"origin\" \"0 0 0\"\n"));
         },
         {BuildPath::Full, "full: an item_health with a model key added"}},
        {"light gains a brush", in(kLight, "\"300\"\n", "\"300\"\n" + Brush(768)),
         {BuildPath::Full, "full: a light with brushes or patches changed"}},
        {"unknown class changed", in(kUnknown, "0 0 0", "0 0 8"),
         {BuildPath::Full, "full: an entity of unknown class xyz_thing changed"}},
        {"class changed from item to unknown", in(kHealth, "item_health", "target_xyz2"),
         {BuildPath::Full, "full: an entity of unknown class target_xyz2 added"}},
        {"a class over two lines", [](Entities& map) { map.push_back(Entity("\"classname\" \"xyz\nthing\"\n")); },
         {BuildPath::Full, "full: an entity of unknown class xyz thing added"}},
        {"entity without a class added", [](Entities& map) { map.push_back(Entity("\"origin\" \"0 0 0\"\n")); },
         {BuildPath::Full, "full: an entity without a class added"}},
        {"worldspawn no longer first", [](Entities& map) { std::swap(map[kWorld], map[kStart]); },
         {BuildPath::Full, "full: the map's first entity is not the worldspawn"}},
    };
    const std::string before = Text(base);
    const BuildRecord record = Record(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that no edit carries over to the next and the indexes hold
        // at the start of each one.
        Entities edited = base;
        c.edit(edited);
        const BuildNow now = Now(record, Text(edited));
        // An edit that broke the map's syntax would otherwise come out as a full build for a map
        // that can't be read. ASSERT ends the whole test here, with the text shown, so the rows
        // after it don't run.
        ASSERT_TRUE(now.map) << Text(edited);
        const BuildChoice choice = ChooseBuild(record, now);
        EXPECT_EQ(choice.reason, c.expected.reason);
        EXPECT_EQ(choice.path, c.expected.path);
        // The .aas is the recorded one and BSPC is on in every row of this table, so each short
        // path must report it as there to be used again. Nothing is required of the field for a
        // full build.
        if (choice.path != BuildPath::Full) {
            EXPECT_TRUE(choice.aasExists);
        }
    }
}

// Here a row changes the state of the build and mostly leaves the map alone. The rows that also
// edit the map show which of two causes wins the path and the reason.
TEST(BuildChoice, TheBuildAroundTheMapDecidesToo)
{
    struct Case {
        const char* name;
        // Works on a BuildNow that already equals the record, so whatever it doesn't touch counts
        // as unchanged.
        std::function<void(BuildNow&)> change;
        Expected expected;
        // The last build otherwise than Record(text).
        std::function<void(BuildRecord&)> last = nullptr;
    };
    const std::string text = Text(BaseMap());
    const BuildRecord record = Record(text);
    // Turns the stage off as a whole, switches and flag together. Other rows clear only the flag,
    // and must then come out without regard to the .aas too.
    auto bspcOff = [](BuildNow& now) {
        now.stages.erase("BSPC");
        now.bspcOn = false;
    };
    // Changes only the last build. The present one still has its BSPC stage, which makes the stage
    // newly on.
    auto lastWithoutBspc = [](BuildRecord& last) { last.stages.erase("BSPC"); };
    // For asset times the rows lie on both sides of the slack: a second before the record still
    // counts as changed, and one nanosecond beyond kAssetTimeSlack no longer does. An asset
    // needn't be newer than the record to force a full build.
    const Case cases[] = {
        {"the BSP switches changed", [](BuildNow& now) { now.stages["BSP"] = "-meta -patchmeta"; },
         {BuildPath::Full, "full: the BSP switches changed"}},
        {"the LIGHT switches changed", [](BuildNow& now) { now.stages["LIGHT"] = "-fast"; },
         {BuildPath::Full, "full: the LIGHT switches changed"}},
        {"a stage on that the last build didn't run", [](BuildNow& now) { now.stages["SAMPLE"] = "-x"; },
         {BuildPath::Full, "full: the last build ran no SAMPLE stage"}},
        {"a stage off that the last build ran", [](BuildNow& now) { now.stages.erase("VIS"); },
         {BuildPath::Full, "full: the VIS stage is off now"}},
        {"the .bsp missing", [](BuildNow& now) { now.outputs.bsp = FileState{}; },
         {BuildPath::Full, "full: box.bsp is missing"}},
        {"the .bsp changed", [](BuildNow& now) { now.outputs.bsp.modified += 1; },
         {BuildPath::Full, "full: box.bsp changed since the last build"}},
        {"the .bsp of another size", [](BuildNow& now) { now.outputs.bsp.size += 1; },
         {BuildPath::Full, "full: box.bsp changed since the last build"}},
        {"the .aas changed", [](BuildNow& now) { now.outputs.aas.size = 1; },
         {BuildPath::Full, "full: box.aas changed since the last build"}},
        {"assets newer", [&](BuildNow& now) { now.newestAsset = record.recordedAt + 1; },
         {BuildPath::Full, "full: a shader or texture changed"}},
        {"assets saved a second before the record",
         [&](BuildNow& now) { now.newestAsset = record.recordedAt - 1'000'000'000; },
         {BuildPath::Full, "full: a shader or texture changed"}},
        {"assets older than the record by more than the slack",
         [&](BuildNow& now) { now.newestAsset = record.recordedAt - kAssetTimeSlack - 1; },
         {BuildPath::UpToDate, "up to date"}},
        {"a map that doesn't read", [](BuildNow& now) { now.map.reset(); },
         {BuildPath::Full, "full: the map can't be read"}},
        {"the .aas missing with BSPC on", [](BuildNow& now) { now.outputs.aas = FileState{}; },
         {BuildPath::EntitiesOnly, "entities only: box.aas is missing"}},
        {"the .aas missing with an item moved",
         [&](BuildNow& now) {
             // A missing .aas would by itself give "box.aas is missing". With a change in the map
             // as well, the expected reason names just that change, and the path is the same for
             // both.
             now.outputs.aas = FileState{};
             // The search runs over the whole map's text here, so "64 0 16" must occur first as
             // the health item's origin.
             now.map = MapContentOfText(Replaced(text, "64 0 16", "64 8 16"));
         },
         {BuildPath::EntitiesOnly, "entities only: 1 item moved"}},
        {"the .aas changed with BSPC off",
         [](BuildNow& now) {
             // The same missing file as in the row before last, but with BSPC off nothing would
             // make or use an .aas, so its absence asks for no work.
             now.outputs.aas = FileState{};
             now.bspcOn = false;
         },
         {BuildPath::UpToDate, "up to date"}},
        {"a light moved with BSPC off",
         [&](BuildNow& now) {
             now.bspcOn = false;
             now.map = MapContentOfText(Replaced(text, "0 0 128", "0 8 128"));
         },
         {BuildPath::EntitiesAndLight, "entities and light: 1 light moved"}},

        // BSPC makes only the bots' areas, from the .bsp: it doesn't decide
        // what the other stages redo.
        {"BSPC off now that the last build ran", bspcOff, {BuildPath::UpToDate, "up to date"}},
        {"BSPC off now, an item moved",
         [&](BuildNow& now) {
             bspcOff(now);
             now.map = MapContentOfText(Replaced(text, "64 0 16", "64 8 16"));
         },
         {BuildPath::EntitiesOnly, "entities only: 1 item moved"}},
        {"BSPC off now, a brush changed",
         [&](BuildNow& now) {
             // Dropping BSPC doesn't shorten anything: the changed brush still decides, as it does
             // with the stage on.
             bspcOff(now);
             now.map = MapContentOfText(Replaced(text, "( 128 0 0 ) ( 128 1 0 )", "( 120 0 0 ) ( 120 1 0 )"));
         },
         {BuildPath::Full, "full: a brush changed"}},
        // On now, it makes the .aas anew whatever one lies there.
        {"BSPC on now that the last build didn't run", [](BuildNow&) {},
         {BuildPath::EntitiesOnly, "entities only: the BSPC stage is on now"}, lastWithoutBspc},
        {"BSPC on now, an item moved",
         [&](BuildNow& now) { now.map = MapContentOfText(Replaced(text, "64 0 16", "64 8 16")); },
         {BuildPath::EntitiesOnly, "entities only: 1 item moved"}, lastWithoutBspc},
        {"BSPC on now, the .aas not as the last build left it",
         [](BuildNow& now) { now.outputs.aas.modified += 1; },
         {BuildPath::EntitiesOnly, "entities only: the BSPC stage is on now"}, lastWithoutBspc},
        {"BSPC on now with other switches than it last had", [](BuildNow& now) { now.stages["BSPC"] = "-optimize"; },
         {BuildPath::Full, "full: the BSPC switches changed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since some rows take a stage out of the last build and the shared record has to
        // stay whole for the others.
        BuildRecord last = record;
        // An empty std::function tests false, and calling one would throw. Rows that give no edit
        // of the last build use the record as it stands.
        if (c.last)
            c.last(last);
        // Made from the untouched record and not from last. Otherwise a row that takes BSPC out of
        // the last build would lose it here too, and the stage wouldn't count as newly on.
        BuildNow now = Now(record, text);
        c.change(now);
        const BuildChoice choice = ChooseBuild(last, now);
        EXPECT_EQ(choice.reason, c.expected.reason);
        EXPECT_EQ(choice.path, c.expected.path);
        // The last term stands for "the last build ran BSPC", because the only edit of the last
        // build in this table removes that stage. So with BSPC newly on, an .aas that exists is
        // still expected as false; with the flag cleared or the file missing it is false as well.
        if (choice.path != BuildPath::Full) {
            // -reach only for an .aas of the last build's BSPC.
            EXPECT_EQ(choice.aasExists, now.bspcOn && now.outputs.aas.exists && !c.last);
        }
    }

    // The present state is one that would be up to date, so the absent record is the only thing
    // that can force the full build.
    const BuildChoice none = ChooseBuild(std::nullopt, Now(record, text));
    EXPECT_EQ(none.path, BuildPath::Full);
    EXPECT_EQ(none.reason, "full: no record of an earlier build");
    // The text stops inside a brush face with every brace still open. It must give an empty result
    // and not the part read so far.
    EXPECT_FALSE(MapContentOfText("{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 )"));
}

// Many changes are named in a short reason; more changes than can be
// compared one by one are a full build.
TEST(BuildChoice, ManyChanges)
{
    Entities base = BaseMap();
    // Appended after the 17 base entities, which keeps the named indexes valid. The x runs from 0
    // to 1499, so the items from 1025 on stand outside the world, which costs nothing as long as
    // they don't cross its edge.
    for (int i = 0; i < 1500; ++i)
        base.push_back(Entity("\"classname\" \"item_health\"\n\"origin\" \"" + std::to_string(i) + " 0 0\"\n"));
    const BuildRecord record = Record(Text(base));

    Entities some = base;
    // Takes every fortieth entity from the end: with 1517 entities the hosts run from index 1516
    // down to 356, all of them appended items. The new entity is added to its host's string, so it
    // lands in the middle of the map without shifting any index used below.
    for (std::size_t i = 0; i < 30; ++i)
        some[base.size() - 1 - i * 40] +=
            Entity("\"classname\" \"ammo_rockets\"\n\"origin\" \"0 0 " + std::to_string(i) + "\"\n");
    some[kLight] = Replaced(some[kLight], "0 0 128", "0 0 160");
    some[kStart] = Replaced(some[kStart], "\"90\"", "\"0\"");
    some[kWorld] = Replaced(some[kWorld], "\"Box\"", "\"Box 2\"");
    // The fifth kind of change. The expected reason names four kinds and then says "and more", so
    // this one is counted but not named; it isn't added to the 30 items either.
    some.push_back(Entity("\"classname\" \"team_CTF_redflag\"\n\"origin\" \"0 0 0\"\n"));
    // The reason isn't in file order: the light comes first although the worldspawn opens the map,
    // and the 30 additions take up one count.
    BuildChoice choice = ChooseBuild(record, Now(record, Text(some)));
    EXPECT_EQ(choice.path, BuildPath::EntitiesAndLight);
    EXPECT_EQ(choice.reason, "entities and light: 1 light moved, the worldspawn's message changed, 1 player start "
                             "rotated, 30 items added and more");

    Entities all = base;
    // Every appended item moves from z 0 to z 1 and the base entities stay put. None of them
    // crosses the world's edge, so each move alone would be entities only; it is the 1500
    // unmatched entities on either side that go past the limit.
    for (std::size_t i = kOutside + 1; i < all.size(); ++i)
        all[i] = Replaced(all[i], " 0 0\"", " 0 1\"");
    choice = ChooseBuild(record, Now(record, Text(all)));
    EXPECT_EQ(choice.path, BuildPath::Full);
    EXPECT_EQ(choice.reason, "full: more entities changed than can be compared one by one");
}

// On a short path, BSPC's -reach gives way to -fixaas when no entity that
// makes a bot route was added, removed or changed, and the compiler has
// -fixaas; anything else keeps -reach.
TEST(BuildChoice, BotsRoutesKeptOrWorkedOutAgain)
{
    // The names form the routes: the push leads to pad1, and the trigger_teleport and the
    // target_teleporter both lead to tele1. The door is called door1 and targets doorway, a name
    // nothing bears yet, so that a row can add it. The names spare and aim are targeted by
    // nothing.
    const Entities base = {
        Entity("\"classname\" \"worldspawn\"\n\"message\" \"Routes\"\n", Brush(0) + kHull),
        Entity("\"classname\" \"info_player_deathmatch\"\n\"origin\" \"32 32 24\"\n\"angle\" \"90\"\n"),
        Entity("\"classname\" \"item_health\"\n\"origin\" \"64 0 16\"\n"),
        Entity("\"classname\" \"light\"\n\"origin\" \"0 0 128\"\n\"light\" \"300\"\n"),
        Entity("\"classname\" \"trigger_push\"\n\"target\" \"pad1\"\n", Brush(256, "common/trigger")),
        Entity("\"classname\" \"target_position\"\n\"targetname\" \"pad1\"\n\"origin\" \"256 0 512\"\n"),
        Entity("\"classname\" \"trigger_teleport\"\n\"target\" \"tele1\"\n", Brush(384, "common/trigger")),
        Entity("\"classname\" \"misc_teleporter_dest\"\n\"targetname\" \"tele1\"\n\"origin\" \"-256 0 24\"\n"),
        Entity("\"classname\" \"func_door\"\n\"targetname\" \"door1\"\n\"target\" \"doorway\"\n", Brush(512)),
        Entity("\"classname\" \"info_null\"\n\"targetname\" \"spare\"\n\"origin\" \"0 0 64\"\n"),
        Entity("\"classname\" \"weapon_rocketlauncher\"\n\"origin\" \"128 0 16\"\n"),
        Entity("\"classname\" \"target_teleporter\"\n\"targetname\" \"relay1\"\n\"target\" \"tele1\"\n"
               "\"origin\" \"0 0 0\"\n"),
        Entity("\"classname\" \"info_notnull\"\n\"targetname\" \"aim\"\n\"origin\" \"-128 0 64\"\n"),
    };
    // Indexes into the map above, in its order. Inside this test they hide the names of the outer
    // enum, whose kWorld and kStart happen to have the same values but whose other entries belong
    // to BaseMap.
    enum : std::size_t { kWorld, kStart, kItem, kLamp, kPush, kPushTarget, kTeleporter, kDestination, kDoorHere,
                         kSpare, kLauncher, kTeleporterTarget, kNotNull };
    auto in = [](std::size_t entity, const std::string& from, const std::string& to) {
        return [=](Entities& map) { map[entity] = Replaced(map[entity], from, to); };
    };
    // The pairs are copied into the returned edit, since the string passed in is a temporary that
    // is gone when the row runs. The entity goes to the end, which leaves the indexes as they are.
    auto added = [](const std::string& pairs) { return [=](Entities& map) { map.push_back(Entity(pairs)); }; };
    struct Case {
        const char* name;
        std::function<void(Entities&)> edit;
        std::string reason; // with a compiler that has -fixaas
        bool kept;          // the routes held: -fixaas
    };
    // A row that keeps the routes expects its reason to end in "; bots' routes kept", and one that
    // doesn't expects the plain reason. Near pairs show the line between them: moving the unnamed
    // info_null keeps the routes, while naming it tele1 loses them; and an info_notnull loses them
    // by moving even though nothing targets it.
    const Case cases[] = {
        {"item moved", in(kItem, "64 0 16", "64 32 16"), "entities only: 1 item moved; bots' routes kept", true},
        {"light moved", in(kLamp, "0 0 128", "0 0 160"), "entities and light: 1 light moved; bots' routes kept",
         true},
        {"player start rotated", in(kStart, "\"90\"", "\"180\""),
         "entities only: 1 player start rotated; bots' routes kept", true},
        {"worldspawn message", in(kWorld, "\"Routes\"", "\"Routes 2\""),
         "entities only: the worldspawn's message changed; bots' routes kept", true},
        {"entity named nowhere moved", in(kSpare, "0 0 64", "0 0 96"),
         "entities only: 1 info entity moved; bots' routes kept", true},
        {"item added", added("\"classname\" \"ammo_cells\"\n\"origin\" \"0 16 16\"\n"),
         "entities only: 1 item added; bots' routes kept", true},

        // Where a route ends or how it is flown.
        {"teleporter destination moved", in(kDestination, "-256 0 24", "-256 64 24"),
         "entities only: 1 teleporter destination moved", false},
        {"teleporter destination rotated",
         in(kDestination, "\"-256 0 24\"\n", "\"-256 0 24\"\n\"angle\" \"90\"\n"),
         "entities only: 1 teleporter destination rotated", false},
        {"a trigger_push's target moved", in(kPushTarget, "256 0 512", "256 0 640"),
         "entities only: 1 target entity moved", false},
        {"a launch target no push names moved", in(kNotNull, "-128 0 64", "-128 0 96"),
         "entities only: 1 info entity moved", false},
        {"a target_teleporter changed", in(kTeleporterTarget, "\"0 0 0\"", "\"0 0 8\""),
         "entities only: 1 target entity moved", false},
        {"an entity given the name a teleporter leads to", in(kSpare, "\"spare\"", "\"tele1\""),
         "entities only: 1 info entity changed", false},
        {"an entity added that targets a door", added("\"classname\" \"target_relay\"\n\"target\" \"door1\"\n"),
         "entities only: 1 target entity added", false},
        {"an entity the door targets added",
         added("\"classname\" \"info_null\"\n\"targetname\" \"doorway\"\n\"origin\" \"0 0 8\"\n"),
         "entities only: 1 info entity added", false},
        // BSPC makes rocket-jump routes into the areas of these items.
        {"rocket launcher moved", in(kLauncher, "128 0 16", "128 32 16"), "entities only: 1 item moved", false},
        {"quad damage added", added("\"classname\" \"item_quad\"\n\"origin\" \"0 -32 16\"\n"),
         "entities only: 1 item added", false},
        {"item moved beside a teleporter destination moved",
         [&](Entities& map) {
             // The item's move alone would keep the routes, as the first row shows. One change
             // that touches a route is enough to lose them for the whole build.
             in(kItem, "64 0 16", "64 32 16")(map);
             in(kDestination, "-256 0 24", "-256 64 24")(map);
         },
         "entities only: 1 item moved, 1 teleporter destination moved", false},
        {"door changed", in(kDoorHere, "\"door1\"", "\"door2\""), "full: a func_door changed", false},
    };
    const BuildRecord record = Record(Text(base));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entities edited = base;
        c.edit(edited);
        const BuildChoice choice = ChooseBuild(record, Now(record, Text(edited)));
        // ChooseBuild only finds out whether the routes still hold. Whether that is put to use
        // depends on the compiler, which KeepRoutes is told about by its second argument.
        EXPECT_EQ(choice.routesHold, c.kept);
        EXPECT_FALSE(choice.fixAas) << "only KeepRoutes chooses -fixaas";
        const BuildChoice fixing = KeepRoutes(choice, true);
        EXPECT_EQ(fixing.reason, c.reason);
        EXPECT_EQ(fixing.fixAas, c.kept);
        // A second call must leave the reason as it is, without adding the words about the routes
        // again.
        EXPECT_EQ(KeepRoutes(fixing, true).reason, fixing.reason) << "said once";
        // A compiler without -fixaas keeps -reach, and the reason says nothing of routes.
        const BuildChoice reaching = KeepRoutes(choice, false);
        // Checked for the rows where the routes hold too: holding is needed for -fixaas but isn't
        // enough without the compiler's support.
        EXPECT_FALSE(reaching.fixAas);
        EXPECT_EQ(reaching.reason, choice.reason);
    }

    // Without an .aas of the last build's BSPC nothing is kept: BSPC makes
    // the .aas whole; with BSPC off it doesn't run; up to date, nothing runs.
    Entities moved = base;
    // This move keeps the routes in the table above, so when they aren't kept below, the cause is
    // the surrounding state and not the edit.
    in(kItem, "64 0 16", "64 32 16")(moved);
    struct Around {
        const char* name;
        std::function<void(BuildNow&)> change;
        std::string reason;
    };
    // Each row takes away one condition for keeping the routes. The last puts the base map back in
    // place of the moved one, so there is no change left and the reason must be the bare "up to
    // date".
    const Around around[] = {
        {"the .aas missing", [](BuildNow& now) { now.outputs.aas = FileState{}; }, "entities only: 1 item moved"},
        {"BSPC off",
         [](BuildNow& now) {
             now.bspcOn = false;
             now.stages.erase("BSPC");
         },
         "entities only: 1 item moved"},
        {"nothing changed", [&](BuildNow& now) { now.map = MapContentOfText(Text(base)); }, "up to date"},
    };
    for (const Around& a : around) {
        SCOPED_TRACE(a.name);
        BuildNow now = Now(record, Text(moved));
        // Runs after the moved map is in place, which lets a row replace that map as well as the
        // outputs and stages.
        a.change(now);
        // The compiler is said to have -fixaas here, so its absence can't be what keeps the field
        // false.
        const BuildChoice choice = KeepRoutes(ChooseBuild(record, now), true);
        EXPECT_FALSE(choice.routesHold);
        EXPECT_FALSE(choice.fixAas);
        EXPECT_EQ(choice.reason, a.reason);
    }
}
