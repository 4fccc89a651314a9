/*
 * Parses the lines of the two definition files into tables indexed by stage or by slot, and reads
 * those files from disk. The parsers walk the trimmed lines and remember which block is open: a
 * header opens one, "}" closes it, and text outside a block is ignored. They report no errors, so
 * a misspelt header only means that its block is not seen. The file readers share ReadIfPresent,
 * which decides between "no file" and "can't be read", and pass its lines on.
 */
#include "DefinitionFiles.h"

#include "FileStatus.h"
#include "MapEntry.h"
#include "TextFile.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace build {
namespace {

// The position in this array is the slot number. MakeBatchPieces relies on stage i owning slots
// 2*i and 2*i+1, as LIGHT (2) owns 4 and 5, so a changed order would put custom lines around the
// wrong stage.
constexpr std::array<const char*, 8> CustomKeywords = {
    "PREBSP", "POSTBSP", "PREVIS", "POSTVIS", "PRELIGHT", "POSTLIGHT", "PREBSPC", "POSTBSPC",
};

// The whole trimmed line must equal the key: "BSP {" or "bsp" opens no block.
std::optional<Stage> StageOfHeader(std::string_view line)
{
    if (line == "BSP")
        return Stage::Bsp;
    if (line == "VIS")
        return Stage::Vis;
    if (line == "LIGHT")
        return Stage::Light;
    if (line == "BSPC")
        return Stage::Bspc;
    return std::nullopt;
}

bool IsCustomKeyword(std::string_view line)
{
    for (const char* keyword : CustomKeywords) {
        if (line == keyword)
            return true;
    }
    return false;
}

// Skips lines after a header up to and including the first whose trimmed
// text is "{"; returns the index of the line after it.
size_t SkipToOpeningBrace(const std::vector<std::string>& lines, size_t next)
{
    // The increment happens before the comparison, so the break leaves `next` just past the brace.
    // Without any "{" the result is lines.size(), which ends the caller's loop with the rest of
    // the file ignored.
    while (next < lines.size()) {
        if (TrimSpaces(lines[next++]) == "{")
            break;
    }
    return next;
}

// The lines of an existing plain file; no lines when there is none.
struct FileLines {
    bool exists = false;
    std::vector<std::string> lines;
};

Result<FileLines> ReadIfPresent(const std::filesystem::path& file)
{
    const platform::FileStatus status = platform::StatusOf(file);
    if (!status.Found()) {
        int err = status.errorNumber;
        // ENOTDIR means that a part of the path is not a folder, so the file can't exist there; it
        // counts as absent just like ENOENT. Any other error is reported.
        if (err == ENOENT || err == ENOTDIR)
            return FileLines{};
        return BuildError{err, std::string(std::strerror(err)) + ": " + file.string()};
    }
    if (status.kind != platform::FileKind::Regular)
        return FileLines{};
    platform::TextLines read = platform::ReadTextLines(file);
    if (!read.ok)
        return BuildError{read.errorNumber, read.errorText + ": " + file.string()};
    return FileLines{true, std::move(read.lines)};
}

} // namespace

int GetCustomIndex(std::string_view keyword)
{
    for (size_t i = 0; i < CustomKeywords.size(); ++i) {
        if (keyword == CustomKeywords[i])
            return static_cast<int>(i);
    }
    // This is also the slot of PREBSP, so the result alone can't reveal an unknown word;
    // ParseCustomBatch asks IsCustomKeyword first.
    return 0;
}

std::optional<std::string> NormalCommandOf(std::string_view line)
{
    if (line.size() < 9 || line.substr(0, 9) != "NormalCmd")
        return std::nullopt;
    // The minimum of 11 is the length of "NormalCmd()", and it keeps the subtraction below from
    // wrapping around. "NormalCmd(-fast)" has 16 characters, so 5 are taken from position 10,
    // giving "-fast". Inner parentheses stay in the text.
    if (line.size() < 11 || line[9] != '(' || line.back() != ')')
        return std::nullopt;
    return std::string(line.substr(10, line.size() - 11));
}

