// What is at a path through the system's own calls: missing entries, files,
// folders, read-only files, and removing and making plain files. Plain C++,
// so the same cases hold on every system.
#include "FileStatus.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

using testsupport::ReadFile;
using testsupport::ScratchFolder;

namespace {

// Without an option, permissions() replaces the whole mode, so every write bit goes. Tests that
// call this add the owner's write permission again at their end, as Windows refuses to delete a
// read-only file.
void MakeReadOnly(const std::filesystem::path& file)
{
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
}

TEST(FileStatus, TellsTheKindOfEntryAndWhyNothingIsThere)
{
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const auto file = folder.Write("file.txt", "x");
    const auto readOnly = folder.Write("read-only.txt", "x");
    MakeReadOnly(readOnly);
    std::filesystem::create_directory(folder / "folder");

    struct Case {
        const char* name;
        std::filesystem::path path;
        // 0 stands for an entry that was found. In the rows with ENOENT the two fields below are
        // never compared, since the loop looks at them only after Found().
        int errorNumber;
        platform::FileKind kind;
        bool writeMarksClear;
    };
    const Case cases[] = {
        {"a file", file, 0, platform::FileKind::Regular, false},
        {"a read-only file", readOnly, 0, platform::FileKind::Regular, true},
        {"a folder", folder / "folder", 0, platform::FileKind::Directory, false},
        {"nothing", folder / "missing.txt", ENOENT, platform::FileKind::Other, false},
        {"a missing folder", folder / "missing" / "file.txt", ENOENT, platform::FileKind::Other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // None of these entries is a link, so following links or not must give the same answer,
        // and one row serves both calls.
        for (const platform::FileStatus& status : {platform::StatusOf(c.path), platform::LinkStatusOf(c.path)}) {
            EXPECT_EQ(status.errorNumber, c.errorNumber);
            EXPECT_EQ(status.Found(), c.errorNumber == 0);
            if (status.Found()) {
                EXPECT_EQ(status.kind, c.kind);
                EXPECT_EQ(status.writeMarksClear, c.writeMarksClear);
            }
        }
    }
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

#ifndef _WIN32
TEST(FileStatus, FollowsALinkOnlyWhenAskedTo)
{
    ScratchFolder folder;
    const auto file = folder.Write("file.txt", "x");
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory, so this one leads to the file beside it.
    std::filesystem::create_symlink("file.txt", folder / "link");
    EXPECT_EQ(platform::StatusOf(folder / "link").kind, platform::FileKind::Regular);
    EXPECT_EQ(platform::LinkStatusOf(folder / "link").kind, platform::FileKind::Other);
    // A dangling link is there for the link's own status only.
    std::filesystem::create_symlink("missing.txt", folder / "dangling");
    // The same path gives two answers: following it ends at a name that isn't there, while the
    // link itself is an entry and is found.
    EXPECT_EQ(platform::StatusOf(folder / "dangling").errorNumber, ENOENT);
    EXPECT_TRUE(platform::LinkStatusOf(folder / "dangling").Found());
}
#endif

TEST(FileStatus, WriteAccessIsRefusedForReadOnlyAndMissingFiles)
{
    ScratchFolder folder;
    const auto file = folder.Write("file.txt", "x");
    EXPECT_EQ(platform::WriteAccessError(file), 0);
    EXPECT_EQ(platform::WriteAccessError(folder / "missing.txt"), ENOENT);
    MakeReadOnly(file);
#ifdef _WIN32
    const bool marksBind = true;
#else
    // The mode bits don't stop the superuser.
    const bool marksBind = ::geteuid() != 0;
#endif
    if (marksBind) {
        EXPECT_EQ(platform::WriteAccessError(file), EACCES);
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST(FileStatus, RemovesFilesAndMakesEmptyOnesOnlyWhereNothingIs)
{
    ScratchFolder folder;
    const auto file = folder.Write("file.txt", "kept");
    // The name is taken, so the call must leave the file as it is. Reading back "kept" rules out
    // that it was truncated on the way.
    platform::CreateEmptyFileIfAbsent(file);
    EXPECT_EQ(ReadFile(file), "kept");

    EXPECT_EQ(platform::RemoveFile(file), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The second removal finds nothing and returns that error number, so a caller can tell a file
    // already gone from one that was removed, which gives 0.
    EXPECT_EQ(platform::RemoveFile(file), ENOENT);

    // The removal above has freed the name, so the same call that did nothing before now makes a
    // file of size 0.
    platform::CreateEmptyFileIfAbsent(file);
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    std::filesystem::create_directory(folder / "folder");
    platform::CreateEmptyFileIfAbsent(folder / "folder");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder"));
    // Parent folders aren't made along the way: the call leaves neither the file nor "missing"
    // behind.
    platform::CreateEmptyFileIfAbsent(folder / "missing" / "file.txt");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
