#pragma once

#include "OptionDefinitions.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text fields that take a number. A "ChkBtnTxt" option whose default text
// is a number (a sample size, a thread count, a scale) hands its text to the
// compiler as that number; any other text there the compiler reads as 0 or
// as a switch of its own, so such a field takes only a number.
namespace options {

// True when the option has a text field whose default text is a number.
bool TakesNumber(const OptionDefinition& definition);

// Whether a field that takes a number may hold `text`: blank (as any empty
// field, the switch then goes without its value), or a number with optional
// spaces around it: decimal digits with an optional fraction ("16", "0.5",
// ".5"), with a minus sign only when the default is below 0. Any text for a
// field that doesn't take a number.
bool FitsNumberField(const OptionDefinition& definition, std::string_view text);

// What the field takes, for a message: "a number of 0 or more, as its
// default 16 is", or "a number, as its default -1 is".
std::string NumberFieldRule(const OptionDefinition& definition);

// The text a field that takes a number keeps: without surrounding spaces.
// Other fields keep their text as typed.
std::string KeptFieldText(const OptionDefinition& definition, std::string_view text);

// A switch of a command text that gives an option taking a number some
// other value.
struct NumberMisfit {
    const OptionDefinition* definition = nullptr;
    std::string value;  // as it stands in the command text
    std::string piece;  // the switch with that value ("-samplesize abc")
};

// The first switch of the command text (" -fast -samplesize abc") that
// gives one of the definitions' options taking a number a value that is not
// one. The option's switch text before its "%t" must start a piece of the
// command text (after a space, outside double quotes); the value runs from
// there to the text after its "%t", or to the next space when nothing
// follows "%t". Options whose switch text starts with "%t" or holds it
// twice can't be found and are passed over.
std::optional<NumberMisfit> FindNumberMisfit(std::string_view commandText,
                                             const std::vector<OptionDefinition>& definitions);

} // namespace options
