// Fuzz target: the settings store's file reader. The input is a settings
// file's content. Storing a value (its name and text taken from the input's
// first line) and reading the new content again must give back that value,
// leave every other value as it was, and keep every line that is no value.

#include "FuzzSupport.h"

#include "Registry.h"
#include "TextUtil.h"

#include <string>
#include <vector>

namespace {

std::string UpToNul(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content = fuzz::Text(data, size);
    const std::vector<registry::SettingsLine> lines = registry::ParseSettingsText(content);

    for (const registry::SettingsLine& line : lines) {
        FUZZ_CHECK(line.raw.find('\n') == std::string::npos);
        if (!line.name)
            continue;
        FUZZ_CHECK(!line.name->empty() && line.name->find('=') == std::string::npos);
        FUZZ_CHECK(line.value.find('\0') == std::string::npos);
        (void)registry::ParseSettingBool(line.value);
        if (std::optional<long> n = registry::ParseSettingInt(line.value))
            FUZZ_CHECK(registry::ParseSettingInt(std::to_string(*n)) == n);
    }

    // The value to store: the first line's text before its first '=' is the
    // name, the rest (escapes decoded when they can be) the value.
    const std::string_view first = content.substr(0, content.find('\n'));
    const std::size_t eq = first.find('=');
    const std::string name(first.substr(0, eq));
    const std::string_view rest = eq == std::string_view::npos ? std::string_view() : first.substr(eq + 1);
    const std::string value = registry::UnescapeSettingText(rest).value_or(std::string(rest));
    FUZZ_CHECK(registry::UnescapeSettingText(registry::EscapeSettingText(value)) == value);

    const std::optional<std::string> written = registry::SettingsTextWithValue(lines, name, value);
    const bool storable = !name.empty() && name.find_first_of("=\r\n") == std::string::npos;
    FUZZ_CHECK(written.has_value() == storable);
    if (!written)
        return 0;
    const std::vector<registry::SettingsLine> again = registry::ParseSettingsText(*written);
    FUZZ_CHECK(registry::FindSettingValue(again, name) == UpToNul(value));

    // Every other value reads as before, and every line that is no value is
    // still there, in its order.
    const std::string lowerName = text::LowerCase(name);
    std::vector<std::string> keptBefore;
    std::vector<std::string> keptAfter;
    for (const registry::SettingsLine& line : lines) {
        if (!line.name) {
            keptBefore.push_back(line.raw);
        } else if (text::LowerCase(*line.name) != lowerName) {
            FUZZ_CHECK(registry::FindSettingValue(again, *line.name) == registry::FindSettingValue(lines, *line.name));
        }
    }
    for (const registry::SettingsLine& line : again) {
        if (!line.name)
            keptAfter.push_back(line.raw);
    }
    FUZZ_CHECK(keptBefore == keptAfter);

    // Storing the same value once more changes nothing.
    FUZZ_CHECK(registry::SettingsTextWithValue(again, name, value) == written);
    return 0;
}
