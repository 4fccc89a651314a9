#pragma once

#include <string_view>

// Wildcard match of a whole file name against a search pattern, with
// letters compared case-sensitively:
//   *        any run of characters, including none
//   ?        any one character
//   #        any one digit 0-9
//   [list]   one character from the list; "a-z" inside it is a range
//   [!list]  one character not in the list
// Every other character matches itself. A '[' without its closing ']' is an
// ordinary character, and "[]" matches nothing (it consumes no character).
// A character is one UTF-8 sequence, and ranges compare code points; when
// the name or the pattern is not well-formed UTF-8, both are taken byte by
// byte instead.
bool MatchesPattern(std::string_view name, std::string_view pattern);
