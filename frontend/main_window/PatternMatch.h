#pragma once

#include <memory>
#include <string>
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

// A pattern read once, for matching many names against it (a search tries
// every file name of a folder): MatchesPattern reads its pattern anew each
// time.
class NamePattern {
public:
    explicit NamePattern(std::string_view pattern = {});
    ~NamePattern();
    NamePattern(NamePattern&&) noexcept;
    NamePattern& operator=(NamePattern&&) noexcept;

    const std::string& Text() const { return m_text; }
    // As MatchesPattern(name, Text()).
    bool Matches(std::string_view name) const;

private:
    struct Tokens;
    std::string m_text;
    std::unique_ptr<Tokens> m_characters; // read as UTF-8; null when it isn't well-formed
    std::unique_ptr<Tokens> m_bytes;      // read byte by byte
};
