/*
 * Turns a wildcard pattern into a list of tokens and matches whole names against it. A NamePattern
 * keeps a reading by bytes and, for well-formed UTF-8, one by code points; Matches picks one for
 * each name, so name and pattern are cut into characters the same way. Tokenise does the reading
 * once, and MatchesTokens then walks name and tokens side by side, asking MatchesOne about single
 * characters.
 */
#include "PatternMatch.h"

#include "TextUtil.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// One character of a text: a code point, or a byte when the text is read
// byte by byte.
struct Char {
    char32_t value;
    size_t length;
};

// pos must lie inside the text and, when reading UTF-8, at the start of a character. The caller
// steps forward by the length returned.
Char CharAt(std::string_view text, size_t pos, bool utf8)
{
    const auto byte = static_cast<unsigned char>(text[pos]);
    // A byte below 0x80 is its own character either way.
    if (!utf8 || byte < 0x80)
        return {byte, 1};
    text::Utf8Char c = text::DecodeUtf8(text.substr(pos));
    return {c.codePoint, c.length};
}

// ch counts only for a Literal, negate and ranges only for a Set. Ranges include both ends, and a
// single character is stored as a range with equal ends.
struct Token {
    enum Kind { Literal, AnyOne, Digit, Set, Star };
    explicit Token(Kind k, char32_t c = 0) : kind(k), ch(c) {}
    Kind kind;
    char32_t ch;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

std::vector<Token> Tokenise(const std::u32string& pattern)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (c == U'*') {
            // A run of stars becomes one token, as "a**b" matches the same names as "a*b".
            if (tokens.empty() || tokens.back().kind != Token::Star)
                tokens.emplace_back(Token::Star);
        } else if (c == U'?') {
            tokens.emplace_back(Token::AnyOne);
        } else if (c == U'#') {
            tokens.emplace_back(Token::Digit);
        } else if (c == U'[') {
            size_t close = i + 1;
            while (close < pattern.size() && pattern[close] != U']')
                ++close;
            // Without a closing bracket only the '[' is taken as a literal; reading goes on right
            // behind it, so in "[a*" the star still is a star.
            if (close == pattern.size()) {
                tokens.emplace_back(Token::Literal, c);
                continue;
            }
            size_t k = i + 1;
            // Moved before any way out of this branch, so the loop goes on behind the ']'.
            i = close;
            if (k == close)
                continue; // "[]" stands for nothing
            Token t(Token::Set);
            // "[!]" leaves the ranges empty with negate set, and so matches any one character.
            if (pattern[k] == U'!') {
                t.negate = true;
                ++k;
            }
            for (; k < close; ++k) {
                char32_t low = pattern[k];
                char32_t high = low;
                // A '-' makes a range only with a character on both sides inside the brackets:
                // "[a-]" holds 'a' and '-'. A range written backwards, like "z-a", matches
                // nothing.
                if (k + 2 < close && pattern[k + 1] == U'-') {
                    high = pattern[k + 2];
                    k += 2;
                }
                t.ranges.emplace_back(low, high);
            }
            tokens.push_back(std::move(t));
        } else {
            tokens.emplace_back(Token::Literal, c);
        }
    }
    return tokens;
}

bool MatchesOne(const Token& t, char32_t c)
{
    switch (t.kind) {
    case Token::Literal: return c == t.ch;
    case Token::AnyOne: return true;
    case Token::Digit: return c >= U'0' && c <= U'9';
    case Token::Set: {
        bool in = false;
        for (const auto& [low, high] : t.ranges) {
            if (c >= low && c <= high) {
                in = true;
                break;
            }
        }
        return in != t.negate;
    }
    case Token::Star: return false;
    }
    return false;
}

bool MatchesTokens(std::string_view name, const std::vector<Token>& tokens, bool utf8)
{
    // Greedy match with one backtrack point per star: every token other than
    // the star consumes exactly one character, so this is linear per star.
    // Positions in the name are byte offsets of character starts.
    size_t n = 0, t = 0;
    // npos means that no star has been met yet, so a mismatch is final.
    size_t starToken = std::string::npos, starName = 0;
    while (n < name.size()) {
        const Char c = CharAt(name, n, utf8);
        if (t < tokens.size() && tokens[t].kind == Token::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && MatchesOne(tokens[t], c.value)) {
            ++t;
            n += c.length;
        } else if (starToken != std::string::npos) {
            // The latest star takes one character more, and the tokens behind it are tried again.
            // With "*.map" and "a.b.map", the first '.' fits but 'b' is not 'm', so the star grows
            // to "a.b" and the rest then fits.
            t = starToken + 1;
            starName += CharAt(name, starName, utf8).length;
            n = starName;
        } else {
            return false;
        }
    }
    // With the name used up, stars left over match an empty run; any other token left makes the
    // match fail.
    while (t < tokens.size() && tokens[t].kind == Token::Star)
        ++t;
    return t == tokens.size();
}

} // namespace

struct NamePattern::Tokens {
    std::vector<Token> list;
};

NamePattern::NamePattern(std::string_view pattern)
    : m_text(pattern)
    , m_bytes(std::make_unique<Tokens>(Tokens{Tokenise(text::Characters(pattern, false))}))
{
    if (text::IsValidUtf8(pattern))
        m_characters = std::make_unique<Tokens>(Tokens{Tokenise(text::Characters(pattern, true))});
}

// Defined here because Tokens is complete only in this file, which unique_ptr needs to delete it.
// A moved-from pattern has no token lists, so it must be assigned again before Matches is called.
NamePattern::~NamePattern() = default;
NamePattern::NamePattern(NamePattern&&) noexcept = default;
NamePattern& NamePattern::operator=(NamePattern&&) noexcept = default;

bool NamePattern::Matches(std::string_view name) const
{
    const bool utf8 = m_characters && text::IsValidUtf8(name);
    return MatchesTokens(name, utf8 ? m_characters->list : m_bytes->list, utf8);
}

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    return NamePattern(pattern).Matches(name);
}
