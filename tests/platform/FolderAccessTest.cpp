// The platform's folder walk (entries one at a time, an entry's times and
// identity, the programs' text for names), whole-file reads, appending
// files, and the data folder, on each system.

#include "DataFolder.h"
#include "FileAccess.h"
#include "FolderListing.h"
#include "ScopedVariable.h"
#include "ScratchFolder.h"
#include "UnreadableFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using platform::EntryType;
using platform::FileKind;

namespace {

// Nanoseconds since the system clock's epoch, the unit and starting point that the checks on
// EntryTimes below compare with.
std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One second in the nanoseconds of Now(), so 600 * kSecond is ten minutes.
constexpr std::int64_t kSecond = 1'000'000'000;

// Walks one folder, without its subfolders, into a map, so tests needn't depend on the order of
// the entries. Open() is checked with EXPECT because ASSERT can't be used in a function that
// returns a value. After a failed open Next() gives nothing, and the map comes back empty.
std::map<fs::path, EntryType> Listed(const fs::path& folder)
{
    std::map<fs::path, EntryType> entries;
    platform::FolderListing listing(folder);
    EXPECT_TRUE(listing.Open()) << folder;
    platform::FolderEntry entry;
    // emplace() reports false for a name already in the map. Without that check a name handed out
    // twice would vanish in the map and the test would still pass.
    while (listing.Next(entry))
        EXPECT_TRUE(entries.emplace(entry.name, entry.type).second) << "twice: " << entry.name;
    return entries;
}

} // namespace

TEST(FolderListing, EachEntryOnceWithoutDotsAndWhatItIs)
{
    testsupport::ScratchFolder folder;
    fs::create_directories(folder / "sub");
    folder.Write("file.map", "x");
    const std::map<fs::path, EntryType> entries = Listed(folder.Path());
    // Two entries exactly: "." and ".." would make it four. The test stops here on another count,
    // because at() below throws for a name that isn't there.
    ASSERT_EQ(entries.size(), 2u);
    // A listing may leave a type Unknown (some file systems don't say).
    EXPECT_TRUE(entries.at("sub") == EntryType::Directory || entries.at("sub") == EntryType::Unknown);
    EXPECT_TRUE(entries.at("file.map") == EntryType::Other || entries.at("file.map") == EntryType::Unknown);
    EXPECT_TRUE(Listed(folder / "sub").empty());

    // A path that isn't there and a path that is a plain file both fail to open, and asking such a
    // listing for an entry must return false.
    for (const fs::path& unlisted : {folder / "missing", folder / "file.map"}) {
        platform::FolderListing listing(unlisted);
        EXPECT_FALSE(listing.Open()) << unlisted;
        platform::FolderEntry entry;
        EXPECT_FALSE(listing.Next(entry));
    }
}

TEST(FolderListing, NamesBeyondAscii)
{
    testsupport::ScratchFolder folder;
#ifdef _WIN32
    const fs::path latin = L"\u00e9t\u00e9.map";
    const fs::path cyrillic = L"\u0416.map";
    std::ofstream(folder.Path() / latin) << "x";
    std::ofstream(folder.Path() / cyrillic) << "x";
    const std::map<fs::path, EntryType> entries = Listed(folder.Path());
    EXPECT_EQ(entries.count(latin), 1u);
    EXPECT_EQ(entries.count(cyrillic), 1u);
    // The expected bytes hold for code page 1252 alone, where \xE9 is the accented letter. It has
    // no Cyrillic, so that name must give nullopt and not a text with a replacement character.
    if (::GetACP() == 1252) {
        EXPECT_EQ(platform::SystemTextOfPath(latin), std::optional<std::string>("\xE9t\xE9.map"));
        EXPECT_EQ(platform::PathOfSystemText("\xE9t\xE9.map"), latin);
        EXPECT_EQ(platform::SystemTextOfPath(cyrillic), std::nullopt);
    }
    // What the code page can write goes there and back, and names the file.
    const std::optional<std::string> text = platform::SystemTextOfPath(folder.Path() / latin);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::TimesOf(platform::PathOfSystemText(*text)).kind, FileKind::Regular);
#else
    // \xC3\xA9 is valid UTF-8, but \xFF never occurs in it, so the name as a whole isn't valid. It
    // must still pass through the listing and both conversions byte for byte.
    const fs::path name = "\xC3\xA9t\xC3\xA9\xFF.map"; // bytes, UTF-8 or not
    folder.Write(name.string(), "x");
    EXPECT_EQ(Listed(folder.Path()).count(name), 1u);
    EXPECT_EQ(platform::SystemTextOfPath(name), std::optional<std::string>(name.string()));
    EXPECT_EQ(platform::PathOfSystemText(name.string()), name);
#endif
}

