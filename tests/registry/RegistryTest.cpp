/*
 * Checks the settings store against real files, from the bytes on disk up to the typed parsing of
 * values. Each StoreTest gets a temporary folder of its own as the configuration root, and works
 * in it either through a SettingsStore on a given path or through the free functions. The free
 * functions act on the product named last with SetSettingsProduct, which is state of the whole
 * process, so the tests using them set the product first. Raw writes and reads of the file stand
 * beside the store's own calls where the exact bytes matter.
 */
#include "Registry.h"

#include "DeniedPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using registry::SettingsStore;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/orvane-registry-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Goes round the store's own escaping, so a test can plant malformed lines or odd line ends.
    // The path depends on XDG_CONFIG_HOME, which SetUp has set by then.
    void WriteRaw(const std::string& product, const std::string& bytes)
    {
        fs::path file = SettingsStore::PathForProduct(product);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path m_dir;
};

TEST_F(StoreTest, MissingFileGivesDefaultsAndFirstWriteCreatesFolders)
{
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("GameDir", ""), "");
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "1");
    registry::SaveSettingValue("BSP", "2");
    EXPECT_TRUE(fs::exists(m_dir / "Kestrova" / "Orvane.conf"));
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "2");
}

TEST_F(StoreTest, ValuesRoundTripExactly)
{
    SettingsStore store(m_dir / "Kestrova" / "Orvane.conf");
    // Texts that could clash with a key=value line format: the separator, line breaks,
    // backslashes, outer blanks and nothing at all. All go to one key, so each save must also
    // replace the value before it.
    const std::vector<std::string> values = {
        "", " ", "C:\\Games\\Quake III Arena", "a=b=c", "line1\r\nline2", "\\n literal", "trailing\\",
        "ünïcödé", " -meta -v",
    };
    for (const auto& v : values) {
        store.Save("Value", v);
        EXPECT_EQ(store.Get("Value", "default"), v) << v;
    }
}

TEST_F(StoreTest, TextEndsAtFirstNul)
{
    SettingsStore store(m_dir / "s.conf");
    // The explicit length 7 carries the NUL and "def" into the string; without it the literal
    // would end at "abc" and prove nothing.
    store.Save("A", std::string("abc\0def", 7));
    EXPECT_EQ(store.Get("A", "x"), "abc");
    WriteRaw("Orvane", std::string("B=xy\0z\n", 7));
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("B", "d"), "xy");
}

TEST_F(StoreTest, BrokenLinesAreIgnoredAndKeptOnRewrite)
{
    // Only BSP and VIS are well formed. The others lack a separator, hold an unknown escape or
    // have an empty key; the bad escape must give the default, not half-decoded text.
    WriteRaw("Orvane", "no equals sign\nBSP=2\nbad=escape\\q\n=novalue\nVIS=0\n");
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("bad", "d"), "d");
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "2");
    registry::SaveSettingValue("VIS", "2");
    EXPECT_EQ(registry::GetSettingValue("VIS", "1"), "2");
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "2");
    std::ifstream in(SettingsStore::PathForProduct("Orvane"));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("no equals sign\n"), std::string::npos);
}

// A file edited by hand keeps its lines byte for byte when another value is
// saved: a value ending in CR before a CR LF end stays as it was.
TEST_F(StoreTest, SavingKeepsOtherLinesByteForByte)
{
    WriteRaw("Orvane", "A=x\r\r\nnotes\r\r\nB=1\r\nC=2");
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("A", "d"), "x\r");
    registry::SaveSettingValue("B", "3");
    EXPECT_EQ(registry::GetSettingValue("A", "d"), "x\r");
    std::ifstream in(SettingsStore::PathForProduct("Orvane"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Only the last CR before an LF belongs to the line end, so A's value is "x" plus one CR. The
    // changed line B is written with a bare LF, and C, which had no line end, gains one.
    EXPECT_EQ(all, "A=x\r\r\nnotes\r\r\nB=3\nC=2\n");
}

TEST_F(StoreTest, ProductsAreSeparate)
{
    registry::SetSettingsProduct("Orvane");
    registry::SaveSettingValue("Port", "7525");
    registry::SetSettingsProduct("Harkpost");
    // The caller's default comes back, so Orvane's 7525 does not show through; the write of 1 that
    // follows must not reach Orvane's file either.
    EXPECT_EQ(registry::GetSettingValue("Port", "14685"), "14685");
    registry::SaveSettingValue("Port", "1");
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("Port", ""), "7525");
}

