#pragma once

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

// Every occurrence of `from` replaced by `to`, matched in exact letter case.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

} // namespace text
