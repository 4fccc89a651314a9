/*
 * Assembles one JSON object as text, member by member. Each adder has Name put the comma, the
 * escaped name and the colon, then appends its own value, so the members' text grows without
 * braces until it is read out whole. The adders return the object itself, which lets calls chain.
 * Names are not compared, so a name added twice stands twice.
 */
#include "JsonLine.h"

#include "TextEncoding.h"

#include <cmath>
#include <cstdio>

namespace cli {

std::string JsonString(std::string_view text)
{
    // Cleaned before the loop, so the bytes from 0x80 up that reach the default case belong to
    // whole characters and can be copied one at a time.
    const std::string valid = ValidUtf8(text);
    std::string out = "\"";
    for (const char c : valid) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", byte);
                out += code;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void JsonLine::Name(std::string_view name)
{
    if (!m_members.empty())
        m_members += ",";
    m_members += JsonString(name) + ":";
}

JsonLine& JsonLine::Text(std::string_view name, std::string_view value)
{
    Name(name);
    m_members += JsonString(value);
    return *this;
}

JsonLine& JsonLine::Number(std::string_view name, long long value)
{
    Name(name);
    m_members += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Number(std::string_view name, double value)
{
    Name(name);
    if (!std::isfinite(value)) {
        m_members += "null";
        return *this;
    }
    // Room enough for both forms: below 1e15 the fixed one takes at most a sign, 15 digits, the
    // point and three decimals.
    char text[64];
    // Large numbers in exponent form: a fixed form would run to hundreds of digits.
    if (std::abs(value) >= 1e15) {
        std::snprintf(text, sizeof text, "%.17g", value);
        m_members += text;
        return *this;
    }
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string number = text;
    // "12.500" reads as 12.5; "-0.000" as 0.
    while (number.back() == '0')
        number.pop_back();
    // The point stops the loop above, so "100.000" shrinks to "100." and then "100", not to "1".
    if (number.back() == '.')
        number.pop_back();
    if (number == "-0")
        number = "0";
    m_members += number;
    return *this;
}

JsonLine& JsonLine::Flag(std::string_view name, bool value)
{
    Name(name);
    m_members += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::TextOrNull(std::string_view name, const std::optional<std::string>& value)
{
    if (value)
        return Text(name, *value);
    Name(name);
    m_members += "null";
    return *this;
}

JsonLine& JsonLine::TextOrNull(std::string_view name, const std::string& value)
{
    // Both branches give an optional, which picks the other overload; a plain string here would
    // make the method call itself.
    return TextOrNull(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
}

JsonLine& JsonLine::Member(std::string_view name, const JsonLine& object)
{
    Name(name);
    m_members += object.Object();
    return *this;
}

} // namespace cli
