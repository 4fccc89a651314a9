// The .map reader: every form of a map's contents, read from inline texts
// and from the recorded maps, and broken texts with the line and message of
// their first error.

#include "MapReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mapview;

namespace {

// Feeds map texts and recorded files to ReadMapText and ReadMapFile and checks the MapFile that
// comes back. A good read is flattened by Outline into plain text lines, which are compared whole
// with the expected ones, so a wrong number, line or order shows up as a readable difference. A
// broken text is checked by the line and exact message of its error and by how many entities
// survive it. Points turns a plane's points into text for Outline and for the comparison of the
// Valve and classic twins, so both compare coordinates as %g prints them, to six significant
// digits.
std::string Points(const MapPlane& plane)
{
    std::string text;
    for (const Vec3& p : plane.points) {
        // %g prints at most 13 characters, as in -1.23457e-308, so three numbers with their
        // punctuation need 43 characters and the terminator. A negative zero keeps its sign and
        // prints as -0, which the expected outlines rely on.
        char one[96];
        std::snprintf(one, sizeof one, "(%g %g %g)", p.x, p.y, p.z);
        text += one;
    }
    return text;
}

// One line per entity: number@line, its pairs, then its brushes and patches.
std::vector<std::string> Outline(const MapFile& map)
{
    std::vector<std::string> lines;
    for (const MapEntity& e : map.entities) {
        // An entity with no pairs ends after its line, as in "entity 0@1". The line numbers make
        // the outline check the reader's line counting along with the contents.
        std::string line = "entity " + std::to_string(e.number) + "@" + std::to_string(e.line);
        for (const KeyValue& pair : e.pairs)
            line += " " + pair.key + "=" + pair.value + "@" + std::to_string(pair.line);
        // The entity's own line goes in before those of its brushes and patches, which start with
        // a space to show that they belong to it.
        lines.push_back(line);
        for (const MapBrush& b : e.brushes) {
            // The form is part of the text, so a brush with the right planes but the wrong form
            // still fails. A form other than the two named here prints as " brush ".
            const char* form = b.form == BrushForm::Primitives ? " brushDef " : b.form == BrushForm::Valve220 ? " valve " : " brush ";
            std::string brush = form + std::to_string(b.number) + "@" + std::to_string(b.line);
            // A plane holds a reference to its texture, not the name, so the name has to be looked
            // up in the map the plane came from.
            for (const MapPlane& plane : b.planes)
                brush += " " + Points(plane) + map.Texture(plane.texture) + "@" + std::to_string(plane.line);
            lines.push_back(brush);
        }
        // Patches follow all the brushes of the entity, whatever their order in the file. With a
        // brush, a patch and an empty brush in the file, the outline lists brush 0, brush 2 and
        // then patch 1; the numbers alone tell the file order.
        for (const MapPatch& p : e.patches) {
            // The size is printed in the order of the patch's header. The header ( 2 3 0 0 0 )
            // gives 2x3, and its points come as two rows of three, so the second number is the
            // length of a row.
            std::string patch = (p.def3 ? " patchDef3 " : " patchDef2 ") + std::to_string(p.number) + "@" +
                                std::to_string(p.line) + " " + map.Texture(p.texture) + " " + std::to_string(p.width) +
                                "x" + std::to_string(p.height);
            for (const Vec3& v : p.points) {
                char one[96];
                std::snprintf(one, sizeof one, " (%g %g %g)", v.x, v.y, v.z);
                patch += one;
            }
            lines.push_back(patch);
        }
    }
    return lines;
}

// After the texture come five required numbers and then three optional flags. There is no line
// end, so a case can put more text on the same line, such as the " 7" that makes one number too
// many.
const char* const kClassicFace = "( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) base/floor 0 0 0 0.5 0.5 0 0 0";
// Has the same points and texture as the classic face, so the two outlines differ only in the word
// for the form. Two bracketed groups of four numbers replace the first two texture numbers; three
// more numbers and the optional flags follow.
const char* const kValveFace = "( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) base/floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5 0 0 0";

} // namespace

