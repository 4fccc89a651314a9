#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The option definition lines of one stage's section in "orvane.bdf": check
// options (with or without a text field), caption lines and column breaks,
// in the order the options dialog shows them.
namespace options {

enum class OptionKind {
    Check,         // "ChkButton(caption,switch,default[,tooltip])"
    CheckWithText, // "ChkBtnTxt(caption,switch,default,text[,width[,tooltip]])"
    Caption,       // "LabelLine(text)"
    ColumnBreak,   // "NewColumn"
};

// One definition line. Fields are taken exactly as they stand, spaces
// included; which members are used depends on the kind.
struct OptionDefinition {
    OptionKind kind = OptionKind::Check;
    std::string caption;     // check box caption, or the caption line's text
    std::string switchText;  // what the option adds; also its key in the saved states
    bool defaultChecked = false;
    std::string defaultText; // text field content when nothing is saved
    std::string widthField;  // field 5 of a text option as written; empty when missing
    bool hasTooltip = false;
    std::string tooltip;     // as written, "\n" not yet turned into line breaks
};

// The definition a line stands for, after trimming the line of surrounding
// spaces; nothing for a comment, a NormalCmd line, an unknown keyword (exact
// letter case), a line without "(" as its 10th and ")" as its last character
// or a body with too few fields.
std::optional<OptionDefinition> ParseOptionLine(std::string_view line);

// The definitions of the stage's sections, in file order. A section opens at
// a trimmed line equal to the stage key when the very next line is exactly
// "{" (that next line is used up either way) and closes at a trimmed "}";
// later sections with the same key add to it and a section without "}" runs
// to the end. A check option whose switch text was already defined is left
// out: the first definition wins.
std::vector<OptionDefinition> ReadStageDefinitions(const std::vector<std::string>& lines, std::string_view stageKey);

// A number: optional surrounding spaces, an optional sign, decimal digits
// with an optional fraction. Nothing for any other text.
std::optional<double> ParseNumber(std::string_view text);

// A default-state field: a number (non-zero is checked) or "True"/"False" in
// any letter case. Anything else counts as clear.
bool ParseDefaultState(std::string_view field);

// A saved check-state value: a number is checked unless it rounds to zero;
// anything else counts as clear.
bool ParseSavedState(std::string_view value);

// The tooltip as shown: every "\n" (backslash, letter n) becomes CR LF.
std::string TooltipText(std::string_view written);

// The tooltip on one line, for a plain control tooltip: every line break
// becomes one space.
std::string PlainTooltipText(std::string_view written);

} // namespace options
