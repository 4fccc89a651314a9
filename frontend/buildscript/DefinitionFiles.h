#pragma once

#include "BuildError.h"
#include "BuildTypes.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Readers of the two definition files beside the executable: the stage
// command file "orvane.bdf" (normal commands of the stages and the game) and
// the custom batch file "custombat.bdf" (lines written before and after each
// stage). Lines end at CR LF, a lone CR or a lone LF and are trimmed of
// surrounding spaces; keywords compare in exact letter case.
namespace build {

inline constexpr const char* StageCommandFileName = "orvane.bdf";
inline constexpr const char* CustomBatchFileName = "custombat.bdf";

// Normal command of each stage, indexed by Stage; empty when none.
using NormalCommandTable = PerStage<std::string>;

// Custom batch lines, eight slots (PREBSP 0, POSTBSP 1, PREVIS 2, POSTVIS 3,
// PRELIGHT 4, POSTLIGHT 5, PREBSPC 6, POSTBSPC 7); the lines of a slot are
// joined by CR LF with none at the end.
using CustomLineTable = std::array<std::string, 8>;

// The slot of a custom batch keyword; any other text gives 0.
int GetCustomIndex(std::string_view keyword);

// The normal command of a trimmed line "NormalCmd(...)": the text between
// the parentheses, untrimmed. Nothing when the line is not of that form.
std::optional<std::string> NormalCommandOf(std::string_view trimmedLine);

// Parsers over the file's lines (as split, untrimmed).
NormalCommandTable ParseStageCommands(const std::vector<std::string>& lines);
// "%n" (any letter case) becomes the map name, then "%d" the map folder.
CustomLineTable ParseCustomBatch(const std::vector<std::string>& lines, std::string_view mapName,
                                 std::string_view mapFolder);
// The first normal command of a GAME block; empty when there is none.
std::string ParseGameNormalCommand(const std::vector<std::string>& lines);

// File readers. A file that does not exist (or is no plain file) gives empty
// results; one that exists but can't be read gives its errno and the
// system's text.
Result<std::vector<std::string>> ReadDefinitionLines(const std::filesystem::path& file);
Result<NormalCommandTable> ReadStageCommandFile(const std::filesystem::path& file);
Result<CustomLineTable> ReadCustomBatchFile(const std::filesystem::path& file, std::string_view mapName,
                                            std::string_view mapFolder);
Result<std::string> ReadGameNormalCommand(const std::filesystem::path& file);

// Every occurrence of `from` replaced by `to`, letters of `from` matched in
// any case (ASCII).
std::string ReplaceNoCase(std::string_view text, std::string_view from, std::string_view to);

} // namespace build