TEST(MapReader, ReadsEveryFormOfContent)
{
    struct Case {
        const char* name;
        std::string text;
        // One element for each line of Outline. A text without entities expects an empty list and
        // still no error.
        std::vector<std::string> outline;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"only comments and blanks", "// nothing\n\n  // here\n", {}},
        {"entity with pairs in file order, quoted texts with spaces",
         "{\n\"classname\" \"worldspawn\"\n\"message\" \"a b  c\"\n\"classname\" \"again\"\n}\n",
         {"entity 0@1 classname=worldspawn@2 message=a b  c@3 classname=again@4"}},
        {"a value that spans lines", "{\n\"message\" \"one\ntwo\"\n\"x\" \"y\"\n}",
         {"entity 0@1 message=one\ntwo@2 x=y@4"}},
        {"classic brush, flags optional",
         "{\n{\n" + std::string(kClassicFace) + "\n( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) t/x 0 0 0 1 1\n}\n}\n",
         {"entity 0@1", " brush 0@2 (0 0 0)(0 1 0)(1 0 0)base/floor@3 (1 2 3)(4 5 6)(7 8 9)t/x@4"}},
        {"numbers written in other ways", "{\n{\n( -1.5 +2 3e2 ) ( .5 -0 1E-1 ) ( 0 0 0 ) t 0 0 0 1 1\n}\n}",
         {"entity 0@1", " brush 0@2 (-1.5 2 300)(0.5 -0 0.1)(0 0 0)t@3"}},
        {"brush primitives: the texture matrix is skipped",
         "{\n{\nbrushDef\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) common/caulk 0 0 0\n"
         "( 1 1 1 ) ( 2 2 2 ) ( 3 3 4 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"quoted/tex\"\n}\n}\n}\n",
         {"entity 0@1", " brushDef 0@2 (0 0 0)(0 1 0)(1 0 0)common/caulk@5 (1 1 1)(2 2 2)(3 3 4)quoted/tex@6"}},
        {"patchDef2: its control points, row after row",
         "{\n{\npatchDef2\n{\ncurve/a\n( 2 3 0 0 0 )\n(\n( ( 0 0 0 0 0 ) ( 0 1 0 0 0 ) ( 0 2 0 0 0 ) )\n"
         "( ( 1 0 0 0 0 ) ( 1 1 5 0 0 ) ( 1 2 0 0 0 ) )\n)\n}\n}\n}\n",
         {"entity 0@1", " patchDef2 0@2 curve/a 2x3 (0 0 0) (0 1 0) (0 2 0) (1 0 0) (1 1 5) (1 2 0)"}},
        {"patchDef3 has seven numbers in its header",
         "{\n{\npatchDef3\n{\ncurve/b\n( 1 2 4 4 0 0 0 )\n(\n( ( 0 0 0 0 0 ) ( 9 9 9 1 1 ) )\n)\n}\n}\n}\n",
         {"entity 0@1", " patchDef3 0@2 curve/b 1x2 (0 0 0) (9 9 9)"}},
        {"brushes and patches are numbered together",
         "{\n{\n" + std::string(kClassicFace) + "\n}\n{\npatchDef2\n{\nc\n( 1 1 0 0 0 )\n(\n( ( 1 2 3 0 0 ) )\n)\n}\n}\n"
         "{\n}\n}\n",
         {"entity 0@1", " brush 0@2 (0 0 0)(0 1 0)(1 0 0)base/floor@3", " brush 2@15",
          " patchDef2 1@5 c 1x1 (1 2 3)"}},
        {"comments anywhere, CR LF and lone CR line ends",
         "// head\r\n{ // entity\r\n\"a\" \"b\" // pair\r{\r\n" + std::string(kClassicFace) + " // face\r\n}\r\n}\r\n",
         {"entity 0@2 a=b@3", " brush 0@4 (0 0 0)(0 1 0)(1 0 0)base/floor@5"}},
        {"entities are numbered in file order", "{\n}\n{\n\"classname\" \"light\"\n}\n",
         {"entity 0@1", "entity 1@3 classname=light@4"}},
        {"Valve 220 faces, flags optional",
         "{\n{\n" + std::string(kValveFace) + "\n( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 ) t/x [ 0 1 0 -0 ] [ 0 0 -1 16 ] 90 1 1\n}\n}\n",
         {"entity 0@1", " valve 0@2 (0 0 0)(0 1 0)(1 0 0)base/floor@3 (1 2 3)(4 5 6)(7 8 9)t/x@4"}},
        {"Valve 220 numbers written in other ways",
         "{\n{\n( -1.5 +2 3e2 ) ( .5 -0 1E-1 ) ( 0 0 1e-05 ) t [ 6.123233995736766e-17 1 -0 +3 ] "
         "[ 0 0 -1 0.125 ] -0 1e+00 0.5 +1 -0 2\n}\n}",
         {"entity 0@1", " valve 0@2 (-1.5 2 300)(0.5 -0 0.1)(0 0 1e-05)t@3"}},
        {"the first Valve 220 face decides for the map: a brush before it, brushDef beside it, later entities",
         "{\n{\n}\n{\nbrushDef\n{\n( 1 1 1 ) ( 2 2 2 ) ( 3 3 4 ) ( ( 1 0 0 ) ( 0 1 0 ) ) c\n}\n}\n{\n" +
             std::string(kValveFace) + "\n}\n}\n{\n\"classname\" \"func_group\"\n{\n" + kValveFace + "\n}\n}\n",
         {"entity 0@1", " valve 0@2", " brushDef 1@4 (1 1 1)(2 2 2)(3 3 4)c@7", " valve 2@10 (0 0 0)(0 1 0)(1 0 0)base/floor@11",
          "entity 1@14 classname=func_group@15", " valve 0@16 (0 0 0)(0 1 0)(1 0 0)base/floor@17"}},
        {"brushDef first leaves the choice to the first face",
         "{\n{\nbrushDef\n{\n( 1 1 1 ) ( 2 2 2 ) ( 3 3 4 ) ( ( 1 0 0 ) ( 0 1 0 ) ) c\n}\n}\n{\n" +
             std::string(kClassicFace) + "\n}\n}\n",
         {"entity 0@1", " brushDef 0@2 (1 1 1)(2 2 2)(3 3 4)c@5", " brush 1@8 (0 0 0)(0 1 0)(1 0 0)base/floor@9"}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, since all cases share the same lines of checks.
        SCOPED_TRACE(c.name);
        const MapFile map = ReadMapText(c.text);
        // The streamed text is evaluated only when the check fails, that is, when there is an
        // error to dereference. The test goes on after a failure, so the outline of what was read
        // is shown as well.
        EXPECT_FALSE(map.error) << map.error->line << ": " << map.error->message;
        EXPECT_EQ(Outline(map), c.outline);
    }
}

