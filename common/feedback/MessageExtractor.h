#pragma once

#include "FrameReader.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace feedback {

// How the two programs differ in reading the compiler's feedback stream.
struct ExtractionOptions {
    // Harkpost also turns "&apos;" into "'"; Orvane leaves it as it stands.
    bool decodeApos = false;
    // The most bytes kept while waiting for the end of a message. Past it the
    // oldest bytes are dropped, so a stream that never completes a message,
    // or a log that can't be written for a long time, can't use up memory.
    std::size_t maxPending = std::size_t(16) << 20;
};

// The text of one message element as it is written to a log: every line
// feed becomes CR LF, and "&lt;", "&gt;", "&quot;" (and "&apos;" when asked)
// are decoded. "&amp;" and every other entity stay as they stand.
std::string DecodeMessageText(std::string_view raw, bool decodeApos);
// The same, appended to `out`.
void AppendDecodedText(std::string_view raw, bool decodeApos, std::string& out);

// The carry-over buffer of one connection's feedback stream, and the cutting
// of complete <message ...>text</message> elements out of it.
//
// Bytes are appended as the network delivers them. The compiler's framing
// is taken off first (see FrameReader), so a message cut across frames is
// put together again without the length bytes; a stream of bare text is
// read as it is. Extract hands out every
// message completed so far, once, whole and in stream order, however the
// stream was cut. Text outside messages is never delivered. A self-closing
// <message .../> is an empty message. The search remembers how far it has
// looked, so every byte is examined a bounded number of times however long a
// message grows.
class MessageExtractor {
public:
    explicit MessageExtractor(ExtractionOptions options = {});

    // Adds received bytes. When more than maxPending bytes of text would be
    // waiting, the oldest are dropped (a partial message among them is lost).
    void Append(std::string_view data);

    // Calls deliver with the decoded text of every complete message, in
    // order. A message is removed only after deliver returns: when deliver
    // throws, the exception leaves this call and that message is delivered
    // again by the next Extract.
    void Extract(const std::function<void(const std::string&)>& deliver);

    // The decoded texts of every complete message, in order, appended to
    // `out` one after another (the same texts as Extract hands out, without a
    // call per message). Returns how many messages there were.
    std::size_t ExtractInto(std::string& out);

    // Forgets everything: the connection has ended.
    void Clear();

    // The bytes of text waiting for the end of a message.
    std::size_t PendingSize() const { return m_buffer.size() - m_head; }

    // True once after the size limit first dropped bytes, until Clear.
    bool TakeOverflowNotice();

private:
    enum class Seek { Start, TagEnd, Close };

    // Finds every complete message and calls onMessage with its raw text,
    // removing it only after the call returns.
    template <class OnMessage>
    void Cut(OnMessage&& onMessage);
    void AppendText(std::string_view text);
    void DropFront(std::size_t absolutePosition);
    void Compact();

    ExtractionOptions m_options;
    FrameReader m_frames;
    std::string m_buffer;
    std::string m_decoded;     // the text Extract hands out, reused
    std::size_t m_head = 0;    // bytes before this were consumed
    std::size_t m_scan = 0;    // where the next search of the current step starts
    std::size_t m_start = 0;   // position of "<message" of the current element
    std::size_t m_tagEnd = 0;  // position of the '>' that ends its opening tag
    Seek m_seek = Seek::Start;
    bool m_overflowed = false;
    bool m_overflowNoticed = false;
};

} // namespace feedback
