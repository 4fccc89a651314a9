// The checks before compiling on a table of broken maps: what each finds,
// on which line, as an error or a warning, and where in the map.

#include "LoadedMap.h"
#include "MapChecks.h"
#include "MapReader.h"
#include "MapText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace mapview;
using maptext::BoxBrush;
using maptext::BoxFaces;
using maptext::Face;

namespace {

// A floor and a ceiling: the world spans -512..512, -512..512, -16..272;
// with its classname and braces, the worldspawn takes lines 1 to 19.
const std::string kWorldBrushes = BoxBrush({-512, -512, -16}, {512, 512, 0}) + BoxBrush({-512, -512, 256}, {512, 512, 272});

// The body must end with a newline, or the closing brace would join its last line. The braces add
// two lines to the body, and the line numbers expected below count on that.
std::string Entity(const std::string& body)
{
    return "{\n" + body + "}\n";
}

std::string PointEntityText(const char* className, const char* origin)
{
    return Entity(std::string("\"classname\" \"") + className + "\"\n\"origin\" \"" + origin + "\"\n");
}

// Built from kWorldBrushes, so it must stay below it: constants of one file are initialised in the
// order they are defined.
const std::string kWorld = Entity("\"classname\" \"worldspawn\"\n" + kWorldBrushes);
// A start that should raise no finding: z 24 lies between the floor's top at 0 and the ceiling's
// underside at 256.
const std::string kPlayer = PointEntityText("info_player_deathmatch", "0 0 24");

// Runs a map text through reading, loading and checking, and returns each finding as its printed
// line, in the order CheckMap gave them. On the way it holds every case to two more rules: each
// finding carries the check stage and the file name, and the leaks found agree with
// EntitiesOutsideWorld.
std::vector<std::string> Check(const std::string& text)
{
    const auto map = BuildLoadedMap(ReadMapText(text), "m.map");
    std::vector<std::string> lines;
    std::vector<int> outsideLines;
    for (const Problem& finding : CheckMap(*map)) {
        EXPECT_EQ(finding.stage, kCheckStage);
        EXPECT_EQ(finding.file, "m.map");
        lines.push_back(FindingLine("m.map", finding));
        // Leaks are picked out by their wording, so a change to that message in the checks must be
        // made here too, or the comparison below fails for every map that has one.
        if (finding.text.find("outside the world's brushes") != std::string::npos)
            outsideLines.push_back(finding.line);
    }
    // What a build's choice takes for outside the world is what the checks find.
    if (!map->file.error) {
        // EntitiesOutsideWorld gives entity indexes while a finding is matched by its line, so the
        // indexes are turned into lines. A text that could not be read is left out of this
        // comparison.
        std::vector<int> found;
        for (int entity : EntitiesOutsideWorld(map->file))
            found.push_back(map->file.entities[static_cast<std::size_t>(entity)].line);
        // Only this side is sorted. The other is compared as it comes, so EntitiesOutsideWorld has
        // to return its entities in file order.
        std::sort(outsideLines.begin(), outsideLines.end());
        EXPECT_EQ(found, outsideLines);
    }
    return lines;
}

// The line of the n-th (from 1) appearance of a text.
int LineOf(const std::string& text, const std::string& what, int n = 1)
{
    std::size_t at = std::string::npos;
    for (int i = 0; i < n; ++i)
        at = text.find(what, at == std::string::npos ? 0 : at + 1);
    return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// The line of an entity that follows a text.
std::string NextLine(const std::string& text)
{
    // Holds only for a text that ends in a newline, as those made by Entity do: after the 19 lines
    // of kWorld it gives "20".
    return std::to_string(1 + std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(MapChecks, FindWhatIsPlainlyWrong)
{
    // One broken or sound map and everything the checks should say of it. The findings are
    // compared whole, so a missing, extra or reordered line fails the case; an empty list means no
    // finding at all.
    struct Case {
        const char* name;
        std::string map;
        std::vector<std::string> findings;
    };
    const std::string world = kWorld;
    // The floor and ceiling come first, as brushes 0 and 1, so the bad brush is Brush 2 and the
    // player still stands inside the world. Its brace is the fourth in the text, after the
    // entity's and the two good brushes', which is what LineOf looks for.
    const std::string threePlanes = Entity("\"classname\" \"worldspawn\"\n" + kWorldBrushes + "{\n" +
                                           Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}) +
                                           Face({0, 0, 0}, {0, 0, 1}, {1, 0, 0}) +
                                           Face({0, 0, 0}, {0, 1, 0}, {0, 0, 1}) + "}\n");
    // Six good faces come before the bad one, so the brush has planes enough and only the seventh
    // face is at fault. The finding is expected on that face's own line, not on the brush's brace.
    const std::string onALine = Entity("\"classname\" \"worldspawn\"\n" + kWorldBrushes + "{\n" +
                                       BoxFaces({128, 128, 64}, {192, 192, 128}) + Face({0, 0, 0}, {1, 1, 1}, {2, 2, 2}) +
                                       "}\n");
    // The box spans z 0 to 64 round the origin, so kPlayer at (0 0 24) is well inside it, and only
    // the hint texture keeps it from being stuck.
    const std::string inHint = Entity("\"classname\" \"worldspawn\"\n" + kWorldBrushes +
                                      BoxBrush({-32, -32, 0}, {32, 32, 64}, "common/hint"));
    // A layer as one editor writes it: an empty worldspawn, the walls in a
    // func_group with its own keys.
    const std::string layered = Entity("\"classname\" \"worldspawn\"\n\"mapversion\" \"220\"\n") +
                                Entity("\"classname\" \"func_group\"\n\"_tb_type\" \"_tb_layer\"\n\"_tb_name\" "
                                       "\"Walls\"\n\"_tb_id\" \"1\"\n" +
                                       kWorldBrushes);
    // A group in the default layer holding a crate whose faces carry the
    // detail flag: still solid for a player.
    const std::string grouped =
        Entity("\"classname\" \"func_group\"\n\"_tb_type\" \"_tb_group\"\n\"_tb_name\" \"Crate\"\n\"_tb_id\" \"2\"\n{\n" +
               std::string("( -32 -32 0 ) ( -32 -31 0 ) ( -32 -32 1 ) base/crate 0 0 0 1 1 134217728 0 0\n"
                           "( -32 -32 0 ) ( -32 -32 1 ) ( -31 -32 0 ) base/crate 0 0 0 1 1 134217728 0 0\n"
                           "( -32 -32 0 ) ( -31 -32 0 ) ( -32 -31 0 ) base/crate 0 0 0 1 1 134217728 0 0\n"
                           "( 32 32 64 ) ( 32 33 64 ) ( 33 32 64 ) base/crate 0 0 0 1 1 134217728 0 0\n"
                           "( 32 32 64 ) ( 33 32 64 ) ( 32 32 65 ) base/crate 0 0 0 1 1 134217728 0 0\n"
                           "( 32 32 64 ) ( 32 32 65 ) ( 32 33 64 ) base/crate 0 0 0 1 1 134217728 0 0\n}\n"));
    // The hull spans x 1024 to 2048, which leaves the map's origin outside it. A light at (0 0 0)
    // would then count as a leak if the origin were not passed over.
    const std::string shiftedWorld = Entity("\"classname\" \"worldspawn\"\n" + BoxBrush({1024, -512, -16}, {2048, 512, 0}) +
                                            BoxBrush({1024, -512, 256}, {2048, 512, 272}));
    const Case cases[] = {
        {"a sound map", world + kPlayer + PointEntityText("light", "0 0 192"), {}},
        {"a file that can't be read, and nothing else", world + "{\n\"classname\" \"light\"\n",
         {"m.map:21: error: Expected '}' to close the entity of line 20, but got end of file"}},
        {"no worldspawn", Entity("\"classname\" \"func_door\"\n" + kWorldBrushes) + kPlayer,
         {"m.map:1: error: No worldspawn entity",
          "m.map:20: error: Entity 1: info_player_deathmatch outside the world's brushes; the map leaks there"}},
        {"no worldspawn, but a group's brushes hold the player start in",
         Entity("\"classname\" \"func_group\"\n" + kWorldBrushes) + kPlayer, {"m.map:1: error: No worldspawn entity"}},
        {"walls in a layer are the world's", layered + kPlayer + PointEntityText("light", "0 0 192"), {}},
        {"a light outside a layer's walls", layered + kPlayer + PointEntityText("light", "0 0 9000"),
         {"m.map:" + NextLine(layered + kPlayer) +
          ": error: Entity 3: light outside the world's brushes; the map leaks there"}},
        {"a player start in a layer's floor", layered + PointEntityText("info_player_start", "0 0 8"),
         {"m.map:" + NextLine(layered) +
          ": warning: Entity 2: info_player_start at (0 0 8) stands in a solid brush (entity 1, brush 0); the player "
          "is stuck"}},
        {"a player start in a group's detail brush", world + grouped + PointEntityText("info_player_start", "0 0 40"),
         {"m.map:" + NextLine(world + grouped) +
          ": warning: Entity 2: info_player_start at (0 0 40) stands in a solid brush (entity 1, brush 0); the player "
          "is stuck"}},
        {"a func_group with an origin is no point entity",
         world + kPlayer + Entity("\"classname\" \"func_group\"\n\"origin\" \"0 0 9000\"\n"), {}},
        {"a brush entity's brushes are not the world's",
         Entity("\"classname\" \"worldspawn\"\n") + Entity("\"classname\" \"func_door\"\n" + kWorldBrushes) + kPlayer,
         {"m.map:23: error: Entity 2: info_player_deathmatch outside the world's brushes; the map leaks there"}},
        {"an entity without a classname", world + kPlayer + Entity("\"origin\" \"0 0 64\"\n"),
         {"m.map:24: error: Entity 2: no classname"}},
        {"a brush of three planes", threePlanes + kPlayer,
         {"m.map:" + std::to_string(LineOf(threePlanes, "{", 4)) + ": error: Entity 0, Brush 2: fewer than four planes"}},
        {"a plane given by three points on one line", onALine + kPlayer,
         {"m.map:" + std::to_string(LineOf(onALine, "( 0 0 0 ) ( 1 1 1 )")) +
          ": error: Entity 0, Brush 2: a plane given by three points on one line"}},
        {"a light outside the world", world + kPlayer + PointEntityText("light", "0 0 9000"),
         {"m.map:24: error: Entity 2: light outside the world's brushes; the map leaks there"}},
        {"an entity at the origin is passed over, as the compiler does",
         shiftedWorld + PointEntityText("info_player_start", "1536 0 24") + PointEntityText("light", "0 0 0"), {}},
        {"no player start", world + PointEntityText("light", "0 0 192"),
         {"m.map:1: warning: No player start (info_player_deathmatch or info_player_start)"}},
        {"a player start in the floor", world + PointEntityText("info_player_start", "0 0 8"),
         {"m.map:20: warning: Entity 1: info_player_start at (0 0 8) stands in a solid brush (entity 0, brush 0); "
          "the player is stuck"}},
        {"a player start in a hint brush is free", inHint + kPlayer, {}},
        {"a team spawn is a player start", world + PointEntityText("team_CTF_redspawn", "0 0 24"), {}},
        {"several at once, sorted by line",
         Entity(kWorldBrushes) + PointEntityText("light", "0 0 9000"),
         {"m.map:1: error: No worldspawn entity", "m.map:1: error: Entity 0: no classname",
          "m.map:1: warning: No player start (info_player_deathmatch or info_player_start)",
          "m.map:19: error: Entity 1: light outside the world's brushes; the map leaks there"}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below, including those raised inside Check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.map), c.findings);
    }
}

// Checks the place a finding carries for the picture, which the printed lines compared above do
// not show in full.
TEST(MapChecks, FindingsNameTheirPlaces)
{
    const std::string text = kWorld + PointEntityText("info_player_start", "0 0 8") + PointEntityText("light", "0 0 9000") +
                             Entity("\"classname\" \"worldspawn\"\n{\n" + Face({0, 0, 0}, {0, 1, 0}, {1, 0, 0}) + "}\n");
    const auto map = BuildLoadedMap(ReadMapText(text), "m.map");
    const std::vector<Problem> findings = CheckMap(*map);
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].place.kind, PlaceKind::Point);
    ASSERT_EQ(findings[0].place.points.size(), 1u);
    EXPECT_EQ(findings[0].place.points[0].z, 8);
    EXPECT_EQ(findings[1].severity, Severity::Error);
    EXPECT_EQ(findings[1].place.points[0].z, 9000);
    // A bad brush is named by its entity and number instead of by points.
    EXPECT_EQ(findings[2].place.kind, PlaceKind::Brush);
    EXPECT_EQ(findings[2].place.entity, 3);
    EXPECT_EQ(findings[2].place.brush, 0);
}