TEST(MapReader, SyntaxErrorsNameTheirLine)
{
    struct Case {
        const char* name;
        std::string text;
        // The line expected in the error, counted from 1.
        int line;
        std::string message;
        // The entity being read when the error came counts as kept. A second entity broken after a
        // good one gives 2, text before the first brace gives 0, and a stray brace after a
        // finished entity gives 1.
        std::size_t entitiesKept;
    };
    // Copies as std::string, because two plain character pointers or literals can't be joined with
    // +.
    const std::string face = kClassicFace;
    const std::string valve = kValveFace;
    const Case cases[] = {
        {"a brace missing at the end", "{\n\"classname\" \"worldspawn\"\n", 2,
         "Expected '}' to close the entity of line 1, but got end of file", 1},
        {"text before the first entity", "classname worldspawn\n{\n}\n", 1, "Expected '{', but got 'classname'", 0},
        {"second entity broken after a good one", "{\n}\n\n{\n\"a\"\n}\n", 6, "Expected a value for the key \"a\", but got '}'", 2},
        {"a value missing at the end of the file", "{\n\"a\"", 2, "Expected a value for the key \"a\", but got end of file", 1},
        {"a text never closed", "{\n\"message\" \"oops\n}\n", 2,
         "Expected '\"' to end the text that starts here, but got end of file", 1},
        {"a word where a number belongs", "{\n{\n( 0 0 zero ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n}\n", 3,
         "Expected a number, but got 'zero'", 1},
        {"a number with something after it", "{\n{\n( 0 0 0x ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n}\n", 3,
         "Expected a number, but got '0x'", 1},
        {"not a finite number", "{\n{\n( 0 0 inf ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n}\n", 3,
         "Expected a number, but got 'inf'", 1},
        {"a point without its closing parenthesis", "{\n{\n( 0 0 0 ( 0 1 0 ) ( 1 0 0 ) t 0 0 0 1 1\n}\n}\n", 3,
         "Expected ')', but got '('", 1},
        {"a texture missing", "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 )\n}\n}\n", 4, "Expected a texture name, but got '}'", 1},
        {"too few texture numbers", "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t 0 0 0\n}\n}\n", 4,
         "Expected a number, but got '}'", 1},
        {"a fourth number after the flags", "{\n{\n" + face + " 7\n}\n}\n", 3, "Expected '(' or '}', but got '7'", 1},
        {"a brush never closed", "{\n{\n" + face + "\n", 3, "Expected '(' or '}', but got end of file", 1},
        {"an unknown primitive", "{\n{\nbrushDef3\n{\n}\n}\n}\n", 3,
         "Expected '(', 'brushDef', 'patchDef2' or 'patchDef3', but got 'brushDef3'", 1},
        {"brushDef without its texture matrix", "{\n{\nbrushDef\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) tex 0 0 0\n}\n}\n}\n", 5,
         "Expected '(', but got 'tex'", 1},
        {"a patch whose header is short", "{\n{\npatchDef2\n{\nc\n( 3 3 0 0 )\n(\n)\n}\n}\n}\n", 6,
         "Expected a number, but got ')'", 1},
        {"a patch row shorter than its header says",
         "{\n{\npatchDef2\n{\nc\n( 1 2 0 0 0 )\n(\n( ( 0 0 0 0 0 ) )\n)\n}\n}\n}\n", 8,
         "This row of the patch has 1 points instead of 2", 1},
        {"a patch with fewer rows than its header says",
         "{\n{\npatchDef2\n{\nc\n( 2 1 0 0 0 )\n(\n( ( 0 0 0 0 0 ) )\n)\n}\n}\n}\n", 9,
         "The patch has 1 rows instead of 2", 1},
        {"a patch of absurd size", "{\n{\npatchDef2\n{\nc\n( 100000 3 0 0 0 )\n(\n)\n}\n}\n}\n", 2,
         "A patch's size must be two whole numbers from 1 to 4096", 1},
        {"a stray closing brace", "{\n}\n}\n", 3, "Expected '{', but got '}'", 1},
        {"a parenthesis where a key belongs", "{\n( 1 2 3 )\n}\n", 2, "Expected a key, '{' or '}', but got '('", 1},
        {"a long token is cut short in the message", "{\n{\n( " + std::string(60, '7') + "x 0 0 )\n}\n}\n", 3,
         "Expected a number, but got '" + std::string(40, '7') + "...'", 1},
        {"a Valve 220 face in a map of classic faces", "{\n{\n" + face + "\n}\n{\n" + face + "\n" + valve + "\n}\n}\n", 7,
         "Valve 220 face in a map of classic faces (its first face, on line 3, is classic); the compiler reads "
         "every face of a map in one form",
         1},
        {"a classic face in a Valve 220 map, in a group",
         "{\n\"mapversion\" \"220\"\n{\n" + valve + "\n}\n}\n{\n\"classname\" \"func_group\"\n{\n" + face + "\n}\n}\n",
         10,
         "Classic face in a Valve 220 map (its first face, on line 4, is Valve 220); the compiler reads every face "
         "of a map in one form",
         2},
        {"brackets glued to the numbers, on the first face",
         "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [1 0 0 0] [0 -1 0 0] 0 1 1\n}\n}\n", 3,
         "Expected white space around the brackets of a Valve 220 face, as in '[ 1 0 0 0 ]', but got '[1'", 1},
        {"brackets glued to the numbers, on a later face",
         "{\n{\n" + valve + "\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [1 0 0 0] [0 -1 0 0] 0 1 1\n}\n}\n", 4,
         "Expected white space around the brackets of a Valve 220 face, as in '[ 1 0 0 0 ]', but got '[1'", 1},
        {"a closing bracket glued to a number",
         "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0] [ 0 -1 0 0 ] 0 1 1\n}\n}\n", 3,
         "Expected white space around the brackets of a Valve 220 face, as in '[ 1 0 0 0 ]', but got '0]'", 1},
        {"a texture axis of three numbers", "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n}\n",
         3, "Expected a number, but got ']'", 1},
        {"a texture axis of five numbers", "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n}\n",
         3, "Expected ']', but got '0'", 1},
        {"a Valve 220 face without its last scale", "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1\n}\n}\n",
         4, "Expected a number, but got '}'", 1},
        {"a later face of a Valve 220 map cut after its texture", "{\n{\n" + valve + "\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t\n}\n}\n",
         5, "Expected '[', but got '}'", 1},
        {"a bracket where the texture belongs", "{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n}\n",
         3, "Expected a texture name, but got '['", 1},
        {"a fourth number after a Valve 220 face's flags", "{\n{\n" + valve + " 7\n}\n}\n", 3,
         "Expected '(' or '}', but got '7'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapFile map = ReadMapText(c.text);
        // Has to stop here when there is no error, because the next checks dereference it. That
        // ends the whole test, so the cases after it don't run.
        ASSERT_TRUE(map.error);
        EXPECT_EQ(map.error->line, c.line);
        // Compared in full, so a change of wording in the reader has to be repeated in the table.
        EXPECT_EQ(map.error->message, c.message);
        EXPECT_EQ(map.entities.size(), c.entitiesKept);
    }
}

TEST(MapReader, RecordedMaps)
{
    const MapFile box = ReadMapFile(std::string(ORVANE_TEST_DATA) + "/box.map");
    ASSERT_FALSE(box.error);
    // Stops the test if the count is wrong, since the checks below index the entities up to 2.
    ASSERT_EQ(box.entities.size(), 3u);
    EXPECT_EQ(box.entities[0].ClassName(), "worldspawn");
    EXPECT_EQ(box.entities[0].brushes.size(), 6u);
    // A brush's line is that of its opening brace; its first face is on the next line, 52.
    EXPECT_EQ(box.entities[0].brushes[5].line, 51);
    EXPECT_EQ(box.entities[0].brushes[5].planes[0].line, 52);
    EXPECT_EQ(box.entities[1].ClassName(), "info_player_deathmatch");
    // Origin() may be empty, so it is checked before it is dereferenced.
    ASSERT_TRUE(box.entities[1].Origin());
    EXPECT_EQ(box.entities[1].Origin()->z, 40);
    EXPECT_EQ(box.entities[2].line, 67);
    // Six brushes give only two entries: a name is stored once and shared by the planes that use
    // it. The comparison also fixes their order.
    EXPECT_EQ(box.textures, (std::vector<std::string>{"base_floor/concrete", "base_wall/concrete"}));

    const MapFile longleak = ReadMapFile(std::string(ORVANE_TEST_DATA) + "/longleak.map");
    ASSERT_FALSE(longleak.error);
    ASSERT_EQ(longleak.entities.size(), 2u);
    EXPECT_EQ(longleak.entities[0].brushes.size(), 5u);
}

TEST(MapReader, ValveMapsReadAsTheirClassicTwins)
{
    // The same room written by an editor as "Quake3 (Valve)" and as classic
    // faces: the same planes, textures and entities, only the form differs.
    const MapFile valve = ReadMapFile(std::string(ORVANE_TEST_DATA) + "/room-valve.map");
    const MapFile classic = ReadMapFile(std::string(ORVANE_TEST_DATA) + "/room-classic.map");
    ASSERT_FALSE(valve.error) << valve.error->line << ": " << valve.error->message;
    ASSERT_FALSE(classic.error) << classic.error->line << ": " << classic.error->message;
    // The loops below take their bounds from the Valve map and index both maps with them, so the
    // counts must agree first, here for entities and further down for brushes and planes.
    ASSERT_EQ(valve.entities.size(), 3u);
    ASSERT_EQ(classic.entities.size(), 3u);
    EXPECT_EQ(*valve.entities[0].Value("mapversion"), "220");
    ASSERT_EQ(valve.entities[0].brushes.size(), 7u);
    EXPECT_EQ(valve.entities[0].brushes[6].line, 63);
    EXPECT_EQ(valve.entities[0].brushes[6].planes[3].line, 67);
    EXPECT_EQ(valve.entities[1].line, 73);
    for (std::size_t e = 0; e < valve.entities.size(); ++e) {
        const MapEntity& v = valve.entities[e];
        const MapEntity& c = classic.entities[e];
        EXPECT_EQ(v.ClassName(), c.ClassName());
        EXPECT_EQ(v.Origin().has_value(), c.Origin().has_value());
        ASSERT_EQ(v.brushes.size(), c.brushes.size());
        for (std::size_t b = 0; b < v.brushes.size(); ++b) {
            EXPECT_EQ(v.brushes[b].form, BrushForm::Valve220);
            EXPECT_EQ(c.brushes[b].form, BrushForm::Classic);
            ASSERT_EQ(v.brushes[b].planes.size(), c.brushes[b].planes.size());
            for (std::size_t k = 0; k < v.brushes[b].planes.size(); ++k) {
                const MapPlane& vp = v.brushes[b].planes[k];
                const MapPlane& cp = c.brushes[b].planes[k];
                EXPECT_EQ(Points(vp), Points(cp)) << "brush " << b << ", plane " << k;
                // Each index is resolved in its own map, so this compares names and not positions
                // in the two lists.
                EXPECT_EQ(valve.Texture(vp.texture), classic.Texture(cp.texture));
            }
        }
    }
    EXPECT_EQ(valve.textures, classic.textures);
}

TEST(MapReader, FilesThatCantBeRead)
{
    const MapFile missing = ReadMapFile("/nonexistent/folder/box.map");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->line, 1);
    // The part after the colon is the system's own text for a missing file.
    EXPECT_EQ(missing.error->message, "Can't open the file: No such file or directory");

    const MapFile folder = ReadMapFile(ORVANE_TEST_DATA);
    // Only the presence of an error is checked for a folder, not its wording.
    ASSERT_TRUE(folder.error);

    MapReaderLimits small;
    // Lower than the size of box.map, so an ordinary recorded map is enough to reach the limit.
    // The other limits keep their defaults.
    small.maxFileBytes = 1000;
    const MapFile big = ReadMapFile(std::string(ORVANE_TEST_DATA) + "/box.map", small);
    ASSERT_TRUE(big.error);
    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves the rest of it open.
    EXPECT_EQ(big.error->message.rfind("The file is larger than", 0), 0u) << big.error->message;
}

