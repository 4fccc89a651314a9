#pragma once

#include <optional>
#include <string>
#include <string_view>

// One JSON object on one line, for `orvane --build --json`: scripts read
// the output a line at a time.
namespace cli {

// The text as a JSON string, quotes included: `"` and `\` escaped, control
// characters as \n, \t or \u00XX, bytes that are not UTF-8 as U+FFFD.
// Nothing of it ends a line.
std::string JsonString(std::string_view text);

// Builds an object member by member, in the order added.
class JsonLine {
public:
    JsonLine& Text(std::string_view name, std::string_view value);
    JsonLine& Number(std::string_view name, long long value);
    // Written with at most three decimals ("12.5"); not a number or an
    // infinity is written as null, which JSON allows where numbers don't.
    JsonLine& Number(std::string_view name, double value);
    JsonLine& Flag(std::string_view name, bool value);
    // A text member when there is a value; else null.
    JsonLine& TextOrNull(std::string_view name, const std::optional<std::string>& value);
    // The text, or null when it is empty.
    JsonLine& TextOrNull(std::string_view name, const std::string& value);
    // An object within this one.
    JsonLine& Member(std::string_view name, const JsonLine& object);

    // "{...}" with no line ending.
    std::string Object() const { return "{" + m_members + "}"; }

private:
    void Name(std::string_view name);
    std::string m_members;
};

} // namespace cli