TEST(MapChecks, GroupsAndLayersAreTheWorld)
{
    // A room as one editor writes it: a crate in the default layer, the hull
    // in the layer "Hull", a group in that layer holding a pillar and a
    // patch, a door, and the point entities of the layer.
    const auto map = LoadMap(std::string(ORVANE_TEST_DATA) + "/layers.map");
    ASSERT_FALSE(map->file.error) << map->file.error->line << ": " << map->file.error->message;
    // The indexes below rest on this order: worldspawn 0, layer 1, group 2, door 3 and point
    // entities 4 to 6.
    ASSERT_EQ(map->file.entities.size(), 7u);
    EXPECT_EQ(map->world, 0);
    std::vector<std::string> brushes;
    for (const LoadedBrush& brush : map->brushes)
        brushes.push_back(std::to_string(brush.entity) + "," + std::to_string(brush.number) + "@" +
                          std::to_string(brush.line) + (brush.world ? " world" : " entity"));
    // Numbers start again from 0 in each entity. Brushes of the layer and of the group count as
    // the world's, and only the door's does not.
    EXPECT_EQ(brushes, (std::vector<std::string>{"0,0@9 world", "1,0@26 world", "1,1@35 world", "1,2@44 world",
                                                 "1,3@53 world", "1,4@62 world", "1,5@71 world", "2,0@88 world",
                                                 "3,0@116 entity"}));
    ASSERT_EQ(map->patches.size(), 1u);
    // Patches are kept in a list of their own but share the numbering with brushes: the group's
    // pillar is number 0, so its patch is number 1.
    EXPECT_EQ(map->patches[0].entity, 2);
    EXPECT_EQ(map->patches[0].number, 1);
    EXPECT_TRUE(map->patches[0].world);
    // Brushes are found by the numbers the compiler names them with.
    const LoadedBrush* wall = map->FindBrush(1, 2);
    // The result is a pointer that is followed next, so a failed search must end the test. The
    // numbers are not a position in the list: brush 2 of entity 1 is the fourth one there.
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->line, 44);
    // The hull's bounds are the world's; the layers are no point entities.
    EXPECT_EQ(map->worldBounds.min.x, -272);
    EXPECT_EQ(map->worldBounds.max.z, 272);
    std::vector<int> points;
    for (const PointEntity& point : map->points)
        points.push_back(point.entity);
    EXPECT_EQ(points, (std::vector<int>{4, 5, 6}));

    // The second player start stands in the hull's west wall.
    std::vector<std::string> findings;
    for (const Problem& finding : CheckMap(*map))
        findings.push_back(FindingLine("layers.map", finding));
    // The whole list is compared, so the first player start, the light and the patch must raise
    // nothing. The wall named is the brush FindBrush returned above.
    EXPECT_EQ(findings, (std::vector<std::string>{
                            "layers.map:133: warning: Entity 5: info_player_deathmatch at (-264 128 40) stands in a "
                            "solid brush (entity 1, brush 2); the player is stuck"}));
}

TEST(MapChecks, RecordedMaps)
{
    EXPECT_TRUE(CheckMap(*LoadMap(std::string(ORVANE_TEST_DATA) + "/box.map")).empty());
    EXPECT_TRUE(CheckMap(*LoadMap(std::string(ORVANE_TEST_DATA) + "/room-valve.map")).empty());
    EXPECT_TRUE(CheckMap(*LoadMap(std::string(ORVANE_TEST_DATA) + "/longleak.map")).empty());
    // The loaded map is gone at the end of this statement while its findings are read below, so a
    // Problem has to own its texts and not point into the map.
    const std::vector<Problem> missing = CheckMap(*LoadMap("/nonexistent/x.map"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(FindingLine("/nonexistent/x.map", missing[0]),
              "/nonexistent/x.map:1: error: Can't open the file: No such file or directory");
}
