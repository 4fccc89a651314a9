#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Per-user settings of one product, kept as named text values: on Linux in
// $XDG_CONFIG_HOME/Kestrova/<product>.conf (~/.config when unset), on
// Windows as REG_SZ values of the registry key
// HKEY_CURRENT_USER\Software\Kestrova\<product>.
//
// There is no cache: every read opens, reads and closes the file (the key),
// so a value saved by one window is seen at once by any other reader, in
// this process or another. A write changes the one value: in the file it
// locks the file, re-reads it and replaces the file with a completely
// written new one. Reads fall back to the caller's default; a write that
// fails says why, and callers that have no one to tell may ignore it.
namespace registry {

// The outcome of storing one value: ok, or the settings file (the key) and
// the system's reason it could not be written.
struct StoreResult {
    bool ok = true;
    int errorNumber = 0;        // errno of the failure; on Windows the system's error code
    std::string errorText;      // the system's text for it
    std::filesystem::path file; // the settings file, or the key: "HKEY_CURRENT_USER\Software\..."
};

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    // The file of a product under the current environment; on Windows its
    // key, "HKEY_CURRENT_USER\Software\Kestrova\<product>". A store made
    // with another key below HKEY_CURRENT_USER uses that one.
    static std::filesystem::path PathForProduct(std::string_view product);

    const std::filesystem::path& File() const { return m_file; }

    std::string Get(std::string_view name, std::string_view defaultValue) const;
    // The stored value, or nothing when the file names no such value (on
    // Windows: when the key holds no REG_SZ value of that name).
    std::optional<std::string> Find(std::string_view name) const;
    // Stores the value (its text up to a first NUL). A value the file
    // already holds is not written again, so it is stored even where the
    // file can't be written. A name that is empty or holds '=', CR or LF
    // (on Windows also NUL) is refused.
    StoreResult Save(std::string_view name, std::string_view value) const;

private:
    std::filesystem::path m_file;
};

// One line of a settings file: its bytes up to its '\n' and, when it is a
// "name=value" line whose value unescapes, the name and the value (cut at
// its first NUL). Every line but the one rewritten is kept byte for byte.
struct SettingsLine {
    std::string raw; // a '\r' before the '\n' included
    std::optional<std::string> name;
    std::string value;
};

// The lines of a settings file's content: lines end at '\n', one '\r'
// before it belongs to the line end, and a last line without an ending
// counts.
std::vector<SettingsLine> ParseSettingsText(std::string_view content);

// The value the first line naming `name` (in any letter case) holds.
std::optional<std::string> FindSettingValue(const std::vector<SettingsLine>& lines, std::string_view name);

// The content after storing one value: its first line is replaced by the new
// one (further lines naming it are dropped), or the new line is added at the
// end; every other line is kept. Lines end in '\n'. Nothing for a name that
// can't be stored (empty, or holding '=', CR or LF).
std::optional<std::string> SettingsTextWithValue(const std::vector<SettingsLine>& lines, std::string_view name,
                                                 std::string_view value);

// The words a message opens with when a value can't be stored, before the
// StoreResult's file: "The settings file can't be written"; on Windows,
// where the file is a registry key, "The registry key can't be written".
const char* SettingsUnwritableWords();

// The product whose settings GetSettingValue and SaveSettingValue use
// ("Orvane" or "Harkpost"); each program sets it once at start-up.
void SetSettingsProduct(std::string product);
const std::string& SettingsProduct();

std::string GetSettingValue(std::string_view name, std::string_view defaultValue);
// The stored value, or nothing when it was never stored.
std::optional<std::string> ReadSettingValue(std::string_view name);
StoreResult SaveSettingValue(std::string_view name, std::string_view value);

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
