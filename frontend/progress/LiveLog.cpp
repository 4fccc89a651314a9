/*
 * Turns stage events into log lines, bounded in number and length. Text may arrive cut anywhere,
 * so Add splits it at line feeds while m_open remembers whether the last line still takes text;
 * Append fills that line and StartLine begins a new one. A flagged line is one object shared by
 * m_all and m_flagged, so text or a selection added later shows in both.
 */
#include "LiveLog.h"

#include <algorithm>

namespace progress {

LiveLog::LiveLog(std::size_t maxLines)
    : m_maxLines(std::max<std::size_t>(maxLines, 1))
{
}

void LiveLog::Add(const feedback::StageEvent& event)
{
    if (event.kind == feedback::StageEventKind::Select) {
        // The select's own text came just before as a line of its own.
        if (m_all.empty() || m_open || event.entity < 0)
            return;
        LogLine& line = *m_all.back();
        line.select = true;
        line.entity = event.entity;
        line.brush = event.brush;
        ++m_revision;
        return;
    }
    if (event.kind != feedback::StageEventKind::Text)
        return;
    std::string_view text = event.text;
    for (;;) {
        const std::size_t feed = text.find('\n');
        std::string_view piece = text.substr(0, feed);
        if (!piece.empty())
            Append(event.level, piece);
        if (feed == std::string_view::npos)
            break;
        // For "ab\n\ncd", the first feed closes "ab", the second finds no open line and makes a
        // blank one, and "cd" stays open.
        if (!m_open)
            StartLine(event.level, false); // an empty line
        m_open = false;
        text.remove_prefix(feed + 1);
    }
    ++m_revision;
}

void LiveLog::EndLine()
{
    if (m_open) {
        m_open = false;
        ++m_revision;
    }
}

const LogLine* LiveLog::LineNumber(bool flaggedOnly, std::uint64_t number) const
{
    const Lines& lines = View(flaggedOnly);
    // Numbers go on counting lines already dropped: with 1205 started and 1000 kept, 205 to 1204
    // can be found.
    const std::uint64_t first = Started(flaggedOnly) - lines.size();
    if (number < first || number >= Started(flaggedOnly))
        return nullptr;
    return lines[static_cast<std::size_t>(number - first)].get();
}

std::string LiveLog::SelectionText(const LogLine& line)
{
    if (!line.select || line.entity < 0)
        return {};
    std::string text = "Entity " + std::to_string(line.entity);
    if (line.brush >= 0)
        text += ", Brush " + std::to_string(line.brush);
    return text;
}

void LiveLog::Append(int level, std::string_view piece)
{
    if (m_open && m_all.back()->level != level)
        m_open = false;
    if (!m_open)
        StartLine(level, true);
    LogLine& line = *m_all.back();
    // The mark for a cut line takes three bytes, from kMaxLineLength - 1 to kMaxLineLength + 2, so
    // later pieces stop here and the line gets one mark only.
    if (line.text.size() >= kMaxLineLength)
        return;
    for (char c : piece) {
        if (c == '\r')
            continue;
        if (line.text.size() + 1 >= kMaxLineLength) {
            line.text += "\xE2\x80\xA6"; // …
            break;
        }
        line.text += c;
    }
}

void LiveLog::StartLine(int level, bool withText)
{
    auto line = std::make_shared<LogLine>();
    line->level = level;
    m_all.push_back(line);
    ++m_allStarted;
    if (m_all.size() > m_maxLines)
        m_all.pop_front();
    m_open = true;
    if (withText && level >= 2) {
        m_flagged.push_back(std::move(line));
        ++m_flaggedStarted;
        if (m_flagged.size() > m_maxLines)
            m_flagged.pop_front();
    }
}

} // namespace progress
