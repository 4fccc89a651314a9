// Fuzz target: the option definition reader and the saved option states
// reader. The input is one file read as both: the definitions of every stage
// and the saved entries of every stage. For each stage the options are
// restored and laid out, then saved over the same lines; re-reading the new
// content must give back exactly the states saved and every other stage's
// entries unchanged.

#include "FuzzSupport.h"

#include "OptionDefinitions.h"
#include "OptionsLayout.h"
#include "SavedOptions.h"
#include "TextFile.h"

#include <set>
#include <string>
#include <vector>

namespace {

const char* const kStageKeys[] = {"BSP", "VIS", "LIGHT", "BSPC", "GAME"};

bool SameEntries(const std::vector<options::SavedEntry>& a, const std::vector<options::SavedEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    }
    return true;
}

// A value as the reader gives it back: it ends at its first comma.
std::string UpToComma(const std::string& value)
{
    return value.substr(0, value.find(','));
}

bool InTwips(int value)
{
    return value >= -options::kMaxTwips - 1 && value <= options::kMaxTwips;
}

void CheckLayout(const std::vector<options::OptionDefinition>& definitions,
                 const std::vector<options::SavedEntry>& saved)
{
    // Caption widths as a font of about six pixels a character would give.
    const options::MeasureText measure = [](const std::string& text) {
        return static_cast<int>(std::min<std::size_t>(text.size(), 100000) * 90);
    };
    const options::OptionsLayout layout = options::ComputeOptionsLayout(definitions, saved, measure, measure);
    if (!layout.laidOut)
        return;
    for (int value : {layout.dialogWidth, layout.dialogHeight, layout.frameWidth, layout.frameHeight,
                      layout.saveLeft, layout.saveTop, layout.cancelLeft, layout.cancelTop})
        FUZZ_CHECK(value >= 0 && value <= options::kMaxTwips);
    for (const options::PlacedOption& o : layout.options) {
        FUZZ_CHECK(o.definition < definitions.size());
        for (int value : {o.left, o.top, o.width, o.textLeft, o.textTop, o.textWidth})
            FUZZ_CHECK(InTwips(value));
        FUZZ_CHECK(o.left + o.width <= layout.dialogWidth);
        if (o.hasTextField)
            FUZZ_CHECK(o.textLeft + o.textWidth <= layout.dialogWidth);
    }
    for (const options::PlacedCaption& c : layout.captions) {
        FUZZ_CHECK(c.definition < definitions.size());
        FUZZ_CHECK(InTwips(c.left) && InTwips(c.top) && InTwips(c.width));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> lines = platform::SplitLines(std::string(fuzz::Text(data, size)));

    for (const char* key : kStageKeys) {
        const std::vector<options::OptionDefinition> definitions = options::ReadStageDefinitions(lines, key);
        const std::vector<options::SavedEntry> saved = options::ReadStageEntries(lines, key);

        for (const options::OptionDefinition& def : definitions) {
            (void)options::PlainTooltipText(def.tooltip);
            (void)options::TextFieldWidthTwips(def.widthField);
        }
        // What the dialog starts with is the command line of a stage never
        // saved.
        std::vector<options::OptionState> states = options::RestoredStates(definitions, saved);
        FUZZ_CHECK(options::DefaultCommandText(lines, key, saved) == options::BuildCommandText(states));
        for (std::size_t i = 0; i < states.size(); ++i) {
            // A text typed by the user may hold anything a line can.
            if (i % 2)
                states[i].text += ",typed";
        }
        (void)options::BuildCommandText(states);
        CheckLayout(definitions, saved);

        const std::vector<std::string> rewritten =
            platform::SplitLines(options::BuildSavedOptionsText(key, states, lines));
        // The stage's entries are what was saved, checks first, then texts.
        std::vector<options::SavedEntry> expected;
        for (const options::OptionState& s : states)
            expected.push_back({s.switchText, s.checked ? "1" : "0"});
        for (const options::OptionState& s : states) {
            if (s.hasTextField)
                expected.push_back({"txt" + s.switchText, UpToComma(s.text)});
        }
        FUZZ_CHECK(SameEntries(options::ReadStageEntries(rewritten, key), expected));
        // Each option restores what it saved, unless its keys are shared with
        // another option: a switch text "txt-x" is also the text key of an
        // option "-x", and the file format can't tell the two entries apart.
        std::set<std::string> switchKeys;
        std::set<std::string> textKeys;
        for (const options::OptionState& s : states) {
            switchKeys.insert(s.switchText);
            if (s.hasTextField)
                textKeys.insert("txt" + s.switchText);
        }
        std::vector<options::SavedEntry> restoredAgain = options::ReadStageEntries(rewritten, key);
        std::size_t index = 0;
        for (const options::OptionDefinition& def : definitions) {
            if (def.kind != options::OptionKind::Check && def.kind != options::OptionKind::CheckWithText)
                continue;
            const options::OptionState& s = states[index++];
            if (textKeys.count(s.switchText) || (s.hasTextField && switchKeys.count("txt" + s.switchText)))
                continue;
            const options::RestoredOption again = options::RestoreOption(def, restoredAgain);
            FUZZ_CHECK(again.checked == s.checked);
            if (s.hasTextField)
                FUZZ_CHECK(again.text == UpToComma(s.text));
        }
        for (const char* other : kStageKeys) {
            if (options::PaddedStageKey(other) != options::PaddedStageKey(key))
                FUZZ_CHECK(SameEntries(options::ReadStageEntries(rewritten, other),
                                       options::ReadStageEntries(lines, other)));
        }
    }
    return 0;
}
