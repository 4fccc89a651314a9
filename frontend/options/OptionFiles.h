#pragma once

#include "SavedOptions.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Reading and rewriting the option files beside the executable.
namespace options {

inline constexpr const char* DefinitionFileName = "orvane.bdf";

// The outcome of reading or writing a file: ok, or errno and its text.
struct FileOutcome {
    bool ok = true;
    int errorNumber = 0;
    std::string errorText;
};

// True when the path names an existing plain file (links followed).
bool PlainFileExists(const std::filesystem::path& file);

// The lines of the saved option states. A missing or unreadable file gives
// none, so every option starts from its definition.
std::vector<std::string> ReadSavedOptionLines(const std::filesystem::path& file);

// The saved entries of one stage, from ReadSavedOptionLines.
std::vector<SavedEntry> ReadSavedEntries(const std::filesystem::path& file, std::string_view stageKey);

// Rewrites the saved option states with the stage's new states first,
// keeping every other stage's lines. The new file is written completely
// before it replaces the old one. A file that is read-only (no write
// permission at all, or none for this user) or can't be read is left as it
// is and the failure is returned: rewriting it without the other stages'
// lines would lose them.
FileOutcome SaveOptionStates(const std::filesystem::path& file, std::string_view stageKey,
                             const std::vector<OptionState>& states);

} // namespace options
