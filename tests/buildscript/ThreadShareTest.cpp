// Sharing the cores among maps built at once.
#include "ThreadShare.h"

#include <gtest/gtest.h>

using namespace build;

TEST(ThreadShare, CoresDividedByJobsAtLeastOne)
{
    EXPECT_EQ(ThreadShare(8, 2), 4);
    // Whole-number division drops the remainder: 8 cores over 3 jobs give 2 threads each, 6 in
    // all.
    EXPECT_EQ(ThreadShare(8, 3), 2);
    // 2 / 4 would come to 0, so the share is raised to 1.
    EXPECT_EQ(ThreadShare(2, 4), 1);
    EXPECT_EQ(ThreadShare(1, 1), 1);
    EXPECT_EQ(ThreadShare(4, 0), 4) << "no jobs counts as one";
    EXPECT_GE(MachineCores(), 1);
}

TEST(ThreadShare, WithThreadsAddsOrReplaces)
{
    struct Case {
        const char* options;
        int threads;
        const char* result;
    };
    // An old switch goes together with its number and the new one is put at the end. A longer word
    // such as -threadsx stays, and a count of 0 or below leaves the text as it is.
    const Case cases[] = {
        {"", 2, " -threads 2"},
        {" -fast", 2, " -fast -threads 2"},
        {" -threads 8", 2, " -threads 2"},
        {" -fast -threads 8 -filter", 4, " -fast -filter -threads 4"},
        {" -threads  8  -super 2", 1, "  -super 2 -threads 1"},
        {" -threads", 2, " -threads 2"},
        {" -threadsx 3", 2, " -threadsx 3 -threads 2"},
        {" -fast -threads 8", 0, " -fast -threads 8"},
        {" -fast", -1, " -fast"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithThreads(c.options, c.threads), c.result) << "\"" << c.options << "\" " << c.threads;
}