NormalCommandTable ParseStageCommands(const std::vector<std::string>& lines)
{
    NormalCommandTable table;
    constexpr size_t kNoBlock = StageCount;
    size_t block = kNoBlock; // index of the stage whose block is open
    size_t i = 0;
    while (i < lines.size()) {
        std::string_view line = TrimSpaces(lines[i++]);
        // Headers are tested before the state of the block, so a stage key on a line of its own
        // starts a new block even if the last one was never closed.
        if (std::optional<Stage> header = StageOfHeader(line)) {
            block = static_cast<size_t>(*header);
            i = SkipToOpeningBrace(lines, i);
            continue;
        }
        if (block == kNoBlock)
            continue;
        if (line == "}") {
            block = kNoBlock;
        } else if (std::optional<std::string> command = NormalCommandOf(line)) {
            // A later command for the same stage replaces the earlier one, unlike in the GAME
            // block, where the first one wins.
            table[block] = std::move(*command);
        }
    }
    return table;
}

CustomLineTable ParseCustomBatch(const std::vector<std::string>& lines, std::string_view mapName,
                                 std::string_view mapFolder)
{
    CustomLineTable table;
    constexpr int kNoSlot = -1;
    int slot = kNoSlot;
    size_t i = 0;
    while (i < lines.size()) {
        std::string_view line = TrimSpaces(lines[i++]);
        if (!line.empty() && line.front() == '#')
            continue;
        if (IsCustomKeyword(line)) {
            slot = GetCustomIndex(line);
            i = SkipToOpeningBrace(lines, i);
            continue;
        }
        if (slot == kNoSlot)
            continue;
        if (line == "}") {
            slot = kNoSlot;
            continue;
        }
        std::string text = ReplaceNoCase(ReplaceNoCase(line, "%n", mapName), "%d", mapFolder);
        std::string& target = table[static_cast<size_t>(slot)];
        // The break goes in only when the slot already has text. Empty lines at the start of a
        // block therefore vanish, while one between two commands survives. A second block of the
        // same keyword adds to the first.
        if (!target.empty())
            target += "\r\n";
        target += text;
    }
    return table;
}

std::string ParseGameNormalCommand(const std::vector<std::string>& lines)
{
    bool inGame = false;
    for (const std::string& raw : lines) {
        std::string_view line = TrimSpaces(raw);
        // No skip to the brace here: the "{" line is no command and simply falls through.
        if (line == "GAME") {
            inGame = true;
            continue;
        }
        if (!inGame)
            continue;
        if (line == "}") {
            inGame = false;
        } else if (std::optional<std::string> command = NormalCommandOf(line)) {
            return std::move(*command);
        }
    }
    return {};
}

Result<std::vector<std::string>> ReadDefinitionLines(const std::filesystem::path& file)
{
    Result<FileLines> read = ReadIfPresent(file);
    if (!read)
        return read.error();
    return read->lines;
}

Result<NormalCommandTable> ReadStageCommandFile(const std::filesystem::path& file)
{
    Result<FileLines> read = ReadIfPresent(file);
    if (!read)
        return read.error();
    return ParseStageCommands(read->lines);
}

Result<CustomLineTable> ReadCustomBatchFile(const std::filesystem::path& file, std::string_view mapName,
                                            std::string_view mapFolder)
{
    Result<FileLines> read = ReadIfPresent(file);
    if (!read)
        return read.error();
    return ParseCustomBatch(read->lines, mapName, mapFolder);
}

Result<std::string> ReadGameNormalCommand(const std::filesystem::path& file)
{
    Result<FileLines> read = ReadIfPresent(file);
    if (!read)
        return read.error();
    return ParseGameNormalCommand(read->lines);
}

std::string ReplaceNoCase(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty `from` would be found at every position without moving `pos`, and the loop would
    // never end.
    if (from.empty())
        return std::string(text);
    // The search runs on lower-cased copies but the kept pieces are cut from the original, so
    // their letter case survives. This needs LowerCase to keep the length, or the positions would
    // no longer match.
    std::string lowerText = LowerCase(text);
    std::string lowerFrom = LowerCase(from);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = lowerText.find(lowerFrom, pos);
        if (hit == std::string::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Goes on behind the match in the source, so the inserted text is never searched, even if
        // it contains `from`.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace build
