/*
 * Joins incoming pieces of bytes into lines and turns each complete line into at most one event.
 * An unfinished line waits in m_line for the next call. Until the hello has been accepted a line
 * can only authenticate or reject; later ones are told apart by their word count and keyword.
 * Rejection is final, because its flag also stops later calls at once.
 */
#include "ReportParser.h"

#include "ReportProtocol.h"

#include <charconv>

namespace report {
namespace {

// The words of a line split at single spaces; at most `max` of them, the
// last taking the rest of the line.
std::vector<std::string_view> Words(std::string_view line, std::size_t max)
{
    std::vector<std::string_view> words;
    while (!line.empty() && words.size() + 1 < max) {
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            break;
        words.push_back(line.substr(0, space));
        line.remove_prefix(space + 1);
    }
    // There is at least one word, even for an empty line, so words[0] can be read without a check.
    words.push_back(line);
    return words;
}

// The whole text must be the number: "12x" and "+5" fail. The value may have been changed even
// when this returns false, so callers then drop the event.
template <typename T>
bool Number(std::string_view text, T& value, T minimum)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && value >= minimum;
}

} // namespace

ReportParser::ReportParser(std::string expectedToken)
    : m_token(std::move(expectedToken))
{
}

std::vector<RunnerEvent> ReportParser::Feed(std::string_view bytes)
{
    std::vector<RunnerEvent> events;
    while (!bytes.empty() && !m_rejected) {
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        // Checked before appending, so an overlong piece is never stored. The 1 counts the '\n'.
        if (m_line.size() + piece.size() + 1 > kMaxLineLength) {
            Reject(events);
            break;
        }
        m_line.append(piece);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
        std::string line;
        // Leaves m_line empty for the next line, and keeps the text being parsed apart from the
        // buffer that Reject clears.
        line.swap(m_line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TakeLine(line, events);
    }
    return events;
}

void ReportParser::Reject(std::vector<RunnerEvent>& events)
{
    m_rejected = true;
    m_line.clear();
    // A default event already has the kind Rejected.
    events.push_back(RunnerEvent{});
}

void ReportParser::TakeLine(std::string_view line, std::vector<RunnerEvent>& events)
{
    if (!m_authenticated) {
        // Asking for five words exposes a surplus one: "HELLO t 1 2 x" gives five, not the four
        // required.
        std::vector<std::string_view> words = Words(line, 5);
        RunnerEvent hello;
        hello.kind = RunnerEventKind::Hello;
        // An empty expected token never matches: a server without one
        // trusts nobody.
        if (words.size() != 4 || words[0] != "HELLO" || m_token.empty() || !TokensEqual(words[1], m_token) ||
            !Number(words[2], hello.pid, 1L) || !Number(words[3], hello.pgid, 1L)) {
            Reject(events);
            return;
        }
        m_authenticated = true;
        events.push_back(hello);
        return;
    }

    std::vector<std::string_view> words = Words(line, 5);
    RunnerEvent event;
    if (words.size() == 1 && words[0] == "DONE") {
        event.kind = RunnerEventKind::BatchEnd;
        events.push_back(event);
        return;
    }
    if (words.size() < 2 || !Number(words[1], event.line, 1))
        return;
    if (words.size() == 2) {
        if (words[0] == "ASK")
            event.kind = RunnerEventKind::Ask;
        else if (words[0] == "START")
            event.kind = RunnerEventKind::LineStart;
        else if (words[0] == "PAUSE")
            event.kind = RunnerEventKind::PauseStart;
        else if (words[0] == "RESUME")
            event.kind = RunnerEventKind::PauseEnd;
        else
            return;
        events.push_back(event);
        return;
    }
    if (words.size() == 4 && words[0] == "END" && (words[2] == "EXIT" || words[2] == "SIGNAL") &&
        Number(words[3], event.code, 0)) {
        event.kind = RunnerEventKind::LineEnd;
        event.signaled = words[2] == "SIGNAL";
        events.push_back(event);
    }
}

} // namespace report
