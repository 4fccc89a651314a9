// The settings store's behaviour that is the same on every system, each case
// in a place of the test's own (StoreScratch.h).
#include "Registry.h"
#include "StoredChoices.h"

#include "StoreScratch.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using registry::SettingsStore;

namespace {

// Runs the store through saving, reading back, refusal and failure, and checks how stored text is
// read as a number or a yes/no value. Cases that use the registry functions first choose a product
// named by the scratch; the others open a SettingsStore on a place from it. Get hides a missing
// value behind the caller's default, so Find and ReadSettingValue are used where absent and empty
// must be told apart. The parsing cases need no store at all.
class StoreTest : public ::testing::Test {
protected:
    registrytest::StoreScratch m_scratch;
};

TEST_F(StoreTest, MissingValuesGiveDefaultsUntilStored)
{
    registry::SetSettingsProduct(m_scratch.Product("Orvane"));
    EXPECT_EQ(registry::GetSettingValue("GameDir", ""), "");
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "1");
    EXPECT_EQ(registry::ReadSettingValue("BSP"), std::nullopt);
    EXPECT_TRUE(registry::SaveSettingValue("BSP", "2").ok);
    EXPECT_EQ(registry::GetSettingValue("BSP", "1"), "2");
    EXPECT_EQ(registry::ReadSettingValue("BSP"), std::optional<std::string>("2"));
    // The stage's mode comes from the same stored value: 2, not the default of 1 passed here.
    EXPECT_EQ(stored::StageMode("BSP", 1), 2);
}

TEST_F(StoreTest, ValuesRoundTripExactly)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    const std::vector<std::string> values = {
        "", " ", "C:\\Games\\Quake III Arena", "a=b=c", "line1\r\nline2", "\\n literal", "trailing\\",
        "ünïcödé", " -meta -v", std::string(5000, 'x') + "end",
    };
    for (const auto& v : values) {
        // Each value replaces the one before under the same name, so a save that did nothing would
        // show as the previous text.
        EXPECT_TRUE(store.Save("Value", v).ok);
        EXPECT_EQ(store.Get("Value", "default"), v) << v;
    }
}

TEST_F(StoreTest, NamesMatchInAnyLetterCase)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    store.Save("GameDir", "a");
    EXPECT_EQ(store.Get("GAMEDIR", "d"), "a");
    store.Save("gamedir", "b");
    EXPECT_EQ(store.Get("GameDir", "d"), "b");
}

TEST_F(StoreTest, TextEndsAtFirstNul)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    // The length of 7 takes in the NUL and "def"; without it the string would already end at "abc"
    // before reaching the store.
    EXPECT_TRUE(store.Save("A", std::string("abc\0def", 7)).ok);
    EXPECT_EQ(store.Get("A", "x"), "abc");
    // What is stored already needs no write.
    EXPECT_TRUE(store.Save("A", std::string("abc\0other", 9)).ok);
    EXPECT_EQ(store.Get("A", "x"), "abc");
}

TEST_F(StoreTest, ProductsAreSeparate)
{
    const std::string orvane = m_scratch.Product("Orvane");
    const std::string harkpost = m_scratch.Product("Harkpost");
    registry::SetSettingsProduct(orvane);
    registry::SaveSettingValue("Port", "7525");
    registry::SetSettingsProduct(harkpost);
    // The default comes back although the other product has just stored 7525 under this name.
    EXPECT_EQ(registry::GetSettingValue("Port", "14685"), "14685");
    registry::SaveSettingValue("Port", "1");
    registry::SetSettingsProduct(orvane);
    EXPECT_EQ(registry::GetSettingValue("Port", ""), "7525");
}

TEST_F(StoreTest, UnwritableLocationSaysWhyTheWriteWasLost)
{
    const registrytest::Blocked blocked = m_scratch.Unwritable();
    SettingsStore store(blocked.place);
    registry::StoreResult result = store.Save("A", "1");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorNumber, blocked.errorNumber);
    EXPECT_EQ(result.errorText, blocked.errorText);
    EXPECT_EQ(result.file, blocked.place);
    EXPECT_EQ(store.Get("A", "d"), "d");
    EXPECT_FALSE(store.Find("A"));

    SettingsStore usable(m_scratch.Place("Orvane"));
    // These names cannot stand in a name=value line: "A=B" with the value 1 would give A=B=1,
    // which reads as A with the value B=1, and a line break would split the entry in two.
    for (const std::string name : {"", "A=B", "A\nB", "A\rB"}) {
        registry::StoreResult refused = usable.Save(name, "1");
        EXPECT_FALSE(refused.ok) << name;
        EXPECT_EQ(refused.errorNumber, registrytest::StoreScratch::BadNameError()) << name;
        EXPECT_FALSE(refused.errorText.empty()) << name;
    }
}

TEST_F(StoreTest, DeniedStoreFailsOnlyForAChange)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    ASSERT_TRUE(store.Save("Mode", "2").ok);
    ASSERT_TRUE(store.Save("Empty", "").ok);
    std::unique_ptr<registrytest::WriteDenial> denied = m_scratch.DenyWrites(store.File());
    if (!denied->Denied())
        GTEST_SKIP() << denied->Problem();
    // What the store holds already is stored; a new value is not, and the
    // result says why.
    EXPECT_TRUE(store.Save("Mode", "2").ok);
    // The two bytes are cut at the NUL to an empty text, which is what Empty holds, so nothing has
    // to be written.
    EXPECT_TRUE(store.Save("Empty", std::string("\0x", 2)).ok);
    registry::StoreResult changed = store.Save("Mode", "1");
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.errorNumber, denied->WriteError());
    EXPECT_FALSE(changed.errorText.empty());
    EXPECT_EQ(changed.file, store.File());
    EXPECT_EQ(store.Get("Mode", "d"), "2");
    // An empty value under a new name is still a change: the name is missing, so the save needs a
    // write and fails.
    EXPECT_FALSE(store.Save("New", "").ok);
    EXPECT_FALSE(store.Find("New"));
    EXPECT_EQ(store.Find("Empty"), std::optional<std::string>(""));
}

struct ParseCase {
    const char* text;
    std::optional<long> asInt;
    std::optional<bool> asBool;
};

TEST(SettingParse, IntegersAndBooleans)
{
    // A number gives a boolean too, false only for 0, so "-1" is true; "True" and "FALSE" give a
    // boolean but no number. Spaces around a number are skipped, while "1x" is refused whole
    // instead of being read as 1. The twenty digits do not fit a long and give neither result, not
    // a clipped number.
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
