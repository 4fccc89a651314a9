#pragma once

#include <optional>
#include <string>
#include <string_view>

// The channel over which the batch runner reports to Orvane while it runs a
// batch file. Orvane listens on 127.0.0.1 (a port the system picks) and
// starts the runner with the port and a random token in its environment;
// the runner connects, proves it was started by Orvane with the token, and
// sends one line of text (ending in '\n') per report:
//
//   HELLO <token> <pid> <pgid>   first line: the runner and its process group
//                                (on Windows: its job, see RunnerJobName)
//   ASK <line>                   may line <line> of the batch file run?
//                                Orvane answers "RUN <line>", "SKIP <line>",
//                                or "KEEP <line>": run it and keep its output
//   START <line>                 the line starts
//   PAUSE <line>                 a Pause waits for a key
//   RESUME <line>                the key came (or the input ended)
//   END <line> EXIT <code>       the line ended with that exit status
//   END <line> SIGNAL <number>   the line's program was ended by a signal
//   DONE                         the batch file is finished
//
// Line numbers count from 1, the file split at CR LF, a lone CR or a lone LF.
// A runner without the variables, or whose connection fails, is refused or
// stays silent, runs every line as it would without Orvane.
//
// A line Orvane answers with KEEP still shows its output as it comes; the
// runner also writes everything the line's program prints (its standard
// output and error) into "<line>.out" in the folder that kOutputVariable
// names, complete once the line's END is sent. That is how the console
// output of a compiler stage whose feedback stream stopped early reaches the
// map's log; the output goes to the file as it comes, never held in memory.
namespace report {

// Environment variables that carry the channel to the runner. The runner
// removes them from its environment, so the programs it starts never see
// the token.
inline constexpr const char* kPortVariable = "ORVANE_REPORT_PORT";
inline constexpr const char* kTokenVariable = "ORVANE_REPORT_TOKEN";
// The folder for the output of the lines answered with KEEP; removed from
// the environment with the other two.
inline constexpr const char* kOutputVariable = "ORVANE_REPORT_OUTPUT";

// The longest report line, its '\n' included. A longer line ends the
// connection.
inline constexpr std::size_t kMaxLineLength = 256;

// Bytes of randomness in a token; the token is their lower-case hex text.
inline constexpr std::size_t kTokenBytes = 16;

// How long the runner waits for the answer to an ASK before it runs the line.
inline constexpr int kAnswerTimeoutMs = 2000;

// A new token from the system's random source (getrandom, else
// /dev/urandom; BCryptGenRandom on Windows); nullopt when it gives too few
// bytes.
std::optional<std::string> NewToken();

// True when both texts are equal; the time taken depends only on their
// lengths, never on where they differ.
bool TokensEqual(std::string_view a, std::string_view b);

// A token as NewToken makes it: 2 * kTokenBytes lower-case hex digits.
bool IsWellFormedToken(std::string_view token);

// The report lines, each ending in '\n'.
std::string HelloLine(std::string_view token, long pid, long pgid);
std::string AskLine(int line);
std::string StartLine(int line);
std::string PauseLine(int line);
std::string ResumeLine(int line);
std::string EndExitLine(int line, int exitCode);
std::string EndSignalLine(int line, int signalNumber);
std::string DoneLine();

// Orvane's answers to an ASK, each ending in '\n'.
std::string RunAnswer(int line);
std::string SkipAnswer(int line);
std::string KeepAnswer(int line);

// The file in `folder` that holds the kept output of the line: "<line>.out".
std::string KeptOutputPath(const std::string& folder, int line);

// On Windows the group of the hello names a job object: when it equals the
// runner's process id, the runner has put itself, and so everything it
// starts, into the job of this name ("Local\OrvaneBatchRunner-<group>"),
// which Stop opens and ends. Any other group (the runner says 1) means it has
// no job of its own: it was already in one that allows no other, and ends
// with that one.
std::string RunnerJobName(long group);

// An answer as the runner reads it (without the '\n'): the line it is for,
// whether to run it, and whether to keep its output; nullopt for anything
// else.
struct Answer {
    int line = 0;
    bool run = true;
    bool keep = false;
};
std::optional<Answer> ParseAnswer(std::string_view text);

} // namespace report
