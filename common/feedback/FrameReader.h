#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace feedback {

// Takes the compiler's framing off its feedback stream. The compiler sends
// every write as a 4-byte little-endian length followed by that many bytes of
// XML text (at most about a kilobyte), so a message longer than one write is
// cut across frames at any byte; the length bytes are no part of the text.
//
// Whether a stream is framed is told by its first four bytes: a length below
// 64 KiB has NUL bytes in its two high bytes, which text never holds. A
// stream that begins otherwise (a peer or a test that sends bare text, say
// "<message>...") is passed on unchanged. A framed stream whose next length
// makes no sense (64 KiB or more) is read on as plain text from there, so
// damaged input is never silently thrown away whole.
//
// Feed it the bytes of one connection in pieces of any size; the text comes
// out in order, in pieces, as the frames are read. Reset for the next
// connection.
class FrameReader {
public:
    using TextSink = std::function<void(std::string_view text)>;

    // Hands the text that these bytes carry to `text`, in order.
    void Feed(std::string_view bytes, const TextSink& text);

    // The connection ended: a stream that stopped before its first four
    // bytes were in is handed on as the plain text it must have been.
    void Finish(const TextSink& text);

    // Forgets the connection: the next bytes start a new stream.
    void Reset();

    enum class Framing { Detect, Framed, Plain };
    Framing Mode() const { return m_framing; }

    // The greatest length a frame header may give.
    static constexpr std::size_t kMaxFrame = 65535;

private:
    Framing m_framing = Framing::Detect;
    char m_header[4] = {};
    std::size_t m_headerSize = 0;
    std::size_t m_frameLeft = 0;
};

} // namespace feedback
