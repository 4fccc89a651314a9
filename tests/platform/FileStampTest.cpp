// A file's stamp changes with each way a file can change under a window that
// watches it, and stays the same while nothing happens to it.
#include "FileStamp.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes have left its
// buffer before a caller takes a stamp or sets a write time. An existing file is emptied and
// refilled, not replaced by a new one.
void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FileStamp, NothingThereHasNoStamp)
{
    testsupport::ScratchFolder folder;
    EXPECT_EQ(platform::FileStamp(folder / "missing.map"), "");
}

TEST(FileStamp, StaysWhileNothingHappens)
{
    testsupport::ScratchFolder folder;
    Write(folder / "box.map", "{\n}\n");
    const std::string stamp = platform::FileStamp(folder / "box.map");
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(platform::FileStamp(folder / "box.map"), stamp);
    // Reading it changes nothing.
    std::ifstream(folder / "box.map").get();
    EXPECT_EQ(platform::FileStamp(folder / "box.map"), stamp);
}

// Each change, made so that it alone differs from the file before.
TEST(FileStamp, ChangesWithEveryChangeOfTheFile)
{
    struct Case {
        const char* name;
        void (*change)(const fs::path& file, const fs::path& folder);
    };
    const Case cases[] = {
        {"grown",
         [](const fs::path& file, const fs::path&) { std::ofstream(file, std::ios::binary | std::ios::app) << "x"; }},
        {"rewritten in place, same size, later write time",
         [](const fs::path& file, const fs::path&) {
             const fs::file_time_type before = fs::last_write_time(file);
             // Both texts are four bytes long, so the size can't give the change away. The time is
             // then set two seconds past the old one, because two quick writes could fall within
             // one tick of the file system's clock.
             Write(file, "{\n]\n");
             fs::last_write_time(file, before + std::chrono::seconds(2));
         }},
        {"replaced by another file of the same size and write time",
         [](const fs::path& file, const fs::path& folder) {
             // The second file is made while the first still exists, so the two can't share an
             // identity. The rename carries the copied write time along.
             const fs::path other = folder / "new.map";
             Write(other, "{\n}\n");
             fs::last_write_time(other, fs::last_write_time(file));
             fs::rename(other, file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder folder;
        const fs::path file = folder / "box.map";
        Write(file, "{\n}\n");
        const std::string before = platform::FileStamp(file);
        c.change(file, folder.Path());
        const std::string after = platform::FileStamp(file);
        // An empty stamp would also differ from the one before, so the inequality alone would pass
        // for a file that was lost.
        EXPECT_FALSE(after.empty());
        EXPECT_NE(after, before);
    }
}

} // namespace