TEST(EntryTimes, SizeKindTimesAndIdentity)
{
    testsupport::ScratchFolder folder;
    const fs::path file = folder.Write("a.bsp", "IBSP....");
    const fs::path other = folder.Write("b.bsp", "IBSP");
    const platform::EntryTimes times = platform::TimesOf(file);
    ASSERT_TRUE(times.Found());
    EXPECT_EQ(times.kind, FileKind::Regular);
    EXPECT_EQ(times.size, 8u);
    // Ten minutes of leeway absorb a coarse file time or a slow run, and still rule out a time in
    // the wrong unit or from a much earlier epoch.
    EXPECT_GT(times.modified, Now() - 600 * kSecond);
    EXPECT_GT(times.changed, Now() - 600 * kSecond);

    // The write time as set, to the system's precision (Windows: 100 ns).
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(file, old);
    const platform::EntryTimes dated = platform::TimesOf(file);
    // The time was set 365 days back and the limit is 300 days, which leaves 65 days of room for
    // rounding.
    EXPECT_LT(dated.modified, Now() - 300 * 86400 * kSecond);
    EXPECT_GT(dated.changed, Now() - 600 * kSecond); // the change of its time is itself new
    // Setting the write time alters neither half of the identity, so a file can be recognised by
    // device and fileId after its times have changed.
    EXPECT_EQ(dated.device, times.device);
    EXPECT_EQ(dated.fileId, times.fileId);
    EXPECT_NE(platform::TimesOf(other).fileId, times.fileId);

    const platform::EntryTimes dir = platform::TimesOf(folder.Path());
    EXPECT_EQ(dir.kind, FileKind::Directory);
    EXPECT_EQ(platform::TimesOf(folder / "missing").errorNumber, ENOENT);
    EXPECT_EQ(platform::LinkTimesOf(folder / "missing").errorNumber, ENOENT);
    // For a plain file there is no link to follow, so both calls must name the same file.
    EXPECT_EQ(platform::LinkTimesOf(file).fileId, times.fileId);
}

#ifdef _WIN32
// What Windows spells otherwise: a path with a drive letter and either
// separator names the same file; a copy keeps its source's write time but
// is a new file, which its change (or creation) time tells.
TEST(EntryTimes, WindowsPathsAndCopies)
{
    testsupport::ScratchFolder folder;
    const fs::path file = folder.Write("a.tga", "x");
    std::wstring forward = file.native();
    // Makes sure that the path begins with a drive letter, a colon and a backslash. Otherwise the
    // replacement below wouldn't test the spelling it is meant for.
    ASSERT_EQ(forward.substr(1, 2), L":\\");
    std::replace(forward.begin(), forward.end(), L'\\', L'/');
    const platform::EntryTimes times = platform::TimesOf(file);
    EXPECT_EQ(platform::TimesOf(forward).fileId, times.fileId);
    EXPECT_EQ(platform::TimesOf(forward).device, times.device);
    EXPECT_EQ(platform::TimesOf(L"Q:\\no\\such\\file").errorNumber, ENOENT);

    // Ageing the source by a year sets the two times of the copy far apart: the write time it
    // takes over is old, and the time of its own making is new.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    const fs::path copy = folder / "copy.tga";
    // TRUE makes the copy fail if the target exists, so the file examined next is one that this
    // call has made.
    ASSERT_TRUE(::CopyFileW(file.c_str(), copy.c_str(), TRUE));
    const platform::EntryTimes copied = platform::TimesOf(copy);
    EXPECT_EQ(copied.modified, platform::TimesOf(file).modified);
    EXPECT_GT(copied.changed, Now() - 600 * kSecond);
    EXPECT_NE(copied.fileId, times.fileId);
}
#else
TEST(EntryTimes, LinksFollowedOrNot)
{
    testsupport::ScratchFolder folder;
    const fs::path file = folder.Write("a.tga", "xy");
    fs::create_symlink(file, folder / "link");
    EXPECT_EQ(platform::TimesOf(folder / "link").kind, FileKind::Regular);
    // The two bytes of "xy" are the target's size. A link's own size would be the length of the
    // path it holds.
    EXPECT_EQ(platform::TimesOf(folder / "link").size, 2u);
    EXPECT_EQ(platform::LinkTimesOf(folder / "link").kind, FileKind::Other);
    // The link is an entry of its own with its own fileId, so unfollowed it must not be taken for
    // the file it leads to.
    EXPECT_NE(platform::LinkTimesOf(folder / "link").fileId, platform::TimesOf(file).fileId);
    EXPECT_EQ(Listed(folder.Path()).at("link"), EntryType::Link);
}
#endif

