/*
 * Feed is a small state machine whose state outlives the call: it either passes on bytes of the
 * current frame or gathers the next 4-byte header, so both may be split over calls. The views
 * given to the sink point into the caller's bytes or m_header and hold only during the call.
 */
#include "FrameReader.h"

#include <algorithm>

namespace feedback {

namespace {

std::size_t LittleEndianLength(const char (&header)[4])
{
    std::size_t length = 0;
    // Starts at the highest byte. The cast keeps bytes from 0x80 up from being sign-extended; 05
    // 01 00 00 gives 261.
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(header[i]);
    return length;
}

} // namespace

void FrameReader::Feed(std::string_view bytes, const TextSink& text)
{
    while (!bytes.empty()) {
        if (m_framing == Framing::Plain) {
            text(bytes);
            return;
        }
        if (m_frameLeft > 0) {
            const std::size_t take = std::min(bytes.size(), m_frameLeft);
            text(bytes.substr(0, take));
            bytes.remove_prefix(take);
            m_frameLeft -= take;
            continue;
        }
        const std::size_t take = std::min(bytes.size(), sizeof m_header - m_headerSize);
        std::copy_n(bytes.data(), take, m_header + m_headerSize);
        m_headerSize += take;
        bytes.remove_prefix(take);
        if (m_headerSize < sizeof m_header)
            return;
        m_headerSize = 0;
        if (m_framing == Framing::Detect) {
            if (m_header[2] != '\0' || m_header[3] != '\0') {
                m_framing = Framing::Plain;
                text(std::string_view(m_header, sizeof m_header));
                continue;
            }
            m_framing = Framing::Framed;
        }
        const std::size_t length = LittleEndianLength(m_header);
        // Only a later header can fail here, as Detect has already found both high bytes zero.
        if (length > kMaxFrame)
            m_framing = Framing::Plain; // not framed after all: read on as text
        else
            m_frameLeft = length;
    }
}

void FrameReader::Finish(const TextSink& text)
{
    // A framed stream that ends inside a header has no text left to hand on.
    if (m_framing == Framing::Detect && m_headerSize > 0)
        text(std::string_view(m_header, m_headerSize));
    Reset();
}

void FrameReader::Reset()
{
    m_framing = Framing::Detect;
    m_headerSize = 0;
    m_frameLeft = 0;
}

} // namespace feedback
