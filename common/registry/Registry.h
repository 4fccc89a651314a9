#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Per-user settings of one product, kept as named text values in
// $XDG_CONFIG_HOME/Kestrova/<product>.conf (~/.config when unset).
//
// There is no cache: every read opens, reads and closes the file, so a value
// saved by one window is seen at once by any other reader, in this process
// or another. A write locks the file, re-reads it, changes the one value and
// replaces the file with a completely written new one. Failures are silent:
// reads fall back to the caller's default, writes are lost.
namespace registry {

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    // The file of a product under the current environment.
    static std::filesystem::path PathForProduct(std::string_view product);

    const std::filesystem::path& File() const { return m_file; }

    std::string Get(std::string_view name, std::string_view defaultValue) const;
    void Save(std::string_view name, std::string_view value) const;

private:
    std::filesystem::path m_file;
};

// The product whose settings GetSettingValue and SaveSettingValue use
// ("Orvane" or "Harkpost"); each program sets it once at start-up.
void SetSettingsProduct(std::string product);
const std::string& SettingsProduct();

std::string GetSettingValue(std::string_view name, std::string_view defaultValue);
void SaveSettingValue(std::string_view name, std::string_view value);

// Readings of stored text. An integer is optional leading/trailing spaces
// around an optional sign and decimal digits; a boolean is "True"/"False" in
// any letter case or an integer (non-zero is true). Anything else is nullopt,
// so the caller can fall back to its own default.
std::optional<long> ParseSettingInt(std::string_view text);
std::optional<bool> ParseSettingBool(std::string_view text);

// Escaping used in the file: backslash, line feed and carriage return.
std::string EscapeSettingText(std::string_view text);
std::optional<std::string> UnescapeSettingText(std::string_view text);

} // namespace registry
