#pragma once

#include <string>
#include <string_view>

// The compiler's feedback stream over TCP, framed as Q3Map2 frames it: every
// write is a 4-byte little-endian length and at most 1014 bytes of text. The
// first write is the XML declaration and the opening q3map_feedback element;
// then come "message" elements whose level is 1 (normal), 2 (warning) or 3
// (error). Printed text is collected and sent in batches of at most 511
// bytes, and whenever the level changes, so a message may end in the middle
// of a line. The root element is never closed. As with the real compiler,
// SIGPIPE is not ignored: a listener that closes the connection while the
// stage still sends kills the process (exit status 141 in a shell). And as
// the real compiler's XML writer drops text it can't encode, from the first
// message (or element) whose text holds a byte that is not plain ASCII on,
// every message goes out as an empty <message level="1"/>, "Disconnecting"
// included: the console still gets all of it.
class FeedbackSender {
public:
    FeedbackSender() = default;
    ~FeedbackSender();
    FeedbackSender(const FeedbackSender&) = delete;
    FeedbackSender& operator=(const FeedbackSender&) = delete;

    // Connects to a dotted IPv4 address and port ("127.0.0.1:7525") and
    // sends the opening frame. A host name or an address nobody listens on
    // leaves the sender unconnected; printing then only writes to stdout.
    bool Connect(std::string_view address);
    bool Connected() const { return m_socket >= 0; }

    // Writes the text to stdout and queues it for the stream at that level.
    void Print(int level, std::string_view text);

    // Sends what is queued, then an empty message, <message level="1"/>.
    void SendEmptyMessage();

    // Sends what is queued now, without waiting for a full batch.
    void SendQueued();

    // Sends what is queued, then the element as it stands (markup that
    // Print would escape, such as a select or a polyline).
    void SendElement(std::string_view element);

    // When connected: prints "Disconnecting", sends what is queued and
    // closes the connection.
    void Disconnect();

    // The text of a message element with &, < and > escaped.
    static std::string MessageElement(int level, std::string_view text);

private:
    void Flush();
    void SendFramed(std::string_view data);
    // True once text that is not plain ASCII has been met: it and everything
    // after it are sent empty.
    bool Mute(std::string_view text);

    int m_socket = -1;
    int m_level = 1;
    std::string m_pending;
    bool m_muted = false;
};
