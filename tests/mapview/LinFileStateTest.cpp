// When the compiler wrote a .lin file, as the system's file data tells it:
// a file that came, changed, or was renamed over the old one counts; a file
// left alone, a missing one and a folder don't.
#include "LeakTrailFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using mapview::LinFileState;
using mapview::LinFileStateOf;
using mapview::LinWrittenBetween;
using testsupport::ScratchFolder;

namespace {

TEST(LinFileState, MissingFilesAndFoldersAreNotThere)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "box.lin");
    EXPECT_FALSE(LinFileStateOf((folder / "missing.lin").string()).exists);
    EXPECT_FALSE(LinFileStateOf((folder / "box.lin").string()).exists);
    EXPECT_FALSE(LinWrittenBetween(LinFileState{}, LinFileStateOf((folder / "missing.lin").string())));
}

TEST(LinFileState, TellsWritesFromAFileLeftAlone)
{
    ScratchFolder folder;
    const std::string lin = folder.Write("box.lin", "0 0 0\n").string();
    const LinFileState first = LinFileStateOf(lin);
    ASSERT_TRUE(first.exists);
    EXPECT_EQ(first.size, 6u);
    EXPECT_GT(first.modified, 0);
    EXPECT_TRUE(LinWrittenBetween(LinFileState{}, first));
    EXPECT_EQ(LinFileStateOf(lin), first);
    EXPECT_FALSE(LinWrittenBetween(first, LinFileStateOf(lin)));

    // Another size.
    folder.Write("box.lin", "0 0 0\n1 1 1\n");
    const LinFileState longer = LinFileStateOf(lin);
    EXPECT_EQ(longer.size, 12u);
    EXPECT_TRUE(LinWrittenBetween(first, longer));

    // Another file of the same size and time renamed over it.
    const std::filesystem::path other = folder.Write("other.lin", "2 2 2\n3 3 3\n");
    std::filesystem::last_write_time(other, std::filesystem::last_write_time(lin));
    std::filesystem::rename(other, lin);
    const LinFileState renamed = LinFileStateOf(lin);
    EXPECT_EQ(renamed.size, longer.size);
    EXPECT_NE(renamed.inode, longer.inode);
    EXPECT_TRUE(LinWrittenBetween(longer, renamed));

    // The time alone.
    std::filesystem::last_write_time(lin, std::filesystem::last_write_time(lin) + std::chrono::seconds(5));
    const LinFileState touched = LinFileStateOf(lin);
    EXPECT_EQ(touched.modified - renamed.modified, 5'000'000'000LL);
    EXPECT_TRUE(LinWrittenBetween(renamed, touched));
}

} // namespace
