#include "BoundedLines.h"

#include <algorithm>

namespace viewer {

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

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
    while (!text.empty()) {
        if (m_afterCR && text.front() == '\n') {
            text.remove_prefix(1); // the second half of a CR LF
            m_afterCR = false;
            continue;
        }
        m_afterCR = false;
        const std::size_t end = text.find_first_of("\r\n");
        PutLine(text.substr(0, end));
        if (end == std::string_view::npos)
            return;
        m_afterCR = text[end] == '\r';
        text.remove_prefix(end + 1);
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
    m_pending += '\n';
    m_lineBytes = 0;
    m_charLeft = 0;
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

BoundedLines::Piece BoundedLines::Take(std::size_t maxBytes)
{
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
    m_pending.clear();
    m_head = 0;
    m_pendingLines = 0;
    m_lineBytes = 0;
    m_charLeft = 0;
    m_afterCR = false;
    m_clearFirst = false;
}

} // namespace viewer
