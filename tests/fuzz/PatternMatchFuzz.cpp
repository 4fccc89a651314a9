// Fuzz target: the map list's pattern matcher. The input is a pattern and a
// name separated by the first NUL byte (without one, the whole input is
// both). Besides surviving any pattern quickly, the matcher must agree with
// what the pattern language promises: a name matches itself with every
// special character bracketed, "*" matches everything, and every character
// may be replaced by '?'.

#include "FuzzSupport.h"

#include "PatternMatch.h"
#include "TextUtil.h"

#include <string>

namespace {

// The name as a pattern that matches only itself.
std::string Literal(std::string_view name)
{
    std::string pattern;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '#' || c == '[')
            pattern += std::string("[") + c + "]";
        else
            pattern += c;
    }
    return pattern;
}

// One '?' per character of the name.
std::string AnyCharacters(std::string_view name, bool utf8)
{
    return std::string(text::Characters(name, utf8).size(), '?');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::Text(data, size);
    const std::size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string_view name = nul == std::string_view::npos ? input : input.substr(nul + 1);

    (void)MatchesPattern(name, pattern);
    (void)MatchesPattern(pattern, name);

    FUZZ_CHECK(MatchesPattern(name, "*"));
    FUZZ_CHECK(MatchesPattern(name, Literal(name)));
    FUZZ_CHECK(MatchesPattern(name, "*" + Literal(name)));
    FUZZ_CHECK(MatchesPattern(name, Literal(name) + "*"));
    FUZZ_CHECK(MatchesPattern(name, AnyCharacters(name, text::IsValidUtf8(name))));
    FUZZ_CHECK(!MatchesPattern(std::string(name) + "x", Literal(name)));
    if (MatchesPattern(name, pattern)) {
        // A pattern that matches the name still does with stars around it.
        FUZZ_CHECK(MatchesPattern(name, "*" + std::string(pattern)));
        FUZZ_CHECK(MatchesPattern(name, std::string(pattern) + "*"));
    }
    return 0;
}
