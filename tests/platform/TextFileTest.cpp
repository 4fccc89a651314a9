// The text file services through the system's own calls: what a caller gets
// for a missing file and a folder, lines as read, and files replaced whole.
// Plain C++, so the same cases hold on every system.
#include "TextFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#endif

using testsupport::ScratchFolder;

namespace {

// No file but `name` is left in the folder (no temporary file).
void ExpectOnlyFile(const ScratchFolder& folder, const std::string& name)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // Comparing the whole list fails for a leftover file as well as for a missing one. Directory
    // order is unspecified, but with one expected name it can't matter.
    EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST(TextFile, ReadsLinesWithEveryEnding)
{
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Bytes outside ASCII go through as they are.
    const auto file = folder.Write("lines.txt", "one\r\ntwo\rthree\n\nfour \xE9\r\n");
    const platform::TextLines read = platform::ReadTextLines(file);
    ASSERT_TRUE(read.ok) << read.errorText;
    EXPECT_EQ(read.errorNumber, 0);
    // "\r\n" ends one line, not two, and a lone "\r" ends "two". The "\n\n" gives the empty fourth
    // line, while the ending after the last line adds no empty sixth one.
    EXPECT_EQ(read.lines, (std::vector<std::string>{"one", "two", "three", "", "four \xE9"}));
}

TEST(TextFile, ReadsAFileLargerThanOneBuffer)
{
    ScratchFolder folder;
    std::string bytes;
    // This makes 228,890 bytes. A "\r\n" pair cut by the end of a read buffer and taken for two
    // endings would raise the count above 20000.
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    const platform::TextLines read = platform::ReadTextLines(folder.Write("big.txt", bytes));
    ASSERT_TRUE(read.ok) << read.errorText;
    // Stops the test here on a wrong count, since back() on an empty list is undefined.
    ASSERT_EQ(read.lines.size(), 20000u);
    EXPECT_EQ(read.lines.back(), "line 19999");
}

TEST(TextFile, ReadFailuresSayWhy)
{
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::filesystem::path file;
        int errorNumber;
    };
    // On POSIX systems a folder can often be opened for reading and fails only at the read itself,
    // so this case covers an error that comes after a successful open.
    std::filesystem::create_directory(folder / "sub");
    const Case cases[] = {
        {"missing file", folder / "missing.txt", ENOENT},
        {"missing folder", folder / "nowhere" / "missing.txt", ENOENT},
        {"a folder", folder / "sub", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::TextLines read = platform::ReadTextLines(c.file);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.errorNumber, c.errorNumber);
        EXPECT_FALSE(read.errorText.empty());
        EXPECT_TRUE(read.lines.empty());
    }
}

TEST(TextFile, WritesNewAndReplacesWholeFiles)
{
    // Both writers must keep the same promises, so each round runs the same steps in a fresh
    // folder.
    for (bool privateFile : {false, true}) {
        SCOPED_TRACE(privateFile ? "private" : "plain");
        ScratchFolder folder;
        const auto file = folder / "state.txt";
        auto write = [&](const std::string& bytes) {
            return privateFile ? platform::WritePrivateFileAtomically(file, bytes)
                               : platform::WriteFileAtomically(file, bytes);
        };
        platform::WriteResult written = write("first\r\n");
        ASSERT_TRUE(written.ok) << written.errorText;
        EXPECT_EQ(ScratchFolder::Read(file), "first\r\n");
        // A shorter text over a longer one leaves nothing of the old.
        written = write("2\r\n");
        ASSERT_TRUE(written.ok) << written.errorText;
        EXPECT_EQ(ScratchFolder::Read(file), "2\r\n");
        // Empty text has to leave a file of no bytes, not remove the file or keep the old text.
        written = write("");
        ASSERT_TRUE(written.ok) << written.errorText;
        EXPECT_EQ(ScratchFolder::Read(file), "");
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        // Checked after three writes, so a temporary file left by one of them would show up.
        ExpectOnlyFile(folder, "state.txt");
    }
}

#ifdef _WIN32
// Every entry of the file's access list is for the user running us or for
// the system itself (Wine always shows the system, mapping the list from
// the Unix mode), and one is the user's.
void ExpectUserAlone(const std::filesystem::path& file)
{
    // dacl will point into the block that descriptor owns. Only descriptor is freed, and only once
    // the entries have been read.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // A null list means full access for everybody, so it must fail here rather than pass as a list
    // without foreign entries.
    ASSERT_NE(dacl, nullptr);
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // The first call has no buffer and is expected to fail. It only reports the size needed, and
    // the second call fills the buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string user(size, '\0');
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
    ::CloseHandle(token);
    // The SID lies inside the `user` buffer, which therefore has to stay alive and unchanged
    // through the loop.
    const PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    int userEntries = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // The cast below is for the layout of a plain allow entry, so other types are passed over
        // first.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        // The SID is stored in the entry itself, beginning at SidStart, so the address of that
        // field is the SID's address.
        PSID sid = const_cast<DWORD*>(&static_cast<const ACCESS_ALLOWED_ACE*>(ace)->SidStart);
        if (::EqualSid(sid, userSid)) {
            ++userEntries;
            continue;
        }
        EXPECT_TRUE(::IsWellKnownSid(sid, WinLocalSystemSid)) << "access granted to another than the user, entry " << i;
    }
    // None would mean the user can't open the file through an entry of their own, and more than
    // one that entries were doubled.
    EXPECT_EQ(userEntries, 1);
    ::LocalFree(descriptor);
}
#else
void ExpectUserAlone(const std::filesystem::path& file)
{
    using std::filesystem::perms;
    // The mask leaves the nine read, write and execute bits, and they must equal 0600 exactly: a
    // bit for group or others fails, and so does a missing owner bit.
    EXPECT_EQ(std::filesystem::status(file).permissions() & perms::all, perms::owner_read | perms::owner_write);
}
#endif

TEST(TextFile, PrivateFilesAreTheUsersAlone)
{
    ScratchFolder folder;
    const auto file = folder / "password.txt";
    // Over a file anybody could read, too.
    folder.Write("password.txt", "old");
    const platform::WriteResult written = platform::WritePrivateFileAtomically(file, "secret");
    ASSERT_TRUE(written.ok) << written.errorText;
    EXPECT_EQ(ScratchFolder::Read(file), "secret");
    // The new file must not take over the wider access of the one it replaced.
    ExpectUserAlone(file);
}

TEST(TextFile, WriteIntoAMissingFolderFailsAndLeavesNothing)
{
    for (bool privateFile : {false, true}) {
        SCOPED_TRACE(privateFile ? "private" : "plain");
        ScratchFolder folder;
        const auto file = folder / "nowhere" / "state.txt";
        const platform::WriteResult written = privateFile ? platform::WritePrivateFileAtomically(file, "x")
                                                          : platform::WriteFileAtomically(file, "x");
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.errorNumber, ENOENT);
        EXPECT_FALSE(written.errorText.empty());
        // The scratch folder itself must be empty: the writer neither creates "nowhere" nor leaves
        // a temporary file beside it.
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
}

TEST(TextFile, ExecutableFolderHoldsThisProgram)
{
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    const char last = folder.back();
    EXPECT_TRUE(last == '/' || last == '\\') << folder;
    bool found = false;
    // stem() drops the extension, so the one name matches with or without ".exe".
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found = found || entry.path().stem() == "test_text_file";
    EXPECT_TRUE(found) << folder;
}

} // namespace
