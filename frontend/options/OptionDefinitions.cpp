/*
 * Turns the text of the definition file into option definitions. ReadStageDefinitions walks the
 * lines, finds the sections of one stage and hands each line inside them to ParseOptionLine, which
 * tells the kinds apart by keyword and splits the bracketed body at its commas. The parsers for
 * numbers and states are shared with the code for saved states and text field widths. Nothing is
 * kept between calls, and input that can't be parsed gives an empty result or a clear state
 * instead of an error.
 */
#include "OptionDefinitions.h"

#include "TextUtil.h"

#include <cmath>
#include <set>

namespace options {
namespace {

// All four keywords are nine characters long, so the keyword is cut off by length and "(" must
// stand at index 9.
constexpr size_t kKeywordLength = 9;

std::vector<std::string_view> SplitAtCommas(std::string_view body)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(body.substr(start));
            return fields;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
}

// Everything after the n-th comma of the body.
std::string_view AfterComma(std::string_view body, size_t n)
{
    // The body must hold at least n commas: a failed find gives npos, and npos + 1 wraps to 0,
    // back to the start of the body.
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i)
        pos = body.find(',', pos) + 1;
    return body.substr(pos);
}

} // namespace

std::optional<OptionDefinition> ParseOptionLine(std::string_view raw)
{
    std::string_view line = text::TrimSpaces(raw);
    if (line.size() < kKeywordLength || line.front() == ';')
        return std::nullopt;
    std::string_view keyword = line.substr(0, kKeywordLength);
    OptionDefinition def;
    // Returns before the bracket check, as a column break has no body.
    if (keyword == "NewColumn") {
        def.kind = OptionKind::ColumnBreak;
        return def;
    }
    if (keyword == "ChkButton")
        def.kind = OptionKind::Check;
    else if (keyword == "ChkBtnTxt")
        def.kind = OptionKind::CheckWithText;
    else if (keyword == "LabelLine")
        def.kind = OptionKind::Caption;
    else
        return std::nullopt;

    // The shortest line accepted has 11 characters, "LabelLine()"; the length is tested first so
    // that index 9 exists.
    if (line.size() < kKeywordLength + 2 || line[kKeywordLength] != '(' || line.back() != ')')
        return std::nullopt;
    std::string_view body = line.substr(kKeywordLength + 1, line.size() - kKeywordLength - 2);

    if (def.kind == OptionKind::Caption) {
        def.caption = std::string(body);
        return def;
    }
    std::vector<std::string_view> fields = SplitAtCommas(body);
    const size_t required = def.kind == OptionKind::Check ? 3 : 4;
    if (fields.size() < required)
        return std::nullopt;
    def.caption = std::string(fields[0]);
    def.switchText = std::string(fields[1]);
    def.defaultChecked = ParseDefaultState(fields[2]);
    // A check option's tooltip follows its third comma; a text option's
    // follows the fifth, after the default text and the width.
    size_t tooltipAfter = 3;
    if (def.kind == OptionKind::CheckWithText) {
        def.defaultText = std::string(fields[3]);
        if (fields.size() > 4)
            def.widthField = std::string(fields[4]);
        tooltipAfter = 5;
    }
    // The tooltip is cut from the body, not taken from one field, so its own commas survive:
    // "ChkButton(Fast,-fast,1,Quick, rough)" has five fields and the tooltip "Quick, rough".
    if (fields.size() > tooltipAfter) {
        def.hasTooltip = true;
        def.tooltip = std::string(AfterComma(body, tooltipAfter));
    }
    return def;
}

std::vector<OptionDefinition> ReadStageDefinitions(const std::vector<std::string>& lines, std::string_view stageKey)
{
    std::vector<OptionDefinition> definitions;
    std::set<std::string> switches;
    bool inSection = false;
    size_t i = 0;
    while (i < lines.size()) {
        std::string_view line = text::TrimSpaces(lines[i++]);
        if (!inSection) {
            if (line == stageKey && i < lines.size())
                inSection = lines[i++] == "{";
            continue;
        }
        if (line == "}") {
            inSection = false;
            continue;
        }
        std::optional<OptionDefinition> def = ParseOptionLine(line);
        if (!def)
            continue;
        if (def->kind == OptionKind::Check || def->kind == OptionKind::CheckWithText) {
            // The switch text is the key of the saved state, so two options must not share it;
            // captions and column breaks may repeat.
            if (!switches.insert(def->switchText).second)
                continue;
        }
        definitions.push_back(std::move(*def));
    }
    return definitions;
}

std::optional<double> ParseNumber(std::string_view textIn)
{
    std::string_view t = text::TrimSpaces(textIn);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    double value = 0;
    size_t digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
        value = value * 10 + (t[i] - '0');
    if (i < t.size() && t[i] == '.') {
        ++i;
        // In "2.25" the digits after the point add 2 * 0.1 and 5 * 0.01.
        double scale = 0.1;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits, scale /= 10)
            value += (t[i] - '0') * scale;
    }
    // At least one digit is needed and nothing may follow the number: "5." and ".5" pass, "-", "."
    // and "12px" don't.
    if (digits == 0 || i != t.size())
        return std::nullopt;
    return negative ? -value : value;
}

bool ParseDefaultState(std::string_view field)
{
    std::string lower = text::LowerCase(text::TrimSpaces(field));
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    // Here "0.2" is checked, while ParseSavedState takes it as clear.
    std::optional<double> number = ParseNumber(field);
    return number && *number != 0;
}

bool ParseSavedState(std::string_view value)
{
    std::optional<double> number = ParseNumber(value);
    return number && std::fabs(*number) >= 0.5;
}

std::string TooltipText(std::string_view written)
{
    return text::ReplaceAll(written, "\\n", "\r\n");
}

std::string PlainTooltipText(std::string_view written)
{
    return text::ReplaceAll(TooltipText(written), "\r\n", " ");
}

} // namespace options
