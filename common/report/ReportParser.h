#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace report {

// What the batch runner reported (see ReportProtocol.h).
enum class RunnerEventKind {
    Hello,      // authenticated: pid and pgid are set
    Ask,        // may `line` run? Answer with RunAnswer or SkipAnswer
    LineStart,  // `line` starts
    PauseStart, // `line` is a Pause waiting for a key
    PauseEnd,   // the key came
    LineEnd,    // `line` ended: exit status `code`, or signal `code` when `signaled`
    BatchEnd,   // the batch file is finished
    Rejected,   // the peer is not (or no longer) trusted: close the connection
};

struct RunnerEvent {
    RunnerEventKind kind = RunnerEventKind::Rejected;
    int line = 0;
    long pid = 0;
    long pgid = 0;
    bool signaled = false;
    int code = 0;
};

// Turns the bytes a runner sends, in pieces of any size, into events.
//
// Nothing is delivered before a first line "HELLO <token> <pid> <pgid>"
// whose token equals the expected one (compared in constant time): any other
// first line, or a line longer than kMaxLineLength, gives one Rejected event
// and everything after it is ignored. After the hello, lines that don't
// parse are skipped. Memory stays bounded by kMaxLineLength; it never throws
// on its input.
class ReportParser {
public:
    explicit ReportParser(std::string expectedToken);

    // The events completed by these bytes, in order.
    std::vector<RunnerEvent> Feed(std::string_view bytes);

    bool Authenticated() const { return m_authenticated; }
    bool Rejected() const { return m_rejected; }

private:
    void TakeLine(std::string_view line, std::vector<RunnerEvent>& events);
    void Reject(std::vector<RunnerEvent>& events);

    std::string m_token;
    std::string m_line;
    bool m_authenticated = false;
    bool m_rejected = false;
};

} // namespace report
