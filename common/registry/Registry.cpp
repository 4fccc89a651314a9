// The settings store's parts that are the same on every system: the
// product, the readings of stored text, and the text of a settings file.
#include "Registry.h"

#include "TextUtil.h"

#include <cctype>
#include <vector>

namespace registry {
namespace {

std::string& ProductName()
{
    // Built on the first call, so even code that runs before main gets a finished string. No lock
    // guards it: set the product before other threads read settings.
    static std::string product = "Orvane";
    return product;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Value names compare without regard to letter case, as registry names do.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower takes only unsigned char values or EOF, so a plain char above 127 must not
        // reach it as a negative number.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

std::string_view UpToNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::optional<std::pair<std::string, std::string>> ParseLine(std::string_view raw)
{
    // The first '=' splits the line, so a value may hold more of them: "A=b=c" gives the name "A"
    // and the value "b=c". The name is taken as it stands, neither trimmed nor unescaped.
    size_t eq = raw.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return std::nullopt;
    // A broken escape leaves the line without a name: lookups pass over it and a save keeps it as
    // it was.
    auto value = UnescapeSettingText(raw.substr(eq + 1));
    if (!value)
        return std::nullopt;
    return std::make_pair(std::string(raw.substr(0, eq)), std::string(UpToNul(*value)));
}

} // namespace

SettingsStore::SettingsStore(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::string SettingsStore::Get(std::string_view name, std::string_view defaultValue) const
{
    // The default stands in only for a missing value; a stored empty text comes back empty.
    std::optional<std::string> value = Find(name);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::vector<SettingsLine> ParseSettingsText(std::string_view content)
{
    std::vector<SettingsLine> lines;
    while (!content.empty()) {
        size_t end = content.find('\n');
        // Without a '\n' left, end is npos: substr takes the rest and the next step empties
        // content, which ends the loop. "A=1\nB=2" gives two lines, "A=1\n" only one.
        const std::string_view raw = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        std::string_view text = raw;
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        SettingsLine line{std::string(raw), std::nullopt, {}};
        if (auto parsed = ParseLine(text)) {
            line.name = std::move(parsed->first);
            line.value = std::move(parsed->second);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::string> FindSettingValue(const std::vector<SettingsLine>& lines, std::string_view name)
{
    for (const SettingsLine& line : lines) {
        if (line.name && SameName(*line.name, name))
            return line.value;
    }
    return std::nullopt;
}

std::optional<std::string> SettingsTextWithValue(const std::vector<SettingsLine>& lines, std::string_view name,
                                                 std::string_view value)
{
    // ParseLine splits at the first '=' and lines end at '\n', so such a name could not be read
    // back as written.
    if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos)
        return std::nullopt;
    std::string out;
    // The cut at the NUL comes before the escaping, and an escaped value holds no raw line break,
    // so it stays on one line.
    const std::string newLine = std::string(name) + "=" + EscapeSettingText(UpToNul(value));
    bool written = false;
    // Storing a=9 over the lines "A=1", "b=2", "a=3" gives "a=9", "b=2": the new line takes the
    // first match's place and the caller's spelling of the name.
    for (const SettingsLine& line : lines) {
        if (line.name && SameName(*line.name, name)) {
            if (!written) {
                out += newLine + "\n";
                written = true;
            }
            continue; // a duplicate of the value: the first one is what readers see
        }
        // Kept with the CR of a CR LF end too: dropping it would change a
        // value ending in CR written by hand ("A=x\r\r\n").
        out += line.raw + "\n";
    }
    if (!written)
        out += newLine + "\n";
    return out;
}

void SetSettingsProduct(std::string product)
{
    ProductName() = std::move(product);
}

const std::string& SettingsProduct()
{
    return ProductName();
}

std::string GetSettingValue(std::string_view name, std::string_view defaultValue)
{
    return SettingsStore(SettingsStore::PathForProduct(ProductName())).Get(name, defaultValue);
}

std::optional<std::string> ReadSettingValue(std::string_view name)
{
    return SettingsStore(SettingsStore::PathForProduct(ProductName())).Find(name);
}

StoreResult SaveSettingValue(std::string_view name, std::string_view value)
{
    return SettingsStore(SettingsStore::PathForProduct(ProductName())).Save(name, value);
}

std::optional<long> ParseSettingInt(std::string_view text)
{
    std::string_view t = text::TrimSpaces(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // A sign alone leaves t empty and is refused. Leading zeros count toward the 18 digits.
    if (t.empty() || t.size() > 18)
        return std::nullopt;
    long v = 0;
    for (char c : t) {
        // A space or second sign after the first sign fails here, so "- 5" and "--5" are no
        // integers.
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

std::optional<bool> ParseSettingBool(std::string_view text)
{
    const std::string lower = text::LowerCase(text);
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    // "-2" reads as true, "0" and "-0" as false, and "yes" as nothing.
    if (auto n = ParseSettingInt(text))
        return *n != 0;
    return std::nullopt;
}

std::string EscapeSettingText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // The backslash is doubled so that a literal backslash followed by 'n' doesn't read back
        // as a line feed.
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeSettingText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; the loop's own increment then passes it,
        // so the second of two backslashes never opens another escape. A backslash at the very end
        // has nothing to escape and spoils the whole text.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace registry
