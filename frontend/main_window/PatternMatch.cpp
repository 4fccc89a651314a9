#include "PatternMatch.h"

#include <string>
#include <vector>

namespace {

struct Token {
    enum Kind { Literal, AnyOne, Digit, Set, Star };
    explicit Token(Kind k, char c = 0) : kind(k), ch(c) {}
    Kind kind;
    char ch;
    bool negate = false;
    std::string set; // pairs of (low, high) characters
};

std::vector<Token> Tokenise(std::string_view pattern)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*') {
            if (tokens.empty() || tokens.back().kind != Token::Star)
                tokens.emplace_back(Token::Star);
        } else if (c == '?') {
            tokens.emplace_back(Token::AnyOne);
        } else if (c == '#') {
            tokens.emplace_back(Token::Digit);
        } else if (c == '[') {
            size_t close = pattern.find(']', i + 1);
            if (close == std::string_view::npos) {
                tokens.emplace_back(Token::Literal, c);
                continue;
            }
            std::string_view body = pattern.substr(i + 1, close - i - 1);
            i = close;
            if (body.empty())
                continue; // "[]" stands for nothing
            Token t(Token::Set);
            if (body[0] == '!') {
                t.negate = true;
                body.remove_prefix(1);
            }
            for (size_t k = 0; k < body.size(); ++k) {
                char low = body[k];
                char high = low;
                if (k + 2 < body.size() && body[k + 1] == '-') {
                    high = body[k + 2];
                    k += 2;
                }
                t.set += low;
                t.set += high;
            }
            tokens.push_back(std::move(t));
        } else {
            tokens.emplace_back(Token::Literal, c);
        }
    }
    return tokens;
}

bool MatchesOne(const Token& t, char c)
{
    switch (t.kind) {
    case Token::Literal: return c == t.ch;
    case Token::AnyOne: return true;
    case Token::Digit: return c >= '0' && c <= '9';
    case Token::Set: {
        bool in = false;
        auto u = static_cast<unsigned char>(c);
        for (size_t k = 0; k + 1 < t.set.size(); k += 2) {
            auto low = static_cast<unsigned char>(t.set[k]);
            auto high = static_cast<unsigned char>(t.set[k + 1]);
            if (u >= low && u <= high) {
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

} // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    const std::vector<Token> tokens = Tokenise(pattern);
    // Greedy match with one backtrack point per star: every token other than
    // the star consumes exactly one character, so this is linear per star.
    size_t n = 0, t = 0;
    size_t starToken = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Star) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && MatchesOne(tokens[t], name[n])) {
            ++t;
            ++n;
        } else if (starToken != std::string::npos) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::Star)
        ++t;
    return t == tokens.size();
}