TEST_F(StoreTest, UnwritableLocationSaysWhyTheWriteWasLost)
{
    // A plain file where the folder should be: no folder can be made there.
    std::ofstream(m_dir / "blocker") << "x";
    const fs::path file = m_dir / "blocker" / "Kestrova" / "Orvane.conf";
    SettingsStore store(file);
    registry::StoreResult result = store.Save("A", "1");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorNumber, ENOTDIR);
    EXPECT_EQ(result.errorText, std::strerror(ENOTDIR));
    EXPECT_EQ(result.file, file);
    // A failed save must not leave the value readable from memory.
    EXPECT_EQ(store.Get("A", "d"), "d");
    EXPECT_FALSE(store.Find("A"));

    EXPECT_EQ(store.Save("", "1").errorNumber, EINVAL);
    // Stored as it stands, this key would make the line "A=B=1", which reads back as key A. The
    // location is still unusable here, so EINVAL rather than ENOTDIR shows that the key is checked
    // first.
    EXPECT_EQ(store.Save("A=B", "1").errorNumber, EINVAL);
}

TEST_F(StoreTest, DeniedFileFailsOnlyForAChange)
{
    SettingsStore store(m_dir / "Kestrova" / "Orvane.conf");
    ASSERT_TRUE(store.Save("Mode", "2").ok);
    ASSERT_TRUE(store.Save("Empty", "").ok);
    testsupport::DeniedPath denied(m_dir / "Kestrova", testsupport::DeniedPath::Deny::Write);
    if (!denied.Denied())
        GTEST_SKIP() << denied.Problem();
    // What the file holds already is stored; a new value is not, and the
    // result says why.
    EXPECT_TRUE(store.Save("Mode", "2").ok);
    // Cut at its leading NUL this text is empty, which equals the stored value, so nothing needs
    // writing.
    EXPECT_TRUE(store.Save("Empty", std::string("\0x", 2)).ok);
    registry::StoreResult changed = store.Save("Mode", "1");
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.errorNumber, denied.WriteError());
    EXPECT_EQ(store.Get("Mode", "d"), "2");
    // An absent key differs from a key stored empty: this save is a change, and so it fails.
    EXPECT_FALSE(store.Save("New", "").ok);
    EXPECT_FALSE(store.Find("New"));
    EXPECT_EQ(store.Find("Empty"), std::optional<std::string>(""));
}

TEST_F(StoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Made before the fork, so each child works on its own copy of the object and only the file is
    // shared. A rewrite from stale contents would drop keys the other child had just added.
    SettingsStore store(m_dir / "Kestrova" / "Orvane.conf");
    constexpr int kWrites = 100;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // _exit skips the test framework's cleanup in the child; otherwise TearDown could
            // delete the folder while the other process still writes.
            for (int i = 0; i < kWrites; ++i)
                store.Save("P" + std::to_string(c) + "_" + std::to_string(i), std::to_string(i));
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
    }
    // The parent's store predates all 200 writes, so it must pick up what other processes put in
    // the file.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(store.Get("P" + std::to_string(c) + "_" + std::to_string(i), "lost"), std::to_string(i));
}

// An empty optional means that the text is not accepted as that type.
struct ParseCase {
    const char* text;
    std::optional<long> asInt;
    std::optional<bool> asBool;
};

TEST(SettingParse, IntegersAndBooleans)
{
    // Any integer other than 0 counts as true, -1 included, while the words true and false work in
    // any case but only as booleans. The 20-digit number overflows a long and is refused for both
    // types instead of being clamped.
    const ParseCase cases[] = {
        {"0", 0, false}, {"1", 1, true}, {"2", 2, true}, {"-1", -1, true}, {" 7 ", 7, true},
        {"True", std::nullopt, true}, {"tRUE", std::nullopt, true}, {"FALSE", std::nullopt, false},
        {"yes", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt}, {"1x", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry::ParseSettingInt(c.text), c.asInt) << c.text;
        EXPECT_EQ(registry::ParseSettingBool(c.text), c.asBool) << c.text;
    }
}

} // namespace
