// The stage timings history file.

#include "StageHistory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace progress;
using namespace testsupport;

namespace {

// Takes the strings by value and moves them on, so the tests can write a timing as one short
// expression.
StageTiming Timing(std::string map, std::string stage, std::string outcome, double seconds)
{
    return StageTiming{std::move(map), std::move(stage), std::move(outcome), seconds};
}

TEST(StageHistory, LivesBesideTheSettingsFile)
{
    TempFolder config;
    // Points the settings folder at a temporary one, so the expected path does not depend on who
    // runs the test.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
    EXPECT_EQ(StageHistoryPath(), config.Path() / "Kestrova" / "Orvane.history");
}

TEST(StageHistory, LastTimeOfEachStageOfTheMap)
{
    TempFolder folder;
    const auto file = folder / "deep" / "Orvane.history";
    // Nothing has made "deep" yet, so the append has to create the folder. 1.24 seconds is stored
    // with one decimal, as 1.2.
    ASSERT_TRUE(AppendStageHistory(file, {Timing("box", "BSP", "done", 1.24), Timing("box", "LIGHT", "warnings", 60),
                                          Timing("dm1", "LIGHT", "done", 5)}));
    // For "box", BSP goes from 1.2 to 2.0 because a leaked run still counts, LIGHT keeps 60.0 past
    // the stopped run, and VIS, which only failed, gets no entry.
    ASSERT_TRUE(AppendStageHistory(file, {Timing("box", "BSP", "leaked", 2), Timing("box", "LIGHT", "stopped", 3),
                                          Timing("box", "VIS", "failed", 4)}));
    EXPECT_EQ(ReadFile(file), "box\tBSP\tdone\t1.2\nbox\tLIGHT\twarnings\t60.0\ndm1\tLIGHT\tdone\t5.0\n"
                              "box\tBSP\tleaked\t2.0\nbox\tLIGHT\tstopped\t3.0\nbox\tVIS\tfailed\t4.0\n");
    // A stopped or failed run says nothing of how long a stage takes.
    EXPECT_EQ(LastStageTimes(file, "box"), (std::map<std::string, double>{{"BSP", 2.0}, {"LIGHT", 60.0}}));
    EXPECT_EQ(LastStageTimes(file, "dm1"), (std::map<std::string, double>{{"LIGHT", 5.0}}));
    EXPECT_TRUE(LastStageTimes(file, "none").empty());
    // A file that does not exist reads as an empty history, just like an unknown map.
    EXPECT_TRUE(LastStageTimes(folder / "missing", "box").empty());
}

TEST(StageHistory, OddNamesGoThereAndBack)
{
    TempFolder folder;
    const auto file = folder / "h";
    // Tab and newline separate fields and lines in the file, and a backslash starts an escape, so
    // each must be escaped on writing and restored on reading.
    const std::string odd = "a\tb\\c\nd\re f";
    ASSERT_TRUE(AppendStageHistory(file, {Timing(odd, "copy \"x\" y", "done", 0.5)}));
    EXPECT_EQ(LastStageTimes(file, odd), (std::map<std::string, double>{{"copy \"x\" y", 0.5}}));
}

TEST(StageHistory, BadAndCutLinesAreSkipped)
{
    TempFolder folder;
    const auto file = folder / "h";
    // The good BSP line comes first on purpose: the last time wins, so a bad BSP line wrongly
    // accepted below it would replace 7.0.
    WriteFile(file, "box\tBSP\tdone\t7.0\n"
                    "garbage\n"
                    "box\tBSP\tdone\tseven\n"
                    "box\tBSP\tdone\t-1\n"
                    "box\tBSP\tdone\t1.0\textra\n"
                    "box\tVIS\tdone\tnan\n"
                    "box\tVIS\tdone\t\n"
                    "\tBSP\tdone\t1.0\n"
                    "box\tBSP\\q\tdone\t1.0\n"
                    "box\tLIGHT\tdone\t12.5\n"
                    // a crash cut the last append short
                    "box\tLIGHT\tdone\t1");
    EXPECT_EQ(LastStageTimes(file, "box"), (std::map<std::string, double>{{"BSP", 7.0}, {"LIGHT", 12.5}}));
    // The next append starts on a line of its own, so the cut line stays
    // alone and the new one reads whole.
    ASSERT_TRUE(AppendStageHistory(file, {Timing("box", "VIS", "done", 3)}));
    // The cut LIGHT line now ends in a newline, yet its "1" must still not replace 12.5. The
    // missing decimal is what tells it from a whole line.
    EXPECT_EQ(LastStageTimes(file, "box"),
              (std::map<std::string, double>{{"BSP", 7.0}, {"LIGHT", 12.5}, {"VIS", 3.0}}));
    EXPECT_NE(ReadFile(file).find("\tdone\t1\nbox\tVIS\tdone\t3.0\n"), std::string::npos);
}

TEST(StageHistory, ALongHistoryKeepsItsNewerHalf)
{
    TempFolder folder;
    const auto file = folder / "h";
    std::vector<StageTiming> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(Timing("map-with-a-rather-long-name-" + std::to_string(i), "LIGHT", "done", i));
    std::size_t appends = 0;
    // One batch comes to 48780 bytes, so an append that starts at least 50000 below the limit
    // still ends below it.
    while (std::filesystem::exists(file) ? std::filesystem::file_size(file) <= kMaxHistoryBytes - 50000 : true) {
        ASSERT_TRUE(AppendStageHistory(file, many));
        ++appends;
    }
    ASSERT_TRUE(AppendStageHistory(file, many));
    ASSERT_TRUE(AppendStageHistory(file, {Timing("last", "BSP", "done", 9)}));
    EXPECT_LE(std::filesystem::file_size(file), kMaxHistoryBytes);
    EXPECT_EQ(LastStageTimes(file, "last"), (std::map<std::string, double>{{"BSP", 9.0}}));
    // Entry 999 is the last of its batch, so it is among the newest lines and has to survive a
    // cut.
    EXPECT_EQ(LastStageTimes(file, "map-with-a-rather-long-name-999"),
              (std::map<std::string, double>{{"LIGHT", 999.0}}));
    // Every line left is whole.
    const std::string bytes = ReadFile(file);
    // A match at position 0 means the file starts with a map name, so no cut left half a line at
    // the top.
    EXPECT_EQ(bytes.rfind("map-with-a-rather-long-name-", 0), 0u);
    EXPECT_EQ(bytes.back(), '\n');
}

TEST(StageHistory, TwoProgramsAppendingWhileTheFileIsCutDownLoseNoLine)
{
    TempFolder folder;
    const auto file = folder / "h";
    // Just below the limit, so the appends below cut the file down.
    const std::string filler = "old\tLIGHT\tdone\t1.0\n";
    std::string start;
    // Stops 201 to 219 bytes below the limit. The 80 lines appended later add 1500 bytes, so they
    // are sure to cross it.
    while (start.size() + filler.size() < kMaxHistoryBytes - 200)
        start += filler;
    WriteFile(file, start);

    constexpr int kAppends = 40;
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        // Separate processes, not threads: a lock known only inside one program would not keep
        // these appends apart.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child must leave through _exit. Returning would run the rest of the tests twice and
        // let its copy of the folder object clean up files still in use.
        if (children[c] == 0) {
            bool ok = true;
            // The append stands before "&& ok", so one failure is remembered without skipping the
            // later appends.
            for (int i = 0; i < kAppends; ++i)
                ok = AppendStageHistory(file, {Timing("p" + std::to_string(c) + "-" + std::to_string(i), "BSP",
                                                      "done", 1)}) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each appended line has a map name of its own, so a single lost line shows up by name. Only
    // the old filler may go.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kAppends; ++i)
            EXPECT_FALSE(LastStageTimes(file, "p" + std::to_string(c) + "-" + std::to_string(i)).empty())
                << "lost p" << c << "-" << i;
    EXPECT_LE(std::filesystem::file_size(file), kMaxHistoryBytes);
}

TEST(StageHistory, UnwritableFolder)
{
    TempFolder folder;
    WriteFile(folder / "file", "x");
    // "file" is a regular file, so no folder can be made there, whatever rights the user has.
    EXPECT_FALSE(AppendStageHistory(folder / "file" / "h", {Timing("box", "BSP", "done", 1)}));
    // With nothing to append, the same impossible path still counts as success.
    EXPECT_TRUE(AppendStageHistory(folder / "file" / "h", {}));
}

} // namespace
