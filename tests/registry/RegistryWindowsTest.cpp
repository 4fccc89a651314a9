// The settings store in the Windows registry: the products' keys, REG_SZ
// values as other programs (regedit) write and read them, and writers at
// once. Every key written lies in the test's own scratch (StoreScratch.h).
#include "Registry.h"

#include "StoreScratch.h"

#include <gtest/gtest.h>

#include <thread>
#include <windows.h>

namespace fs = std::filesystem;
using registry::SettingsStore;

namespace {

class RegistryKeyTest : public ::testing::Test {
protected:
    // The text in the system's code page as the registry's own UTF-16.
    static std::wstring Wide(const std::string& text)
    {
        std::wstring wide(text.size() + 1, L'\0');
        const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                            static_cast<int>(wide.size()));
        wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return wide;
    }

    // Sets a value the way another program would, with the bytes given.
    static void SetRaw(const fs::path& place, const std::string& name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, registrytest::SubKeyOf(place).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(::RegSetValueExW(key, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }
    static void SetRawText(const fs::path& place, const std::string& name, const std::wstring& data)
    {
        SetRaw(place, name, REG_SZ, data.data(), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }

    // The type and the UTF-16 data of a value, as another program reads it.
    static std::pair<DWORD, std::wstring> ReadRaw(const fs::path& place, const std::string& name)
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, registrytest::SubKeyOf(place).c_str(), 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            return {REG_NONE, L"<no key>"};
        std::wstring data(4096, L'\0');
        DWORD type = REG_NONE;
        DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LONG status =
            ::RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        ::RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return {REG_NONE, L"<no value>"};
        data.resize(size / sizeof(wchar_t));
        return {type, data};
    }

    registrytest::StoreScratch m_scratch;
};

TEST_F(RegistryKeyTest, ProductsKeepTheirValuesUnderKestrova)
{
    EXPECT_EQ(SettingsStore::PathForProduct("Orvane").native(), L"HKEY_CURRENT_USER\\Software\\Kestrova\\Orvane");
    EXPECT_EQ(SettingsStore::PathForProduct("Harkpost").native(), L"HKEY_CURRENT_USER\\Software\\Kestrova\\Harkpost");

    const std::string product = m_scratch.Product("Orvane");
    const fs::path key = SettingsStore::PathForProduct(product);
    registry::SetSettingsProduct(product);
    ASSERT_TRUE(registry::SaveSettingValue("GameDir", "C:\\Games\\Quake III Arena").ok);
    // A REG_SZ value, with its terminating NUL, that regedit shows as text.
    EXPECT_EQ(ReadRaw(key, "GameDir"),
              std::make_pair(DWORD(REG_SZ), std::wstring(L"C:\\Games\\Quake III Arena\0", 25)));

    // A value changed by hand is read at once.
    SetRawText(key, "GameDir", std::wstring(L"D:\\q3\0", 6));
    EXPECT_EQ(registry::GetSettingValue("GameDir", ""), "D:\\q3");
}

TEST_F(RegistryKeyTest, TextIsInTheSystemCodePage)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    const std::string text = "caf\xE9 \xC3\xBC";
    ASSERT_TRUE(store.Save("Name", text).ok);
    EXPECT_EQ(ReadRaw(store.File(), "Name").second, Wide(text) + L'\0');
    SetRawText(store.File(), "Other", Wide(text) + L'\0');
    EXPECT_EQ(store.Get("Other", ""), text);
}

// Values set by hand that the programs never write: another type is no
// stored text, and REG_SZ text ends at its first NUL or its last byte.
TEST_F(RegistryKeyTest, ValuesSetByHandReadAsTheirText)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    const DWORD number = 2;
    SetRaw(store.File(), "BSP", REG_DWORD, &number, sizeof number);
    EXPECT_EQ(store.Get("BSP", "1"), "1");
    EXPECT_FALSE(store.Find("BSP"));
    ASSERT_TRUE(store.Save("BSP", "2").ok);
    EXPECT_EQ(ReadRaw(store.File(), "BSP").first, DWORD(REG_SZ));
    EXPECT_EQ(store.Get("BSP", "1"), "2");

    SetRawText(store.File(), "Nul", std::wstring(L"xy\0z\0", 5));
    EXPECT_EQ(store.Get("Nul", "d"), "xy");
    SetRawText(store.File(), "Unended", L"abc");
    EXPECT_EQ(store.Get("Unended", "d"), "abc");
    SetRawText(store.File(), "Empty", L"");
    EXPECT_EQ(store.Find("Empty"), std::optional<std::string>(""));
}

TEST_F(RegistryKeyTest, NamesTheRegistryWouldCutOrPlaceElsewhereAreRefused)
{
    SettingsStore store(m_scratch.Place("Orvane"));
    const std::string withNul("A\0B", 3);
    EXPECT_EQ(store.Save(withNul, "1").errorNumber, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadRaw(store.File(), "A").second, L"<no key>");
    EXPECT_FALSE(store.Find(withNul));

    // A store that names no key below HKEY_CURRENT_USER reads nothing and
    // writes nothing.
    SettingsStore elsewhere(fs::path("C:\\settings\\Orvane.conf"));
    EXPECT_EQ(elsewhere.Get("A", "d"), "d");
    registry::StoreResult result = elsewhere.Save("A", "1");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorNumber, ERROR_BAD_PATHNAME);
    EXPECT_EQ(result.errorText, platform::WindowsErrorText(ERROR_BAD_PATHNAME));
}

TEST_F(RegistryKeyTest, TwoWritersAtOnceLoseNothing)
{
    const fs::path place = m_scratch.Place("Orvane");
    constexpr int kWrites = 100;
    std::vector<std::thread> writers;
    for (int c = 0; c < 2; ++c) {
        writers.emplace_back([place, c] {
            SettingsStore store(place);
            for (int i = 0; i < kWrites; ++i)
                store.Save("P" + std::to_string(c) + "_" + std::to_string(i), std::to_string(i));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    SettingsStore store(place);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(store.Get("P" + std::to_string(c) + "_" + std::to_string(i), "lost"), std::to_string(i));
}

} // namespace
