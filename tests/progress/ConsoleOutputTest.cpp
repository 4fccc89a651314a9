// Where the console output of a stage whose feedback stopped early takes up
// from what the stream brought, read from the file the runner kept.

#include "ConsoleOutput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace progress;
using namespace testsupport;

namespace {

TEST(ConsoleOutput, TheNewPartStartsAfterWhatTheStreamBrought)
{
    struct Case {
        const char* name;
        std::vector<std::string> streamed; // the stream's texts, as they came
        std::string file;                  // the console output
        std::string fresh;                 // what is news to the log
        bool matched;
        bool endsLine;
    };
    // Longer than a piece, so the comparison runs over several.
    const std::string longLine(kOutputPiece + 100, 'x');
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
        EXPECT_TRUE(ReadOutputFrom(file, fresh.from, [&](std::string_view piece) {
            EXPECT_LE(piece.size(), kOutputPiece);
            read += piece;
        }));
        EXPECT_EQ(read, c.fresh);
    }
    EXPECT_FALSE(ReadOutputFrom("/nonexistent/1.out", 0, [](std::string_view) {}));
}

} // namespace
