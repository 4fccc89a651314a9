/*
 * Works on text as plain bytes: ASCII case, trimming, UTF-8 decoding, replacement and the escaping
 * of tab-separated fields. The UTF-8 functions rest on DecodeUtf8, which takes one character from
 * the front; its callers drop that many bytes and go on, with length 0 as the sign of malformed
 * input. FieldEscaped and FieldUnescaped are inverses, so a change to one set of escapes needs the
 * same change in the other. Nothing here depends on the locale.
 */
#include "TextUtil.h"

namespace text {
namespace {

// Bytes of 0x80 and up fall outside A to Z whether char is signed or not, so UTF-8 sequences pass
// through intact.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

// The result points into the caller's text and must not outlive it. Text of spaces alone gives an
// empty view.
std::string_view TrimSpaces(std::string_view text)
{
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// An empty ending matches any text.
bool EndsWithNoCase(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    std::string_view tail = text.substr(text.size() - ending.size());
    for (size_t i = 0; i < ending.size(); ++i)
        if (Lower(tail[i]) != Lower(ending[i]))
            return false;
    return true;
}

Utf8Char DecodeUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. Anything below it is an overlong form: C0 80
    // decodes to 0, under 0x80, and is refused.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        // The lead is a continuation byte (10xxxxxx) or 0xF8 and above, neither of which can start
        // a character.
        return {};
    }
    if (text.size() < length)
        return {};
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 to
        // 0x20AC, the euro sign.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, length};
}

bool IsValidUtf8(std::string_view text)
{
    // Length 0 stands for empty as well as malformed, so emptiness is tested before decoding.
    while (!text.empty()) {
        const size_t length = DecodeUtf8(text).length;
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::u32string Characters(std::string_view text, bool utf8)
{
    std::u32string chars;
    // A character takes at least one byte, so the byte count is an upper bound.
    chars.reserve(text.size());
    while (!text.empty()) {
        Utf8Char c = utf8 ? DecodeUtf8(text) : Utf8Char{static_cast<unsigned char>(text[0]), 1};
        // Taking one byte keeps the loop moving: a stray FF becomes the character 0xFF, and
        // decoding resumes at the next byte.
        if (c.length == 0) // not well-formed after all: this byte alone
            c = {static_cast<unsigned char>(text[0]), 1};
        chars.push_back(c.codePoint);
        text.remove_prefix(c.length);
    }
    return chars;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty `from` would be found at the same place forever.
    if (from.empty())
        return std::string(text);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // The search goes on behind the match, so matches don't overlap and inserted text isn't
        // searched again: "aaa" with "aa" replaced by "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string FieldEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// `out` is cleared first, so `field` must not be a view into it. On false it holds what was
// decoded before the bad escape.
bool FieldUnescaped(std::string_view field, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the end has none.
        if (++i == field.size())
            return false;
        switch (field[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace text
