#include "BoundedLines.h"

#include <algorithm>

namespace viewer {

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Finds the line ends of one text in turn. Two plain searches, each
// remembered until passed: find_first_of looks every byte up in the set of
// two, many times slower on the long texts a compiler sends, and searching
// afresh for a kind of line end that isn't there would scan the rest of the
// text for every line.
class LineEnds {
public:
    explicit LineEnds(std::string_view text) : m_text(text), m_lf(text.find('\n')), m_cr(text.find('\r')) {}
    // The first CR or LF at or after `from`, or npos.
    std::size_t Next(std::size_t from)
    {
        if (m_lf != std::string_view::npos && m_lf < from)
            m_lf = m_text.find('\n', from);
        if (m_cr != std::string_view::npos && m_cr < from)
            m_cr = m_text.find('\r', from);
        return std::min(m_lf, m_cr);
    }

private:
    std::string_view m_text;
    // The next of each kind, npos once there is none.
    std::size_t m_lf;
    std::size_t m_cr;
};

} // namespace

BoundedLines::BoundedLines(BoundedLinesLimits limits)
    : m_limits(limits)
{
    m_limits.maxLines = std::max<std::size_t>(m_limits.maxLines, 1);
    // Room for the longest UTF-8 character, so a break never splits one.
    m_limits.maxLineBytes = std::max<std::size_t>(m_limits.maxLineBytes, 8);
}

void BoundedLines::Append(std::string_view text)
{
    // Taken as it comes, and read into lines when the view asks for them or
    // once it is large: text that comes in a rush is then read once in
    // large runs, of which only the newest lines need storing.
    m_arrived.append(text);
    if (m_arrived.size() >= kArrivedBytes)
        ReadArrived();
}

void BoundedLines::ReadArrived()
{
    if (m_arrived.empty())
        return;
    std::string arrived;
    arrived.swap(m_arrived);
    std::string_view text(arrived);
    if (m_afterCR && text.front() == '\n') {
        text.remove_prefix(1); // the second half of a CR LF
        m_afterCR = false;
    }
    // The newest maxLines line ends of the text are enough to fill the
    // view: every line before them, and all that waits, would be dropped
    // one by one. They are only counted.
    if (const std::size_t newest = NewestLinesStart(text); newest > 0) {
        m_counting = true;
        Read(text.substr(0, newest));
        m_counting = false;
        m_droppedLines += m_pendingLines;
        m_pending.clear();
        m_head = 0;
        m_pendingLines = 0;
        m_lineBytes = 0;
        m_charLeft = 0;
        m_afterCR = false;
        m_clearFirst = true;
        text.remove_prefix(newest);
    }
    Read(text);
    // The buffer is kept for what comes next.
    arrived.clear();
    m_arrived.swap(arrived);
}

std::size_t BoundedLines::NewestLinesStart(std::string_view text) const
{
    // Line ends counted from the end, a CR LF once; the position after the
    // one before the newest maxLines, or 0 when there are no more.
    std::size_t ends = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            if (++ends > m_limits.maxLines)
                return i + 1;
        }
    }
    return 0;
}

void BoundedLines::Read(std::string_view text)
{
    LineEnds ends(text);
    std::size_t at = 0;
    while (at < text.size()) {
        if (m_afterCR && text[at] == '\n') {
            ++at; // the second half of a CR LF
            m_afterCR = false;
            continue;
        }
        m_afterCR = false;
        const std::size_t end = ends.Next(at);
        PutLine(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            return;
        m_afterCR = text[end] == '\r';
        at = end + 1;
        EndLine();
    }
}

void BoundedLines::PutLine(std::string_view line)
{
    for (;;) {
        const std::size_t room = m_lineBytes < m_limits.maxLineBytes ? m_limits.maxLineBytes - m_lineBytes : 0;
        if (line.size() <= room) {
            Put(line);
            return;
        }
        // The line is full: it is broken after the character it ends in,
        // which may need a few bytes more.
        std::size_t cut = room;
        Put(line.substr(0, cut));
        while (m_charLeft > 0 && cut < line.size() && IsContinuationByte(line[cut]))
            Put(line.substr(cut++, 1));
        if (cut == line.size())
            return; // the line ends here, or the character's last bytes are still to come
        EndLine();
        line.remove_prefix(cut);
    }
}

void BoundedLines::Put(std::string_view text)
{
    if (!m_counting)
        m_pending.append(text);
    m_lineBytes += text.size();
    // Whether the last character is still waiting for bytes: only the
    // last four bytes can tell, since no character is longer.
    if (text.size() >= 4)
        m_charLeft = 0;
    for (char c : text.substr(text.size() - std::min<std::size_t>(text.size(), 4))) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsContinuationByte(c))
            m_charLeft = m_charLeft > 0 ? m_charLeft - 1 : 0;
        else
            m_charLeft = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    }
}

void BoundedLines::EndLine()
{
    m_lineBytes = 0;
    m_charLeft = 0;
    if (m_counting) {
        ++m_droppedLines; // a line of the text's older part, never stored
        return;
    }
    m_pending += '\n';
    if (++m_pendingLines > m_limits.maxLines)
        DropOldest();
}

void BoundedLines::DropOldest()
{
    // Everything the view shows would scroll out: it starts afresh with the
    // newest lines.
    const std::size_t end = m_pending.find('\n', m_head);
    m_head = end + 1;
    --m_pendingLines;
    ++m_droppedLines;
    m_clearFirst = true;
    Compact();
}

void BoundedLines::Compact()
{
    if (m_head >= 4096 && m_head * 2 >= m_pending.size()) {
        m_pending.erase(0, m_head);
        m_head = 0;
    }
}

bool BoundedLines::Pending()
{
    ReadArrived();
    return m_head < m_pending.size() || m_clearFirst;
}

std::size_t BoundedLines::PendingBytes()
{
    ReadArrived();
    return m_pending.size() - m_head;
}

std::size_t BoundedLines::DroppedLines()
{
    ReadArrived();
    return m_droppedLines;
}

BoundedLines::Piece BoundedLines::Take(std::size_t maxBytes)
{
    ReadArrived();
    Piece piece;
    piece.clearFirst = m_clearFirst;
    m_clearFirst = false;
    const std::size_t size = std::min(std::max<std::size_t>(maxBytes, 1), PendingBytes());
    piece.text.assign(m_pending, m_head, size);
    m_pendingLines -= static_cast<std::size_t>(std::count(piece.text.begin(), piece.text.end(), '\n'));
    m_head += size;
    if (m_head == m_pending.size()) {
        m_pending.clear();
        m_head = 0;
    } else {
        Compact();
    }
    return piece;
}

void BoundedLines::Clear()
{
    m_arrived.clear();
    m_pending.clear();
    m_head = 0;
    m_pendingLines = 0;
    m_lineBytes = 0;
    m_charLeft = 0;
    m_afterCR = false;
    m_clearFirst = false;
}

} // namespace viewer
