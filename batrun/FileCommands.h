#pragma once

#include <functional>
#include <string_view>

// The command interpreter's own file commands, carried out by the batch
// runner itself: copy, move, del (erase), md (mkdir) and rd (rmdir), without
// options, and pushd FOLDER and popd, which change the current folder and
// go back to the one before. Paths may be quoted and may use '\' or '/' as the separator; the
// last part of a copy, move or del source may hold the wildcards '*' and '?'.
// What they print follows the command interpreter ("        1 file(s)
// copied.", "The system cannot find the file specified.", ...). Relative
// paths are taken from the current folder.
namespace batch {

// Where a command's output and questions go.
struct CommandIo {
    // Prints text as it stands (lines end in '\n').
    std::function<void(std::string_view text)> print;
    // Asks a yes/no question (the text ends in "(Y/N)? "); true for yes.
    std::function<bool(std::string_view question)> confirm;
};

// Carries out the line when its first word is one of the file commands
// (any letter case) and returns true; returns false, doing nothing, for
// every other line.
bool RunFileCommand(std::string_view line, const CommandIo& io);

// True when the file name matches a command interpreter wildcard: '*' any
// run of characters, '?' one character (a UTF-8 sequence, or a byte in a
// name that is not UTF-8); letters compare exactly. A pattern ending in ".*"
// also matches names without that ending ("*.*" matches every name).
bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace batch
