/*
 * Decides which options take a number, checks typed values and finds the first wrong number in a
 * command text. An option's default text sets the rule: TakesNumber asks whether it parses as a
 * number, NegativeAllowed whether it starts with a minus. FindNumberMisfit cuts values out by each
 * option's switch text and leaves the verdict to FitsNumberField.
 */
#include "NumberFields.h"

#include "TextUtil.h"

#include <algorithm>

namespace options {
namespace {

bool NegativeAllowed(const OptionDefinition& definition)
{
    const std::string_view written = text::TrimSpaces(definition.defaultText);
    return !written.empty() && written.front() == '-';
}

// The positions of the command text that lie between double quotes.
std::vector<bool> Quoted(std::string_view commandText)
{
    std::vector<bool> quoted(commandText.size(), false);
    bool inside = false;
    for (size_t i = 0; i < commandText.size(); ++i) {
        // The opening quote counts as inside and the closing one as outside; an unclosed quote
        // runs to the end.
        if (commandText[i] == '"')
            inside = !inside;
        quoted[i] = inside;
    }
    return quoted;
}

} // namespace

bool TakesNumber(const OptionDefinition& definition)
{
    return definition.kind == OptionKind::CheckWithText && ParseNumber(definition.defaultText).has_value();
}

bool FitsNumberField(const OptionDefinition& definition, std::string_view fieldText)
{
    if (!TakesNumber(definition))
        return true;
    const std::string_view trimmed = text::TrimSpaces(fieldText);
    if (trimmed.empty())
        return true;
    if (!ParseNumber(trimmed))
        return false;
    // Goes by the written sign, not the value; the empty case has returned above, so front() is
    // valid.
    return trimmed.front() != '-' || NegativeAllowed(definition);
}

// Completes a sentence: a default of 8 gives "a number of 0 or more, as its default 8 is".
std::string NumberFieldRule(const OptionDefinition& definition)
{
    const std::string written(text::TrimSpaces(definition.defaultText));
    return std::string(NegativeAllowed(definition) ? "a number" : "a number of 0 or more") + ", as its default " +
           written + " is";
}

std::string KeptFieldText(const OptionDefinition& definition, std::string_view fieldText)
{
    return std::string(TakesNumber(definition) ? text::TrimSpaces(fieldText) : fieldText);
}

std::optional<NumberMisfit> FindNumberMisfit(std::string_view commandText,
                                             const std::vector<OptionDefinition>& definitions)
{
    const std::vector<bool> quoted = Quoted(commandText);
    std::optional<NumberMisfit> first;
    size_t firstAt = std::string_view::npos;
    for (const OptionDefinition& def : definitions) {
        if (!TakesNumber(def))
            continue;
        const std::string_view switchText = def.switchText;
        const size_t placeholder = switchText.find("%t");
        // The search needs fixed text before the value and exactly one "%t".
        if (placeholder == std::string_view::npos || placeholder == 0 ||
            switchText.find("%t", placeholder + 2) != std::string_view::npos)
            continue;
        const std::string before = " " + std::string(switchText.substr(0, placeholder));
        const std::string_view after = switchText.substr(placeholder + 2);
        // Stopping at firstAt makes the leftmost misfit win, whatever the order of the
        // definitions.
        for (size_t at = commandText.find(before); at != std::string_view::npos && at < firstAt;
             at = commandText.find(before, at + 1)) {
            if (quoted[at])
                continue;
            const size_t valueStart = at + before.size();
            // For "-v %t" in "tool -v x map", at is 4, the value runs from 8 to 9 and is "x", and
            // the piece reported is "-v x".
            size_t valueEnd = after.empty() ? commandText.find(' ', valueStart) : commandText.find(after, valueStart);
            if (valueEnd == std::string_view::npos)
                valueEnd = commandText.size();
            const std::string_view value = commandText.substr(valueStart, valueEnd - valueStart);
            if (FitsNumberField(def, value))
                continue;
            const size_t pieceEnd = after.empty() ? valueEnd : std::min(commandText.size(), valueEnd + after.size());
            // Points into the caller's definitions, which must outlive the result.
            first = NumberMisfit{&def, std::string(value), std::string(commandText.substr(at + 1, pieceEnd - at - 1))};
            firstAt = at;
            break;
        }
    }
    return first;
}

} // namespace options
