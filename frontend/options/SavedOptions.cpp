/*
 * Converts between saved lines, option states and a stage's command text, all in memory.
 * ReadStageEntries picks one stage's entries out of the lines, RestoreOption combines them with a
 * definition's defaults, and RestoredStates does so for a whole stage. The resulting states feed
 * both BuildCommandText and BuildSavedOptionsText, so the command line and the saved file describe
 * the same choices. Reading and writing agree on the padded stage key and on the comma as the end
 * of a value.
 */
#include "SavedOptions.h"

#include "TextUtil.h"

namespace options {
namespace {

constexpr size_t kKeyWidth = 5;

const char* Digit(bool checked)
{
    return checked ? "1" : "0";
}

} // namespace

std::string PaddedStageKey(std::string_view stageKey)
{
    // A longer key is cut to five characters, so keys that agree in those share their saved lines.
    std::string padded(stageKey.substr(0, kKeyWidth));
    padded.resize(kKeyWidth, ' ');
    return padded;
}

std::vector<SavedEntry> ReadStageEntries(const std::vector<std::string>& lines, std::string_view stageKey)
{
    const std::string padded = PaddedStageKey(stageKey);
    std::vector<SavedEntry> entries;
    for (const std::string& line : lines) {
        // Needs at least one character after the key and the separator; the separator itself is
        // skipped without being compared.
        if (line.size() <= kKeyWidth + 1 || line.compare(0, kKeyWidth, padded) != 0)
            continue;
        std::string_view rest = std::string_view(line).substr(kKeyWidth + 1);
        size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
            continue;
        std::string_view value = rest.substr(comma + 1);
        // "BSP  :-fast,1" gives the key "-fast" and the value "1".
        entries.push_back({std::string(rest.substr(0, comma)), std::string(value.substr(0, value.find(',')))});
    }
    return entries;
}

RestoredOption RestoreOption(const OptionDefinition& definition, const std::vector<SavedEntry>& saved)
{
    RestoredOption restored;
    if (definition.kind == OptionKind::Check) {
        // The first matching entry decides here; in the loop for text options below, the last one
        // does.
        for (const SavedEntry& entry : saved) {
            if (entry.key == definition.switchText) {
                restored.checked = ParseSavedState(entry.value);
                return restored;
            }
        }
        restored.checked = definition.defaultChecked;
        return restored;
    }
    const std::string textKey = "txt" + definition.switchText;
    bool found = false;
    for (const SavedEntry& entry : saved) {
        if (entry.key == definition.switchText) {
            restored.checked = ParseSavedState(entry.value);
            found = true;
        } else if (entry.key == textKey) {
            // A check state saved without a text leaves the text empty: the default text is used
            // only when the check state is missing too.
            restored.text = entry.value;
        }
    }
    // A text saved without its check state is not trusted on its own: both
    // come from the definition then.
    if (!found) {
        restored.checked = definition.defaultChecked;
        restored.text = definition.defaultText;
    }
    return restored;
}

std::vector<OptionState> RestoredStates(const std::vector<OptionDefinition>& definitions,
                                        const std::vector<SavedEntry>& saved)
{
    std::vector<OptionState> states;
    for (const OptionDefinition& def : definitions) {
        // Skipping the other kinds makes the n-th state belong to the n-th check option, which the
        // dialog relies on when it saves.
        if (def.kind != OptionKind::Check && def.kind != OptionKind::CheckWithText)
            continue;
        RestoredOption restored = RestoreOption(def, saved);
        OptionState s;
        s.switchText = def.switchText;
        s.hasTextField = def.kind == OptionKind::CheckWithText;
        s.checked = restored.checked;
        if (s.hasTextField)
            s.text = std::move(restored.text);
        states.push_back(std::move(s));
    }
    return states;
}

std::string DefaultCommandText(const std::vector<std::string>& definitionLines, std::string_view stageKey,
                               const std::vector<SavedEntry>& saved)
{
    return BuildCommandText(RestoredStates(ReadStageDefinitions(definitionLines, stageKey), saved));
}

std::string BuildCommandText(const std::vector<OptionState>& states)
{
    std::string command;
    for (const OptionState& s : states) {
        // A switch such as "-threads %i" is written even when clear, as " -threads 0"; one without
        // "%i" is left out when clear.
        if (!s.hasTextField && s.switchText.find("%i") != std::string::npos) {
            command += ' ';
            command += text::ReplaceAll(s.switchText, "%i", Digit(s.checked));
        } else if (s.checked) {
            command += ' ';
            command += s.hasTextField ? text::ReplaceAll(s.switchText, "%t", s.text) : s.switchText;
        }
    }
    return command;
}

std::string BuildSavedOptionsText(std::string_view stageKey, const std::vector<OptionState>& states,
                                  const std::vector<std::string>& oldLines)
{
    const std::string padded = PaddedStageKey(stageKey);
    std::string file;
    for (size_t i = 0; i < states.size(); ++i) {
        if (i > 0)
            file += "\r\n";
        file += padded + ":" + states[i].switchText + "," + Digit(states[i].checked);
    }
    for (const OptionState& s : states) {
        if (s.hasTextField)
            file += "\r\n" + padded + ":txt" + s.switchText + "," + s.text;
    }
    for (const std::string& line : oldLines) {
        // This stage's old lines are dropped, as the new states replace them; entries for switches
        // that are no longer defined go with them.
        if (!line.empty() && line.compare(0, kKeyWidth, padded) != 0)
            file += "\r\n" + line;
    }
    // Line breaks are written before each further line, so the last line still needs its own.
    file += "\r\n";
    return file;
}

} // namespace options
