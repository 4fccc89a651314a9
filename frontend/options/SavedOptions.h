#pragma once

#include "OptionDefinitions.h"

#include <string>
#include <string_view>
#include <vector>

// The saved option states, "buildoptions.bdf": one line per check state and
// one per text field, each "KEY  :key,value" with the stage key padded to
// five characters.
namespace options {

inline constexpr const char* SavedOptionsFileName = "buildoptions.bdf";

// One saved entry of a stage: the option's switch text (or "txt" and the
// switch text for a text field) and its value.
struct SavedEntry {
    std::string key;
    std::string value;
};

// The stage key padded with spaces to five characters ("BSP  ", "LIGHT").
std::string PaddedStageKey(std::string_view stageKey);

// The entries of one stage in file order: lines whose first five characters
// are the padded key, read from the 7th character on as key, comma, value.
// A value ends at the next comma; a line without a comma there is skipped.
std::vector<SavedEntry> ReadStageEntries(const std::vector<std::string>& lines, std::string_view stageKey);

// The check state and text an option starts with: those of its saved
// entries or, without a saved check state, its definition's defaults.
struct RestoredOption {
    bool checked = false;
    std::string text;
};
RestoredOption RestoreOption(const OptionDefinition& definition, const std::vector<SavedEntry>& saved);

// The state of one option of the dialog when it is saved.
struct OptionState {
    std::string switchText;
    bool hasTextField = false;
    bool checked = false;
    std::string text; // the text field's text; unused without a field
};

// The states the stage's check options start with in the dialog, one per
// check option in definition order (caption lines and column breaks have
// none): RestoreOption's state and text of each.
std::vector<OptionState> RestoredStates(const std::vector<OptionDefinition>& definitions,
                                        const std::vector<SavedEntry>& saved);

// The command text of a stage whose text was never stored: the one its
// definitions and saved states make, which is what Save would store if the
// stage's dialog were opened and saved unchanged. Options that the dialog
// can't show (past its size limit) count with their restored states, as
// Save counts them.
std::string DefaultCommandText(const std::vector<std::string>& definitionLines, std::string_view stageKey,
                               const std::vector<SavedEntry>& saved);

// The stage's command text: one space before each contributing switch, in
// option order. "%i" (in an option without a text field) is the check state
// as a digit and makes the option contribute either way; "%t" (in an option
// with a text field) is the field's text as typed. Placeholders match in
// exact letter case.
std::string BuildCommandText(const std::vector<OptionState>& states);

// The new content of "buildoptions.bdf": the stage's check states, then its
// texts, then every non-empty line of the old file that belongs to another
// stage, in its old order; lines end in CR LF.
std::string BuildSavedOptionsText(std::string_view stageKey, const std::vector<OptionState>& states,
                                  const std::vector<std::string>& oldLines);

} // namespace options
