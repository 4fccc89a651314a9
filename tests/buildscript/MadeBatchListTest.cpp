/*
 * Checks the list of made batch files: it starts as one empty entry, which the first path replaces
 * and clearing brings back.
 */
#include "MadeBatchList.h"

#include <gtest/gtest.h>

using build::MadeBatchList;

namespace {

TEST(MadeBatchList, StartsWithOneEmptyEntryAndNoPaths)
{
    MadeBatchList list;
    EXPECT_EQ(list.Entries(), std::vector<std::string>{""});
    EXPECT_TRUE(list.Paths().empty());
}

TEST(MadeBatchList, FirstPathFillsTheEmptyEntryAndLaterOnesAreAppendedOnce)
{
    MadeBatchList list;
    list.Add("/app/a.bat");
    list.Add("/app/b.bat");
    list.Add("/app/a.bat");
    // Paths compare exactly, so this one differs from "a.bat" by its capital.
    list.Add("/app/A.bat");
    list.Add("/app/b.bat");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/app/a.bat", "/app/b.bat", "/app/A.bat"}));
    // Only the empty entry sets the two lists apart.
    EXPECT_EQ(list.Paths(), list.Entries());
}

TEST(MadeBatchList, ClearGoesBackToOneEmptyEntry)
{
    MadeBatchList list;
    list.Add("/app/a.bat");
    list.Clear();
    EXPECT_EQ(list.Entries(), std::vector<std::string>{""});
    list.Add("/app/b.bat");
    EXPECT_EQ(list.Entries(), std::vector<std::string>{"/app/b.bat"});
}

} // namespace
