// The fingerprint the map reader gives each brush and patch: it holds with
// white space, line ends and comments, and changes with anything of the
// brush or patch the compiler reads, in every form of face.

#include "MapContent.h"
#include "MapReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace mapview;

namespace {

// Every brush's and patch's fingerprint, in file order.
std::vector<std::uint64_t> Fingerprints(const std::string& text)
{
    // The message after the check is built only when the check fails, so the error is dereferenced
    // only when there is one.
    const MapFile map = ReadMapText(text);
    EXPECT_FALSE(map.error) << map.error->message << " on line " << map.error->line << " of\n" << text;
    std::vector<std::uint64_t> prints;
    for (const MapEntity& entity : map.entities) {
        // Within an entity the brushes come first and then the patches, wherever they stand in the
        // text. For kClassic that makes index 0 the brush and index 1 the patch.
        for (const MapBrush& brush : entity.brushes)
            prints.push_back(brush.fingerprint);
        for (const MapPatch& patch : entity.patches)
            prints.push_back(patch.fingerprint);
    }
    return prints;
}

// Changes the first occurrence only, so a pattern has to be long enough to hit the intended face.
// The text is taken by value and returned, which lets calls be nested for two changes in one case.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Replacing at npos would throw and end the test; this way the failed check above names the
    // missing pattern.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A world of one brush of each map's form and a patch, as the editors
// write them.
const std::string kClassic = "// entity 0\n"
                             "{\n"
                             "\"classname\" \"worldspawn\"\n"
                             "// brush 0\n"
                             "{\n"
                             "( -64 -64 -16 ) ( -64 -63 -16 ) ( -64 -64 -15 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n"
                             "( -64 -64 -16 ) ( -64 -64 -15 ) ( -63 -64 -16 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n"
                             "( -64 -64 -16 ) ( -63 -64 -16 ) ( -64 -63 -16 ) base_floor/tile 16 8 0 0.5 0.5 0 0 0\n"
                             "( 64 64 16 ) ( 64 65 16 ) ( 65 64 16 ) base_floor/tile 0 0 0 0.5 0.5 0 0 0\n"
                             "( 64 64 16 ) ( 65 64 16 ) ( 64 64 17 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n"
                             "( 64 64 16 ) ( 64 64 17 ) ( 64 65 16 ) base_wall/concrete 0 0 0 0.5 0.5 134217728 0 0\n"
                             "}\n"
                             "// brush 1\n"
                             "{\n"
                             "patchDef2\n"
                             "{\n"
                             "base_trim/pipe\n"
                             "( 3 3 0 0 0 )\n"
                             "(\n"
                             "( ( 0 0 0 0 0 ) ( 0 32 0 0 0.5 ) ( 0 64 0 0 1 ) )\n"
                             "( ( 32 0 16 0.5 0 ) ( 32 32 16 0.5 0.5 ) ( 32 64 16 0.5 1 ) )\n"
                             "( ( 64 0 0 1 0 ) ( 64 32 0 1 0.5 ) ( 64 64 0 1 1 ) )\n"
                             ")\n"
                             "}\n"
                             "}\n"
                             "}\n";

// The brushDef form: a face has its three points, then a texture matrix of two rows of three, and
// only then the texture's name and three flags. There are no shift, rotation or scale numbers.
const std::string kPrimitives = "{\n"
                                "\"classname\" \"worldspawn\"\n"
                                "{\n"
                                "brushDef\n"
                                "{\n"
                                "( -64 -64 -16 ) ( -64 -63 -16 ) ( -64 -64 -15 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) "
                                "base_wall/concrete 0 0 0\n"
                                "( 64 64 16 ) ( 64 65 16 ) ( 65 64 16 ) ( ( 0.0078125 0 0.5 ) ( 0 0.0078125 0 ) ) "
                                "base_floor/tile 0 0 0\n"
                                "( 0 0 -16 ) ( 1 0 -16 ) ( 0 1 -16 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) "
                                "base_floor/tile 0 0 0\n"
                                "( 0 0 16 ) ( 0 1 16 ) ( 1 0 16 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) "
                                "base_floor/tile 0 0 0\n"
                                "}\n"
                                "}\n"
                                "}\n";

// The Valve 220 form: after the texture's name stand two axes in square brackets, whose fourth
// number is the offset, then the rotation, two scales and three flags.
const std::string kValve = "{\n"
                           "\"classname\" \"worldspawn\"\n"
                           "{\n"
                           "( -64 -64 -16 ) ( -64 -63 -16 ) ( -64 -64 -15 ) base_wall/concrete [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 "
                           "0.5 0.5 0 0 0\n"
                           "( 64 64 16 ) ( 64 65 16 ) ( 65 64 16 ) base_floor/tile [ 1 0 0 8 ] [ 0 -1 0 0 ] 0 0.5 0.5 0 "
                           "0 0\n"
                           "( 0 0 -16 ) ( 1 0 -16 ) ( 0 1 -16 ) base_floor/tile [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5 0 0 0\n"
                           "( 0 0 16 ) ( 0 1 16 ) ( 1 0 16 ) base_floor/tile [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 0.5 0.5 0 0 0\n"
                           "}\n"
                           "}\n";

// The constants end their lines in a bare line feed, so one pass is enough. An end of "\r\n" is
// put in whole and not looked at again.
std::string WithLineEnds(std::string text, const std::string& end)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += end;
        else
            out += c;
    }
    return out;
}

} // namespace

