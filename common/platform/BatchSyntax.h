#pragma once

#include <string_view>

// How the batch runner reads one line of a batch file, the way the command
// interpreter reads it. Shared by the runner and by the code that predicts
// which lines of a generated batch file will run.
namespace platform {

enum class BatchLineKind {
    Nothing, // empty, or a label (":name"); not shown, not run
    Remark,  // "rem ...": shown, does nothing
    Echo,    // "echo ...", "echo." ...: prints
    Pause,   // "pause": waits for a key
    Command, // anything else: a file command or a program
};

struct BatchLine {
    BatchLineKind kind = BatchLineKind::Nothing;
    bool quiet = false;    // the line started with '@': it is not shown
    std::string_view text; // the line without surrounding blanks and '@'
};

// Spaces and tabs around the text removed.
std::string_view TrimBlanks(std::string_view text);

// True when the line starts with the word (any ASCII letter case) followed by
// its end or one of the characters in `after`.
bool StartsWithWord(std::string_view line, std::string_view word, std::string_view after = " \t");

// What the runner does with the raw line (as split from the file).
BatchLine ClassifyBatchLine(std::string_view raw);

// Values put into a line. The runner splits a command line as Windows does
// (SplitCommandLine): a double quote opens or closes a quoted run, and
// nothing inside a run can stand for a double quote itself, so a value
// holding one can't be passed whole; CR and LF would end the line.

// True when the text can stand between the double quotes that make it one
// argument: it holds no double quote, CR or LF.
bool FitsBetweenQuotes(std::string_view text);

// True when a run of switches (" -fast -lightmapdir \"lm dir\"") put into a
// line leaves the rest of the line quoted as it was: it holds no CR or LF
// and closes every quoted run it opens.
bool KeepsLineQuoting(std::string_view switches);

} // namespace platform