TEST(WholeFile, ReadOrWhyNot)
{
    testsupport::ScratchFolder folder;
    // The length is given because a string made from the literal alone would end at the zero byte.
    // The \r\n would also show a read in text mode, which turns it into \n on Windows.
    const fs::path file = folder.Write("f", std::string("a\0b\r\n", 5));
    // The limit is inclusive: five bytes may be read with a limit of 5. With 4, below, the file is
    // refused as too large and no part of it is handed over.
    platform::WholeFile read = platform::ReadWholeFile(file, 5);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, std::string("a\0b\r\n", 5));

    read = platform::ReadWholeFile(file, 4);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.tooLarge);
    EXPECT_TRUE(read.bytes.empty());

    read = platform::ReadWholeFile(folder.Path(), 100);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.notAFile);

    read = platform::ReadWholeFile(folder / "missing", 100);
    EXPECT_FALSE(read.ok);
    // A failure to open is told apart from the refusals above, and here the system's error number
    // and a text for it come along.
    EXPECT_FALSE(read.opened);
    EXPECT_EQ(read.errorNumber, ENOENT);
    EXPECT_FALSE(read.errorText.empty());

    // The object has a name so that it lasts until the end of the test. A temporary would be gone
    // before the read.
    const testsupport::UnreadableFile held(folder / "held");
    read = platform::ReadWholeFile(folder / "held", 100);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.errorNumber, testsupport::UnreadableFile::ErrorNumber());
}

TEST(AppendingFile, WritesGoToTheEndWhoeverWroteLast)
{
    testsupport::ScratchFolder folder;
    const fs::path file = folder / "log";
    platform::AppendingFile log(file, platform::FileAccess::UserAlone, platform::AppendMode::ReadAndWrite);
    ASSERT_TRUE(log.Open());
    EXPECT_EQ(log.Size(), std::optional<std::uint64_t>(0));
    // The file is empty, so even offset 0 lies past the end, and the answer is no value instead of
    // a zero byte.
    EXPECT_EQ(log.ByteAt(0), std::nullopt);
    ASSERT_TRUE(log.Append("one\n"));
    // Another writer between two appends: the next one still goes after it.
    {
        // This opens the same file a second time while log stays open. A writer that kept its own
        // position would next write at offset 4, over "two".
        platform::AppendingFile other(file, platform::FileAccess::Everyone, platform::AppendMode::WriteOnly);
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.Append("two\n"));
        std::string none;
        EXPECT_FALSE(other.ReadAll(none)); // opened for writing alone
    }
    ASSERT_TRUE(log.Append("three"));
    EXPECT_TRUE(log.Flush());
    // 4 bytes of "one\n", 4 of "two\n" and 5 of "three" make 13. Offset 12 is therefore the last
    // byte, and offset 4 the first one of the other writer.
    EXPECT_EQ(log.Size(), std::optional<std::uint64_t>(13));
    EXPECT_EQ(log.ByteAt(12), std::optional<char>('e'));
    EXPECT_EQ(log.ByteAt(4), std::optional<char>('t'));
    std::string bytes;
    ASSERT_TRUE(log.ReadAll(bytes));
    EXPECT_EQ(bytes, "one\ntwo\nthree");
    EXPECT_EQ(testsupport::ScratchFolder::Read(file), "one\ntwo\nthree");

    platform::AppendingFile nowhere(folder / "missing" / "log", platform::FileAccess::Everyone,
                                    platform::AppendMode::WriteOnly);
    // The folder above the file isn't made, so the open fails. Error() keeps the reason, and a
    // later Append() reports failure.
    EXPECT_FALSE(nowhere.Open());
    EXPECT_EQ(nowhere.Error(), ENOENT);
    EXPECT_FALSE(nowhere.Append("x"));
}

#ifdef _WIN32
TEST(DataFolder, KestrovaInTheRoamingApplicationData)
{
    {
        // The inner block ends this setting before the variable is set again below, so the two
        // never overlap.
        const testsupport::ScopedVariable appData("APPDATA", "D:\\Profiles\\a mapper");
        EXPECT_EQ(platform::DataFolder().native(), L"D:\\Profiles\\a mapper\\Kestrova");
    }
    // Without the variable, the shell's known folder.
    const testsupport::ScopedVariable appData("APPDATA", std::nullopt);
    const std::wstring folder = platform::DataFolder().native();
    // The user's part of the path differs from machine to machine, so only the drive at the front
    // and the folders at the end are compared.
    EXPECT_EQ(folder.substr(1, 2), L":\\") << platform::DataFolder();
    const std::wstring end = L"\\Roaming\\Kestrova";
    // Stops the test on a path that is too short. The subtraction below is unsigned and would wrap
    // to a huge offset, for which substr() throws.
    ASSERT_GT(folder.size(), end.size());
    EXPECT_EQ(folder.substr(folder.size() - end.size()), end) << platform::DataFolder();
}
#else
TEST(DataFolder, TheSettingsFolder)
{
    {
        const testsupport::ScopedVariable xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(platform::DataFolder(), fs::path("/cfg/Kestrova"));
    }
    // With XDG_CONFIG_HOME unset the folder comes from HOME, with .config added in between. Both
    // variables are set here, so the result doesn't depend on who runs the test.
    const testsupport::ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
    const testsupport::ScopedVariable home("HOME", "/home/mapper");
    EXPECT_EQ(platform::DataFolder(), fs::path("/home/mapper/.config/Kestrova"));
}
#endif
