#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small text helpers shared by the readers, the map list and the tools.
// Letter case is ASCII only: other bytes are left as they are.
namespace text {

// ASCII letters in lower case.
std::string LowerCase(std::string_view text);

// Surrounding space characters removed (tabs are kept).
std::string_view TrimSpaces(std::string_view text);

// True when `text` ends in `ending`, compared without regard to ASCII case.
bool EndsWithNoCase(std::string_view text, std::string_view ending);

// The character that a UTF-8 text starts with: its code point and the number
// of bytes it takes. `length` is 0 when the text is empty or doesn't start
// with a well-formed sequence (overlong forms, surrogates and values above
// U+10FFFF are not well-formed).
struct Utf8Char {
    char32_t codePoint = 0;
    size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The characters of a text: its code points when `utf8` is set (the text
// must then be well-formed UTF-8), else its bytes.
std::u32string Characters(std::string_view text, bool utf8);

// Every occurrence of `from` replaced by `to`, matched in exact letter case.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// A field of a line of tab-separated fields: backslash, tab, line feed and
// carriage return as \\, \t, \n and \r, so the field holds no tab or line
// break.
std::string FieldEscaped(std::string_view text);

// The field's text back in `out`; false for a backslash that starts none of
// those four (or ends the field).
bool FieldUnescaped(std::string_view field, std::string& out);

} // namespace text
