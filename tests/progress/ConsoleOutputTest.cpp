// Where the console output of a stage whose feedback stopped early takes up
// from what the stream brought, read from the file the runner kept.

#include "ConsoleOutput.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace progress;
using namespace testsupport;
using TempFolder = testsupport::ScratchFolder;

namespace {

// Each case adds its texts to a StreamedText, has FindNewOutput compare them with the file, then
// reads on from the offset it returns. What arrives must be the part the log has not had yet. On a
// mismatch that part is the whole file, so a line may show twice but none goes missing.
TEST(ConsoleOutput, TheNewPartStartsAfterWhatTheStreamBrought)
{
    struct Case {
        const char* name;
        std::vector<std::string> streamed; // the stream's texts, as they came
        std::string file;                  // the console output
        std::string fresh;                 // what is news to the log
        // False when the file does not begin with the whole of the streamed text; fresh is then
        // the entire file.
        bool matched;
        // Tells whether the next text starts a new line. With nothing streamed it is true, as no
        // line has been begun.
        bool endsLine;
    };
    // Longer than a piece, so the comparison runs over several.
    const std::string longLine(kOutputPiece + 100, 'x');
    // In the second case "0...1..." and "2..." make 12 bytes, so reading starts at byte 12 and
    // gives "3...4...\n". The hex escape \xbc ends only because m is no hex digit; a letter from a
    // to f there would become part of it.
    const Case cases[] = {
        {"the stream stopped after two lines", {"2 threads\n", "--- BSP ---\n"},
         "2 threads\n--- BSP ---\nentering /maps/\xc3\xbcmlaut.map\n", "entering /maps/\xc3\xbcmlaut.map\n", true,
         true},
        {"in the middle of a line", {"0...1...", "2..."}, "0...1...2...3...4...\n", "3...4...\n", true, false},
        {"nothing came", {}, "all of it\n", "all of it\n", true, true},
        {"all came", {"all of it\n"}, "all of it\n", "", true, true},
        {"longer than a piece", {longLine, "\n"}, longLine + "\nrest\n", "rest\n", true, true},
        {"the console says something else: all of it", {"2 threads\n"}, "3 threads\nmore\n", "3 threads\nmore\n",
         false, true},
        {"the console is shorter than the stream: all of it", {"2 threads\nmore\n"}, "2 threads\n", "2 threads\n",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = (folder / "1.out").string();
        WriteFile(file, c.file);
        StreamedText streamed;
        for (const std::string& text : c.streamed)
            streamed.Add(text);
        EXPECT_EQ(streamed.EndsLine(), c.endsLine);
        const NewOutput fresh = FindNewOutput(file, streamed);
        EXPECT_EQ(fresh.matched, c.matched);
        std::string read;
        // The callback may run several times for one file, so the pieces are joined before they
        // are compared.
        EXPECT_TRUE(ReadOutputFrom(file, fresh.from, [&](std::string_view piece) {
            EXPECT_LE(piece.size(), kOutputPiece);
            read += piece;
        }));
        EXPECT_EQ(read, c.fresh);
    }
    // A file that can't be opened is told by the return value, not by an exception.
    EXPECT_FALSE(ReadOutputFrom("/nonexistent/1.out", 0, [](std::string_view) {}));
}

// What a compiler's console says went wrong, as the real ones print it.
TEST(ConsoleOutput, TheErrorACompilersConsoleTellsOf)
{
    struct Case {
        const char* name;
        // Decides which marks count as an error: the same banner that means one to Q3Map2 means
        // nothing for BSPC.
        ConsoleTool tool;
        std::string file;
        // Empty when the console names no error, which a crash also leaves behind.
        std::string error;
    };
    const ConsoleTool q3map2 = ConsoleTool::Q3Map2;
    const ConsoleTool bspc = ConsoleTool::Bspc;
    // For Q3Map2 the error is the first line with text after the banner; if only "Disconnecting"
    // or nothing follows, it is the line before the banner. For BSPC it is what follows "ERROR:"
    // without the asterisks, so "ERROR: **** leaked ****" gives "leaked", while a bare "ERROR:" is
    // given as it stands.
    const Case cases[] = {
        {"a map cut in the middle of a plane", q3map2,
         "entering scripts/acc.shader\nWARNING: Couldn't find image for shader textures/NULL\n"
         "************ ERROR ************\nLine 12 is incomplete\nFile location be: /g/maps/box.map\n\n"
         "Disconnecting\n",
         "Line 12 is incomplete"},
        {"line ends of a terminal", q3map2, "************ ERROR ************\r\n\r\nLine 12 is incomplete\r\n",
         "Line 12 is incomplete"},
        {"a banner alone: the line before it", q3map2,
         "Script file /g/maps/nosuch.map was not found: No such file or directory\n"
         "************ ERROR ************\n\n",
         "Script file /g/maps/nosuch.map was not found: No such file or directory"},
        {"a banner alone before Disconnecting", q3map2,
         "Script file x was not found\n************ ERROR ************\n\nDisconnecting\n", "Script file x was not found"},
        {"warnings are no error", q3map2, "WARNING: Couldn't find image for shader textures/NULL\ndone\n", ""},
        {"a crash says nothing", q3map2, "entering /g/maps/empty.map\n", ""},
        {"BSPC found nothing to read", bspc,
         "Opened log bspc.log\nBSPC version 2.2\nno files found\nBSPC run time is     0 seconds\n", "no files found"},
        {"BSPC's own error", bspc, "------ FloodEntities -------\nWARNING: no entities inside\nERROR: **** leaked ****\n",
         "leaked"},
        {"BSPC's error without words", bspc, "ERROR:\n", "ERROR:"},
        {"BSPC went well", bspc, "writing /g/maps/box.aas\nBSPC run time is     1 seconds\n", ""},
        {"Q3Map2's banner is no BSPC error", bspc, "************ ERROR ************\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = (folder / "6.out").string();
        WriteFile(file, c.file);
        EXPECT_EQ(FindConsoleError(file, c.tool), c.error);
    }
    // A missing file gives the same empty text as a console without an error.
    EXPECT_EQ(FindConsoleError("/nonexistent/6.out", bspc), "");
}

} // namespace
