#pragma once

#include "ProgressReader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace progress {

// One line of a build's live log.
struct LogLine {
    int level = 1;       // 0..3, as the compiler sent it; 2 warning, 3 error
    std::string text;    // without its line feed
    bool select = false; // a select message: it names an entity and a brush
    long entity = -1;
    long brush = -1;
};

// The live log of a build: the text of the compiler's streams as lines, as
// it arrives, the newest lines kept (the log file keeps everything). A line
// may come in pieces (progress dots): the last line stays open until its
// line feed, or until a piece of another level starts a line of its own.
//
// Two views are kept, each bounded: every line, and the lines of level 2
// and 3 only, so that the warnings and errors of a long build stay at hand
// when the text around them is long gone.
class LiveLog {
public:
    static constexpr std::size_t kDefaultMaxLines = 2000;
    // Longer lines are cut, with an ellipsis.
    static constexpr std::size_t kMaxLineLength = 2000;

    using Lines = std::deque<std::shared_ptr<LogLine>>;

    explicit LiveLog(std::size_t maxLines = kDefaultMaxLines);

    // Takes a stream's Text and Select events; other events are ignored.
    void Add(const feedback::StageEvent& event);
    // A stream ended: its unfinished line is finished.
    void EndLine();

    // The lines kept, oldest first: every line, or the warnings and errors.
    const Lines& View(bool flaggedOnly) const { return flaggedOnly ? m_flagged : m_all; }
    // Lines ever started in the view: the first line kept is line number
    // Started() - View().size(), counting from 0. A view of the log shows
    // from these which lines are new and which went from the front.
    std::uint64_t Started(bool flaggedOnly) const { return flaggedOnly ? m_flaggedStarted : m_allStarted; }
    // The line of that number, null when it is no longer (or not yet) kept.
    const LogLine* LineNumber(bool flaggedOnly, std::uint64_t number) const;

    // Counts every change, so a window redraws only when there is news.
    std::uint64_t Revision() const { return m_revision; }

    std::size_t MaxLines() const { return m_maxLines; }

    // What to copy of a select line: "Entity 2, Brush 0" (or "Entity 2" when
    // it names no brush); empty for other lines.
    static std::string SelectionText(const LogLine& line);

private:
    void Append(int level, std::string_view piece);
    void StartLine(int level, bool withText);

    std::size_t m_maxLines;
    Lines m_all;
    Lines m_flagged;
    std::uint64_t m_allStarted = 0;
    std::uint64_t m_flaggedStarted = 0;
    bool m_open = false;         // the last line of m_all still grows
    std::uint64_t m_revision = 0;
};

} // namespace progress
