// The settings store's file on Linux: where it lies, its bytes, and two
// processes writing it at once.
#include "Registry.h"

#include "StoreScratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using registry::SettingsStore;

namespace {

// Checks the settings store against its file: some cases put raw bytes there and read them through
// the registry functions, others save a value and look at the path or the bytes that result. Those
// functions work on the product chosen last, so SetSettingsProduct comes before the first read or
// save by name. The last case uses a SettingsStore directly, shared by two child processes.
class StoreFileTest : public ::testing::Test {
protected:
    void WriteRaw(const std::string& product, const std::string& bytes)
    {
        fs::path file = SettingsStore::PathForProduct(product);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    registrytest::StoreScratch m_scratch;
    // Members are set up in the order they are declared, so m_scratch must stay above this line,
    // which asks it for its folder.
    const fs::path m_dir = m_scratch.Dir();
};

TEST_F(StoreFileTest, FirstWriteCreatesTheFileUnderXdgConfigHome)
{
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(SettingsStore::PathForProduct("Orvane"), m_dir / "Kestrova" / "Orvane.conf");
    EXPECT_FALSE(fs::exists(m_dir / "Kestrova"));
    registry::SaveSettingValue("BSP", "2");
    EXPECT_TRUE(fs::exists(m_dir / "Kestrova" / "Orvane.conf"));
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "2");
}

TEST_F(StoreFileTest, TextInTheFileEndsAtFirstNul)
{
    WriteRaw("Orvane", std::string("B=xy\0z\n", 7));
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("B", "d"), "xy");
}

TEST_F(StoreFileTest, BrokenLinesAreIgnoredAndKeptOnRewrite)
{
    WriteRaw("Orvane", "no equals sign\nBSP=2\nbad=escape\\q\n=novalue\nVIS=0\n");
    registry::SetSettingsProduct("Orvane");
    // An escape the store does not know, here \q, makes the line count as no value, so the default
    // comes back.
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
TEST_F(StoreFileTest, SavingKeepsOtherLinesByteForByte)
{
    WriteRaw("Orvane", "A=x\r\r\nnotes\r\r\nB=1\r\nC=2");
    registry::SetSettingsProduct("Orvane");
    EXPECT_EQ(registry::GetSettingValue("A", "d"), "x\r");
    registry::SaveSettingValue("B", "3");
    EXPECT_EQ(registry::GetSettingValue("A", "d"), "x\r");
    std::ifstream in(SettingsStore::PathForProduct("Orvane"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Only B's line is written anew, with LF in place of its CR LF; C=2 had no line end and gains
    // one.
    EXPECT_EQ(all, "A=x\r\r\nnotes\r\r\nB=3\nC=2\n");
}

TEST_F(StoreFileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    SettingsStore store(m_dir / "Kestrova" / "Orvane.conf");
    constexpr int kWrites = 100;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child must leave by _exit: returning would run the rest of the test a second time
        // and report its results from the child as well.
        if (children[c] == 0) {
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
    // The children's save results are not looked at; a lost write shows here, among P0_0 to P1_99,
    // as the text "lost".
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(store.Get("P" + std::to_string(c) + "_" + std::to_string(i), "lost"), std::to_string(i));
}

} // namespace
