/*
 * Makes and checks the token that opens the channel, formats the lines that both sides send, and
 * reads the answers back. NewToken's text travels in HelloLine, while TokensEqual and
 * IsWellFormedToken judge a token already at hand. ParseAnswer accepts what RunAnswer, SkipAnswer
 * and KeepAnswer build, once the closing '\n' is cut off. The functions keep no state between
 * calls and leave the sending to their callers.
 */
#include "ReportProtocol.h"

#include "SystemRandom.h"

#include <charconv>

namespace report {
namespace {

std::string Numbered(std::string_view word, long number)
{
    std::string line(word);
    line += ' ';
    line += std::to_string(number);
    line += '\n';
    return line;
}

} // namespace

std::optional<std::string> NewToken()
{
    unsigned char bytes[kTokenBytes];
    if (!FillSystemRandom(bytes, sizeof bytes))
        return std::nullopt;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * kTokenBytes);
    for (unsigned char b : bytes) {
        // The high half of the byte comes first: 0x3f adds "3f".
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool TokensEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char difference = 0;
    // Differing bits gather in one byte and are never cleared, so the loop runs to the end
    // whatever it meets: 'a' against 'c' leaves 2 there.
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool IsWellFormedToken(std::string_view token)
{
    if (token.size() != 2 * kTokenBytes)
        return false;
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string HelloLine(std::string_view token, long pid, long pgid)
{
    return "HELLO " + std::string(token) + " " + std::to_string(pid) + " " + std::to_string(pgid) + "\n";
}

std::string AskLine(int line) { return Numbered("ASK", line); }
std::string StartLine(int line) { return Numbered("START", line); }
std::string PauseLine(int line) { return Numbered("PAUSE", line); }
std::string ResumeLine(int line) { return Numbered("RESUME", line); }
std::string DoneLine() { return "DONE\n"; }

std::string EndExitLine(int line, int exitCode)
{
    return "END " + std::to_string(line) + " EXIT " + std::to_string(exitCode) + "\n";
}

std::string EndSignalLine(int line, int signalNumber)
{
    return "END " + std::to_string(line) + " SIGNAL " + std::to_string(signalNumber) + "\n";
}

std::string RunAnswer(int line) { return Numbered("RUN", line); }
std::string SkipAnswer(int line) { return Numbered("SKIP", line); }
std::string KeepAnswer(int line) { return Numbered("KEEP", line); }

std::string KeptOutputPath(const std::string& folder, int line)
{
    std::string path = folder;
#ifdef _WIN32
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
#else
    if (!path.empty() && path.back() != '/')
        path += '/';
#endif
    return path + std::to_string(line) + ".out";
}

std::string RunnerJobName(long group)
{
    return "Local\\OrvaneBatchRunner-" + std::to_string(group);
}

std::optional<Answer> ParseAnswer(std::string_view text)
{
    Answer answer;
    std::string_view number;
    // The space belongs to the match, so "RUN5" is no answer. A text shorter than the word just
    // compares unequal.
    if (text.substr(0, 4) == "RUN ") {
        number = text.substr(4);
    } else if (text.substr(0, 5) == "SKIP ") {
        answer.run = false;
        number = text.substr(5);
    } else if (text.substr(0, 5) == "KEEP ") {
        answer.keep = true;
        number = text.substr(5);
    } else {
        return std::nullopt;
    }
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), answer.line);
    if (error != std::errc() || end != number.data() + number.size() || answer.line < 1)
        return std::nullopt;
    return answer;
}

} // namespace report
