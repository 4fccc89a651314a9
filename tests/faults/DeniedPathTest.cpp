// The fault tests' helper itself: each way it has refuses for real while it
// is in force, and the file or folder is as it was once it ends, so a fault
// test can't leave a folder behind that nothing can remove.

#include "DeniedPath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::DeniedPath;

namespace {

// Tries a real creation instead of reading the mode bits, which do not bind a process with root's
// rights. O_EXCL also makes it fail if "new" is already there, so the file is removed again to let
// the check be repeated.
bool CanCreateIn(const fs::path& folder)
{
    const fs::path file = folder / "new";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(file.c_str());
    return true;
}

// Opens without O_CREAT or O_TRUNC, so a missing file counts as refused and the contents survive
// for the comparison at the end.
bool CanOpenForWriting(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool CanList(const fs::path& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir)
        ::closedir(dir);
    return dir != nullptr;
}

mode_t ModeOf(const fs::path& path)
{
    // Zeroed first, so a failed stat gives mode 0, which matches none of the modes expected here.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// ways is a set of flags; each case passes just one, so that no other way can stand in for it.
struct WayCase {
    const char* name;
    unsigned ways;
};

class EachWay : public ::testing::TestWithParam<WayCase> {};

TEST_P(EachWay, RefusesWritesWhileInForceAndPutsEverythingBack)
{
    testsupport::TempFolder temp;
    const fs::path folder = temp / "folder";
    const fs::path file = folder / "old";
    testsupport::WriteFile(file, "old");
    ::chmod(folder.c_str(), 0750);
    ::chmod(file.c_str(), 0640);
    {
        // The denial lasts as long as this object, so the inner block marks where it ends and the
        // checks after it see the restored folder.
        DeniedPath denied(folder, DeniedPath::Deny::Write, GetParam().ways);
        // Not every system or user can use each way, so a refusal to start skips the test.
        if (!denied.Denied())
            GTEST_SKIP() << denied.Problem();
        EXPECT_FALSE(CanCreateIn(folder)) << denied.Way();
        EXPECT_FALSE(fs::exists(folder / "new"));
    }
    EXPECT_TRUE(CanCreateIn(folder));
    EXPECT_EQ(ModeOf(folder), 0750u);
    {
        DeniedPath denied(file, DeniedPath::Deny::Write, GetParam().ways);
        // The same way has just worked on the folder, so here a failure counts as one and is not
        // skipped.
        ASSERT_TRUE(denied.Denied()) << denied.Problem();
        EXPECT_FALSE(CanOpenForWriting(file)) << denied.Way();
    }
    EXPECT_TRUE(CanOpenForWriting(file));
    // 0640 was set by hand above, so a file put back with some default mode would show.
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(testsupport::ReadFile(file), "old");
}

INSTANTIATE_TEST_SUITE_P(DeniedPath, EachWay,
                         ::testing::Values(WayCase{"ImmutableAttribute", DeniedPath::kImmutable},
                                           WayCase{"ReadOnlyBindMount", DeniedPath::kReadOnlyMount},
                                           WayCase{"BitsWithoutCapabilities", DeniedPath::kBitsWithoutCapabilities}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeniedPath, ListingIsRefusedUntilTheEndOfTheScope)
{
    testsupport::TempFolder temp;
    const fs::path folder = temp / "locked";
    testsupport::WriteFile(folder / "maps/a.map", "x");
    ::chmod(folder.c_str(), 0755);
    {
        DeniedPath denied(folder, DeniedPath::Deny::Listing);
        if (!denied.Denied())
            GTEST_SKIP() << denied.Problem();
        EXPECT_FALSE(CanList(folder)) << denied.Way();
        // The folder inside is closed too, since its path leads through the locked one.
        EXPECT_FALSE(CanList(folder / "maps"));
    }
    EXPECT_TRUE(CanList(folder / "maps"));
    EXPECT_EQ(ModeOf(folder), 0755u);
}

// No skip here: the reason must be the missing path, whatever rights the test runs with.
TEST(DeniedPath, AMissingPathIsNotDeniedAndSaysWhy)
{
    testsupport::TempFolder temp;
    DeniedPath denied(temp / "missing", DeniedPath::Deny::Write);
    EXPECT_FALSE(denied.Denied());
    EXPECT_NE(denied.Problem().find("does not exist"), std::string::npos);
}

} // namespace