TEST(MapReader, KeyValuesOfAnEntity)
{
    // The first entity has two origins: "1 2" lacks a number, and the later one has spaces at both
    // ends and a plus sign. Origin() must give the later one, as -8, 16.5 and 24.
    const MapFile map = ReadMapText("{\n\"origin\" \"1 2\"\n\"angle\" \"90\"\n\"origin\" \" -8 16.5 +24 \"\n}\n"
                                    "{\n\"origin\" \"1 2 x\"\n}\n");
    ASSERT_EQ(map.entities.size(), 2u);
    const MapEntity& e = map.entities[0];
    ASSERT_TRUE(e.Origin());
    EXPECT_EQ(e.Origin()->x, -8);
    EXPECT_EQ(e.Origin()->y, 16.5);
    EXPECT_EQ(e.Origin()->z, 24);
    EXPECT_EQ(*e.Value("angle"), "90");
    // A missing key gives a null pointer, while ClassName() of an entity without that key gives an
    // empty text, so only Value() needs a check before use.
    EXPECT_EQ(e.Value("missing"), nullptr);
    EXPECT_EQ(e.ClassName(), "");
    // The third part, x, is not a number, so there is no origin at all rather than one with only
    // two coordinates read.
    EXPECT_FALSE(map.entities[1].Origin());
}
