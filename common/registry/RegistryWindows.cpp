// The settings store on Windows: the REG_SZ values of a key below
// HKEY_CURRENT_USER, "Software\Kestrova\<product>" for a product. Names and
// texts are in the system's code page, as the rest of the program keeps
// them, so the ANSI registry calls convert them; the key is opened and
// closed within each call. Failures carry the system's error code and text.
#include "Registry.h"
#include "WindowsErrors.h"

#include <algorithm>
#include <climits>
#include <windows.h>

namespace registry {
namespace {

constexpr std::wstring_view kRoot = L"HKEY_CURRENT_USER\\";
constexpr std::string_view kProductsKey = "HKEY_CURRENT_USER\\Software\\Kestrova\\";

class Key {
public:
    Key() = default;
    ~Key()
    {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The key below HKEY_CURRENT_USER that a store's location names, or nothing
// when it names none there.
std::optional<std::wstring> SubKey(const std::filesystem::path& location)
{
    const std::wstring& text = location.native();
    if (text.size() <= kRoot.size())
        return std::nullopt;
    for (size_t i = 0; i < kRoot.size(); ++i) {
        const wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? static_cast<wchar_t>(text[i] - L'a' + L'A') : text[i];
        if (c != kRoot[i])
            return std::nullopt;
    }
    return text.substr(kRoot.size());
}

bool StorableName(std::string_view name)
{
    // An empty name is the key's default value, and a NUL would cut the
    // name short.
    return !name.empty() && name.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

} // namespace

const char* SettingsUnwritableWords()
{
    return "The registry key can't be written";
}

std::filesystem::path SettingsStore::PathForProduct(std::string_view product)
{
    return std::filesystem::path(std::string(kProductsKey) + std::string(product));
}

std::optional<std::string> SettingsStore::Find(std::string_view name) const
{
    const std::optional<std::wstring> subKey = SubKey(m_file);
    if (!subKey || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    Key key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey->c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::string valueName(name);
    std::string data(256, '\0');
    for (;;) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        const LONG status = ::RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_MORE_DATA) {
            // The size asked for, or more when the value grew meanwhile.
            data.resize(std::max<size_t>(size, data.size() * 2));
            continue;
        }
        // A value of another type (a number set by hand) is no text of ours.
        if (status != ERROR_SUCCESS || type != REG_SZ)
            return std::nullopt;
        data.resize(std::min<size_t>(size, data.size()));
        // The text ends at its first NUL, the terminating one or one inside.
        const size_t nul = data.find('\0');
        if (nul != std::string::npos)
            data.resize(nul);
        return data;
    }
}

StoreResult SettingsStore::Save(std::string_view name, std::string_view value) const
{
    auto failure = [this](DWORD error) {
        return StoreResult{false, static_cast<int>(error), platform::WindowsErrorText(error), m_file};
    };
    if (!StorableName(name))
        return failure(ERROR_INVALID_PARAMETER);
    const std::string text(value.substr(0, value.find('\0')));
    // A window stores its choices again when it restores them; what is
    // there already needs no write, and so can't fail.
    if (Find(name) == text)
        return StoreResult{true, 0, {}, m_file};
    const std::optional<std::wstring> subKey = SubKey(m_file);
    if (!subKey)
        return failure(ERROR_BAD_PATHNAME);
    if (text.size() >= ULONG_MAX)
        return failure(ERROR_INVALID_PARAMETER);

    Key key;
    // Creates the key and those above it on the first write.
    LONG status = ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, key.Out(), nullptr);
    if (status != ERROR_SUCCESS)
        return failure(static_cast<DWORD>(status));
    const std::string valueName(name);
    status = ::RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    if (status != ERROR_SUCCESS)
        return failure(static_cast<DWORD>(status));
    return StoreResult{true, 0, {}, m_file};
}

} // namespace registry
