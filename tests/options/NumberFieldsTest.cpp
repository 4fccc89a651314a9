// Text fields that take a number: which fields do, which texts they take,
// and a stored command text that gives one of them something else.
#include "NumberFields.h"

#include <gtest/gtest.h>

namespace {

// Builds a definition with a tick box and a text field. The caption is the same for all of them,
// so the tests below tell definitions apart by switch text and default text alone.
options::OptionDefinition TextOption(const std::string& switchText, const std::string& defaultText)
{
    options::OptionDefinition def;
    def.kind = options::OptionKind::CheckWithText;
    def.caption = "Option";
    def.switchText = switchText;
    def.defaultText = defaultText;
    return def;
}

TEST(NumberFields, AFieldTakesANumberWhenItsDefaultIsOne)
{
    // A sign, a leading point and spaces around the digits still leave a number.
    for (const char* number : {"16", "0", "1.0", "0.25", ".5", "-1", " 8 "})
        EXPECT_TRUE(options::TakesNumber(TextOption("-x %t", number))) << number;
    // An exponent, a trailing letter or a decimal comma makes the default plain text. A blank
    // default gives no number either, so such a field takes any text, as the last row of the next
    // test shows.
    for (const char* other : {"", " ", "maps", "1e3", "2x", "1,5"})
        EXPECT_FALSE(options::TakesNumber(TextOption("-x %t", other))) << other;
    // The default "16" would pass by itself, so the false result comes from the kind: an option
    // without a text field takes no number.
    options::OptionDefinition check = TextOption("-x", "16");
    check.kind = options::OptionKind::Check;
    EXPECT_FALSE(options::TakesNumber(check));
}

// The default decides what is allowed: "16" and "1.0" ask for a number of 0 or more, "-1" also
// lets negative numbers in, and "maps" or an empty default takes any text.
TEST(NumberFields, TextsAFieldTakes)
{
    struct Case {
        const char* defaultText;
        const char* text;
        bool fits;
    };
    // With default "16" the text "-0" is refused though its value is 0, so the minus sign itself
    // counts, while "+4" is fine. Blank text fits, because a field may be left empty. Only spaces
    // are trimmed: " 8 " fits and "\t8" does not.
    const Case cases[] = {
        {"16", "16", true},       {"16", "8", true},        {"16", "0", true},       {"16", "0.5", true},
        {"16", ".5", true},       {"16", "4.", true},       {"16", " 8 ", true},     {"16", "", true},
        {"16", "   ", true},      {"16", "+4", true},       {"1.0", "2", true},      {"1.0", "1.25", true},
        {"-1", "-4", true},       {"-1", "3", true},        {"-1", "-0.5", true},    {"16", "abc", false},
        {"16", "-16", false},     {"16", "-0", false},      {"16", "1e3", false},    {"16", "2 -v", false},
        {"16", "16px", false},    {"16", ".", false},       {"16", "-", false},      {"16", "1.2.3", false},
        {"16", "\t8", false},     {"-1", "--1", false},     {"-1", "abc", false},    {"maps", "abc", true},
        {"", "anything at all", true},
    };
    for (const Case& c : cases) {
        // Both texts are quoted in the trace so that blanks in a failing row can be seen.
        SCOPED_TRACE(std::string("default \"") + c.defaultText + "\", text \"" + c.text + "\"");
        EXPECT_EQ(options::FitsNumberField(TextOption("-x %t", c.defaultText), c.text), c.fits);
    }
}

TEST(NumberFields, RuleAndKeptText)
{
    EXPECT_EQ(options::NumberFieldRule(TextOption("-x %t", "16")), "a number of 0 or more, as its default 16 is");
    // The default is quoted without its outer spaces, and since it is negative the rule drops "of
    // 0 or more".
    EXPECT_EQ(options::NumberFieldRule(TextOption("-x %t", " -1 ")), "a number, as its default -1 is");
    EXPECT_EQ(options::KeptFieldText(TextOption("-x %t", "16"), "  8 "), "8");
    // Spaces are cut only from number fields. In a free text such as a folder name they may be
    // part of the name, so they stay.
    EXPECT_EQ(options::KeptFieldText(TextOption("-x \"%t\"", ""), " my maps "), " my maps ");
}

TEST(NumberFields, MisfitsInACommandText)
{
    // The last two definitions have number defaults, but one has no fixed text around its
    // placeholder and the other has two placeholders. No case expects a misfit from either, not
    // even where " -fast" could be read as the value of a bare "%t".
    const std::vector<options::OptionDefinition> defs = {
        TextOption("-samplesize %t", "16"), TextOption("-minsamplesize %t", "8"),
        TextOption("-lightmapdir \"%t\"", ""), TextOption("-gamma %t -v", "1.0"),
        TextOption("%t", "2"), TextOption("-twice %t %t", "2")};
    struct Case {
        const char* name;
        const char* command;
        const char* option; // the misfit's switch text; empty for none
        const char* value;
        // The stretch of command text that the option produced, without the space before it:
        // "-gamma %t -v" with "bright" gives "-gamma bright -v".
        const char* piece;
    };
    // An empty field leaves two spaces in a row, or one at the end, and is no misfit. Text inside
    // the quotes of -lightmapdir belongs to that value, so the "-samplesize abc" in it is passed
    // over, yet the search goes on behind the closing quote and finds "-samplesize q".
    const Case cases[] = {
        {"numbers", " -fast -samplesize 16 -minsamplesize 0.5 -gamma 1.2 -v", "", "", ""},
        {"a word", " -fast -samplesize abc", "-samplesize %t", "abc", "-samplesize abc"},
        {"a word in the middle", " -samplesize abc -fast", "-samplesize %t", "abc", "-samplesize abc"},
        {"an empty field, as typed", " -samplesize  -fast", "", "", ""},
        {"an empty field at the end", " -fast -samplesize ", "", "", ""},
        {"a longer switch of the same ending", " -minsamplesize x", "-minsamplesize %t", "x", "-minsamplesize x"},
        {"the first in the text wins", " -minsamplesize x -samplesize y", "-minsamplesize %t", "x",
         "-minsamplesize x"},
        {"a negative number", " -samplesize -4", "-samplesize %t", "-4", "-samplesize -4"},
        {"text after the value", " -gamma bright -v -fast", "-gamma %t -v", "bright", "-gamma bright -v"},
        {"inside a quoted folder", " -lightmapdir \"lm -samplesize abc\" -samplesize 4", "", "", ""},
        {"a quoted folder then a misfit", " -lightmapdir \"a b\" -samplesize q", "-samplesize %t", "q",
         "-samplesize q"},
        {"not after a space", " x-samplesize abc", "", "", ""},
        {"nothing", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<options::NumberMisfit> misfit = options::FindNumberMisfit(c.command, defs);
        if (std::string(c.option).empty()) {
            // The piece is read only when the expectation fails, which is when there is a misfit
            // to read it from.
            EXPECT_FALSE(misfit) << misfit->piece;
            continue;
        }
        // Has to be an assertion: the lines below read through the optional, which must not be
        // empty. A failure ends the whole test, so later cases are not run.
        ASSERT_TRUE(misfit);
        EXPECT_EQ(misfit->definition->switchText, c.option);
        EXPECT_EQ(misfit->value, c.value);
        EXPECT_EQ(misfit->piece, c.piece);
    }
}

} // namespace
