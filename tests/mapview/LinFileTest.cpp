// The leak trail file (.lin): good files as the compiler writes them, broken
// lines with their numbers, and files that can't be read.

#include "LinFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace mapview;

TEST(LinFile, ReadsPointsAndStopsAtABrokenLine)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t points;
        int errorLine; // 0: read to the end
        std::string error;
    };
    const Case cases[] = {
        {"as the compiler writes it", "128.000000 280.000000 128.000000\n0.000000 0.000000 192.000000\n", 2, 0, ""},
        {"empty", "", 0, 0, ""},
        {"blank lines, tabs, CR LF, no last line end", "\r\n1 2 3\r\n\t-4\t+5  6e1 \r\n\n7 8 9", 3, 0, ""},
        {"two numbers", "1 2 3\n1 2\n", 1, 2, "Expected three numbers, but got '1 2'"},
        {"four numbers", "1 2 3 4\n", 0, 1, "Expected three numbers, but got '1 2 3 4'"},
        {"a word", "1 2 3\n\n1 x 3\n", 1, 3, "Expected three numbers, but got '1 x 3'"},
        {"numbers run together", "1 2 3.5.5\n", 0, 1, "Expected three numbers, but got '1 2 3.5.5'"},
        {"not finite", "1 2 nan\n", 0, 1, "Expected three numbers, but got '1 2 nan'"},
        {"a lone CR ends a line", "1 2 3\r4 5 6\rx\r", 2, 3, "Expected three numbers, but got 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinFile lin = ReadLinText(c.text);
        EXPECT_EQ(lin.ok, c.errorLine == 0);
        EXPECT_EQ(lin.points.size(), c.points);
        EXPECT_EQ(lin.errorLine, c.errorLine);
        EXPECT_EQ(lin.error, c.error);
    }
    // The table only counts points, so the values are read here: tabs as separators, a plus sign,
    // and an exponent that makes 6e1 into 60.
    const LinFile lin = ReadLinText("\t-4\t+5  6e1 \n");
    ASSERT_EQ(lin.points.size(), 1u);
    EXPECT_EQ(lin.points[0].x, -4);
    EXPECT_EQ(lin.points[0].y, 5);
    EXPECT_EQ(lin.points[0].z, 60);
}

TEST(LinFile, FilesThatCantBeRead)
{
    const LinFile missing = ReadLinFile("/nonexistent/box.lin");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.errorLine, 1);
    EXPECT_EQ(missing.error, "Can't open the file: No such file or directory");

    const std::string path = ::testing::TempDir() + "/big.lin";
    // The unnamed stream closes at the end of this statement, so all 2049 bytes are on disk before
    // the reader opens the file.
    std::ofstream(path) << std::string(2048, '1') << "\n";
    LinReaderLimits small;
    small.maxFileBytes = 1024;
    // The limit of 1024 bytes is shown in whole MiB, hence the 0.
    EXPECT_EQ(ReadLinFile(path, small).error, "The file is larger than 0 MiB");
    std::remove(path.c_str());
}