// A case gives two texts that differ in one respect and says whether the fingerprints must agree.
// A print that changed with layout would cause needless work after a mere reformatting; one that
// missed a change would hide an edit from whoever compares it.
TEST(MapFingerprint, HoldsWithLayoutAndChangesWithWhatTheCompilerReads)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        bool same;
    };
    // Must be the middle row of the patch in kClassic letter for letter, as it is the pattern
    // searched for.
    const std::string patchRow = "( ( 32 0 16 0.5 0 ) ( 32 32 16 0.5 0.5 ) ( 32 64 16 0.5 1 ) )";
    // Where possible a case changes a single number, so that a token left out of the fingerprint
    // fails under its own name: the shift goes from 8 to 9, the rotation from 0 to 90. Flags
    // written as 0 0 0 and flags not written count as different, and so does the order of the
    // faces, though neither alters a plane. Keys of the entity belong to the entity and leave its
    // brushes' prints alone.
    const Case cases[] = {
        // What doesn't change the map.
        {"the same text", kClassic, kClassic, true},
        {"CR LF line ends", kClassic, WithLineEnds(kClassic, "\r\n"), true},
        {"lone CR line ends", kPrimitives, WithLineEnds(kPrimitives, "\r"), true},
        {"tabs and more spaces", kClassic,
         Replaced(Replaced(kClassic, "( 64 64 16 ) ( 64 65 16 )", "(\t64  64 16 )\t\t( 64 65   16 )"), "( 3 3 0 0 0 )",
                  "(  3\t3 0 0 0  )"),
         true},
        {"comments between and after tokens", kClassic,
         Replaced(Replaced(kClassic, "base_floor/tile 16 8", "// floor\nbase_floor/tile 16 8"), patchRow,
                  patchRow + " // the middle row"),
         true},
        {"a brush's faces broken over lines", kValve,
         Replaced(kValve, "base_floor/tile [ 1 0 0 8 ]", "base_floor/tile\n[ 1 0 0 8 ]\n"), true},
        {"the entity's keys", kClassic, Replaced(kClassic, "\"classname\" \"worldspawn\"",
                                                 "\"classname\" \"worldspawn\"\n\"message\" \"Box\""),
         true},

        // What does: classic faces.
        {"a point", kClassic,
         Replaced(kClassic, "( 64 64 16 ) ( 64 65 16 ) ( 65 64 16 )", "( 64 64 32 ) ( 64 65 32 ) ( 65 64 32 )"), false},
        {"a texture", kClassic, Replaced(kClassic, "base_floor/tile 16 8", "base_floor/clang 16 8"), false},
        {"only a texture shift", kClassic, Replaced(kClassic, "base_floor/tile 16 8", "base_floor/tile 16 9"), false},
        {"only a rotation", kClassic, Replaced(kClassic, "base_floor/tile 16 8 0", "base_floor/tile 16 8 90"), false},
        {"only a scale", kClassic, Replaced(kClassic, "16 8 0 0.5 0.5", "16 8 0 0.25 0.5"), false},
        {"content flags", kClassic, Replaced(kClassic, "0.5 0.5 134217728 0 0", "0.5 0.5 1 0 0"), false},
        {"surface flags", kClassic, Replaced(kClassic, "0.5 0.5 134217728 0 0", "0.5 0.5 134217728 4 0"), false},
        {"flags given where there were none", kClassic,
         Replaced(kClassic, "base_floor/tile 16 8 0 0.5 0.5 0 0 0", "base_floor/tile 16 8 0 0.5 0.5"), false},
        {"faces in another order", kClassic,
         Replaced(kClassic,
                  "( -64 -64 -16 ) ( -64 -63 -16 ) ( -64 -64 -15 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n"
                  "( -64 -64 -16 ) ( -64 -64 -15 ) ( -63 -64 -16 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n",
                  "( -64 -64 -16 ) ( -64 -64 -15 ) ( -63 -64 -16 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n"
                  "( -64 -64 -16 ) ( -64 -63 -16 ) ( -64 -64 -15 ) base_wall/concrete 0 0 0 0.5 0.5 0 0 0\n"),
         false},

        // Brush primitives and Valve 220.
        {"a brush primitive's texture matrix", kPrimitives,
         Replaced(kPrimitives, "( ( 0.0078125 0 0.5 )", "( ( 0.0078125 0 0.25 )"), false},
        {"a brush primitive's texture", kPrimitives,
         Replaced(kPrimitives, "base_wall/concrete 0 0 0", "base_wall/metal 0 0 0"), false},
        {"a brush primitive's flags", kPrimitives,
         Replaced(kPrimitives, "base_wall/concrete 0 0 0", "base_wall/concrete 1 0 0"), false},
        {"a Valve 220 axis", kValve, Replaced(kValve, "[ 0 1 0 0 ] [ 0 0 -1 0 ]", "[ 1 0 0 0 ] [ 0 0 -1 0 ]"), false},
        {"a Valve 220 offset", kValve, Replaced(kValve, "[ 1 0 0 8 ]", "[ 1 0 0 16 ]"), false},
        {"a Valve 220 rotation", kValve,
         Replaced(kValve, "[ 1 0 0 8 ] [ 0 -1 0 0 ] 0", "[ 1 0 0 8 ] [ 0 -1 0 0 ] 45"), false},

        // Patches.
        {"a patch's control point", kClassic,
         Replaced(kClassic, "( 32 32 16 0.5 0.5 )", "( 32 32 24 0.5 0.5 )"), false},
        {"a patch's texture coordinates", kClassic,
         Replaced(kClassic, "( 32 32 16 0.5 0.5 )", "( 32 32 16 0.5 0.75 )"), false},
        {"a patch's texture", kClassic, Replaced(kClassic, "base_trim/pipe", "base_trim/spiderbit"), false},
        {"a patch's header", kClassic, Replaced(kClassic, "( 3 3 0 0 0 )", "( 3 3 0 0 1 )"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint64_t> before = Fingerprints(c.before);
        const std::vector<std::uint64_t> after = Fingerprints(c.after);
        // Without this, a reader that found no brushes at all would pass the cases that must stay
        // the same, as two empty lists are equal.
        ASSERT_FALSE(before.empty());
        // Zero is what an entity's content holds when it has no brushes or no patches, as the next
        // test shows, so a real brush or patch must not have it.
        for (std::uint64_t print : before)
            EXPECT_NE(print, 0u);
        if (c.same) {
            EXPECT_EQ(after, before);
        } else {
            // Passes as soon as one print in the list differs; that the others hold is checked in
            // the next test.
            EXPECT_NE(after, before);
        }
    }
}

// Only the brush or patch that changed gets another fingerprint; two
// brushes alike but for their place in the file have the same one, and
// the entity's content tells them apart by their order.
TEST(MapFingerprint, BelongsToItsBrushAndTheEntityKeepsTheOrder)
{
    // Raises the patch's middle control point from 16 to 24 and leaves the brush before it as it
    // was.
    const std::string moved = Replaced(kClassic, "( 32 32 16 0.5 0.5 )", "( 32 32 24 0.5 0.5 )");
    const std::vector<std::uint64_t> before = Fingerprints(kClassic);
    const std::vector<std::uint64_t> after = Fingerprints(moved);
    // Stops the test if either list is short, as both are indexed below.
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);

    // Two brushes that differ only in their texture. One face each is enough here, since the
    // fingerprint is taken from the text of the faces and not from a closed shape.
    const std::string a = "{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t/a 0 0 0 1 1\n}\n";
    const std::string b = "{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) t/b 0 0 0 1 1\n}\n";
    // Left open on purpose: the brushes follow it, and each map below adds the closing brace
    // itself.
    const std::string world = "{\n\"classname\" \"worldspawn\"\n";
    const std::optional<incremental::MapContent> ab = incremental::MapContentOfText(world + a + b + "}\n");
    const std::optional<incremental::MapContent> ba = incremental::MapContentOfText(world + b + a + "}\n");
    const std::optional<incremental::MapContent> none = incremental::MapContentOfText(world + "}\n");
    ASSERT_TRUE(ab && ba && none);
    // The same two prints in another order must give another value, so the entity's hash can't be
    // a plain sum or exclusive or of them.
    EXPECT_NE(ab->entities[0].brushes, ba->entities[0].brushes);
    EXPECT_EQ(ab->entities[0].patches, 0u);
    EXPECT_EQ(none->entities[0].brushes, 0u);
    EXPECT_FALSE(none->entities[0].HasGeometry());
    // The world's closing brace is missing. A map that breaks off gives no content at all, not the
    // part read so far, which would look like a map with entities removed.
    EXPECT_FALSE(incremental::MapContentOfText(world + a));
}
