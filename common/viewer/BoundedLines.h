#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

// Bounds of a text view that must stay quick however much text comes.
struct BoundedLinesLimits {
    // Lines the view keeps; older ones leave it.
    std::size_t maxLines = 10000;
    // Bytes of one line as shown; a longer line is broken there, after the
    // character that fills it (so a line may hold three bytes more).
    std::size_t maxLineBytes = 2000;
};

// Text on its way to a view that shows at most maxLines lines of at most
// maxLineBytes bytes each: laying out one huge line, or appending more text
// at once than the view can ever show, would freeze a window.
//
// Append takes the text as it comes, in pieces of any size (UTF-8; line
// ends CR LF, LF or a lone CR, all shown as LF). Take hands the view what it
// has yet to show, in pieces as small as it likes. Text still waiting is cut
// down to the newest maxLines lines, so memory stays bounded however far
// ahead the text runs (besides up to 2 MiB taken but not yet read into
// lines); the view is then told to clear itself first, since everything it
// shows would scroll out anyway. Plain C++.
class BoundedLines {
public:
    explicit BoundedLines(BoundedLinesLimits limits = {});

    void Append(std::string_view text);

    struct Piece {
        bool clearFirst = false; // empty the view before adding `text`
        std::string text;        // to be added at the view's end
    };
    // At most `maxBytes` of what waits (at least one byte when any waits).
    Piece Take(std::size_t maxBytes);

    bool Pending();
    std::size_t PendingBytes();

    // The view was emptied: what waits is dropped, and a new line starts.
    void Clear();

    // Lines that never reached the view, since the start.
    std::size_t DroppedLines();

    const BoundedLinesLimits& Limits() const { return m_limits; }

private:
    // Text taken by Append is read into lines once this much has come, or
    // when the view asks for it.
    static constexpr std::size_t kArrivedBytes = std::size_t(2) << 20;

    void ReadArrived();
    std::size_t NewestLinesStart(std::string_view text) const;
    void Read(std::string_view text);
    void PutLine(std::string_view line);
    void Put(std::string_view text);
    void EndLine();
    void DropOldest();
    void Compact();

    BoundedLinesLimits m_limits;
    std::string m_arrived;         // appended, not yet read into lines
    bool m_counting = false;       // lines are counted as dropped, not stored
    std::string m_pending;         // waiting text, from m_head on
    std::size_t m_head = 0;
    std::size_t m_pendingLines = 0; // line ends in the waiting text
    std::size_t m_lineBytes = 0;   // bytes of the current line, shown or not
    int m_charLeft = 0;            // bytes the line's last character still needs
    bool m_afterCR = false;        // the last byte was a CR: a LF next is part of it
    bool m_clearFirst = false;
    std::size_t m_droppedLines = 0;
};

} // namespace viewer
