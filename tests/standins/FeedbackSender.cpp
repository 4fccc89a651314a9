/*
 * Copies console text to stdout and, while a socket is open, streams it to a listener as XML
 * messages in length-prefixed frames. Print gathers text in m_pending under one level; Flush turns
 * it into a message element, and SendFramed cuts the result into frames. The other senders flush
 * first, so the stream keeps the order of the calls. Disconnect has to run before destruction if
 * queued text is to arrive, since the destructor only closes the socket.
 */
#include "FeedbackSender.h"

#include "StandinSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t BatchLimit = 511;  // text bytes per message
// The 4-byte length comes on top, so a full frame is 1018 bytes.
constexpr size_t FrameLimit = 1014; // payload bytes per write

} // namespace

FeedbackSender::~FeedbackSender()
{
    if (m_socket >= 0)
        standin::CloseSocket(m_socket);
}

bool FeedbackSender::Connect(std::string_view address)
{
    size_t colon = address.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string host(address.substr(0, colon));
    std::string portText(address.substr(colon + 1));
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    // Only a dotted address is used; a name such as localhost is ignored,
    // as the real compiler ignores it.
    standin::StartSockets();
    if (::inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1)
        return false;
    char* end = nullptr;
    long port = std::strtol(portText.c_str(), &end, 10);
    if (portText.empty() || *end != '\0' || port <= 0 || port > 65535)
        return false;
    peer.sin_port = htons(static_cast<uint16_t>(port));

    int fd = standin::OpenSocket(SOCK_STREAM, true);
    if (fd < 0)
        return false;
    int rc = standin::Connect(fd, peer);
    if (rc != 0 && standin::ConnectPending()) {
        // A socket also turns writable when the connection attempt fails, so the pending error
        // decides.
        if (standin::WaitFor(fd, POLLOUT, 3000) == 1 && standin::PendingError(fd) == 0)
            rc = 0;
    }
    if (rc != 0) {
        standin::CloseSocket(fd);
        return false;
    }
    standin::MakeBlocking(fd);
    // Must be set before the opening frame, because SendFramed sends nothing while m_socket is
    // negative.
    m_socket = fd;
    SendFramed("<?xml version=\"1.0\"?><q3map_feedback version=\"1\">");
    return Connected();
}

void FeedbackSender::Print(int level, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // Flush labels the whole batch with m_level, so older text has to leave before the level
    // changes.
    if (level != m_level) {
        Flush();
        m_level = level;
    }
    // With nothing queued, 1200 bytes go out as 511 and 511, and 178 stay pending. A batch of
    // exactly 511 waits for more text or a flush.
    while (!text.empty()) {
        if (m_pending.size() >= BatchLimit) {
            Flush();
            continue;
        }
        size_t take = std::min(BatchLimit - m_pending.size(), text.size());
        m_pending.append(text.substr(0, take));
        text.remove_prefix(take);
    }
}

void FeedbackSender::SendEmptyMessage()
{
    Flush();
    if (Connected())
        SendFramed(MessageElement(1, {}));
}

void FeedbackSender::SendQueued()
{
    Flush();
}

void FeedbackSender::SendElement(std::string_view element)
{
    Flush();
    if (Connected())
        SendFramed(Mute(element) ? MessageElement(1, {}) : std::string(element));
}

bool FeedbackSender::Mute(std::string_view text)
{
    // The flag is never reset. Callers ask only while connected, so text printed earlier can't set
    // it.
    m_muted = m_muted || std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    return m_muted;
}

void FeedbackSender::Disconnect()
{
    if (m_socket < 0)
        return;
    Print(1, "Disconnecting\n");
    Flush();
    if (m_socket >= 0) {
        standin::ShutdownSending(m_socket);
        standin::CloseSocket(m_socket);
        m_socket = -1;
    }
}

// Escaping comes after batching: 511 ampersands at level 1 grow to a 2584-byte element, which
// SendFramed splits into 1014, 1014 and 556.
std::string FeedbackSender::MessageElement(int level, std::string_view text)
{
    std::string element = "<message level=\"" + std::to_string(level) + "\"";
    if (text.empty())
        return element + "/>";
    element += ">";
    for (char c : text) {
        switch (c) {
        case '&':
            element += "&amp;";
            break;
        case '<':
            element += "&lt;";
            break;
        case '>':
            element += "&gt;";
            break;
        default:
            element += c;
        }
    }
    return element + "</message>";
}

void FeedbackSender::Flush()
{
    if (m_pending.empty())
        return;
    if (Connected())
        SendFramed(Mute(m_pending) ? MessageElement(1, {}) : MessageElement(m_level, m_pending));
    // Cleared without a connection too, so such text is not sent after a later Connect.
    m_pending.clear();
}

void FeedbackSender::SendFramed(std::string_view data)
{
    while (!data.empty() && m_socket >= 0) {
        size_t size = std::min(data.size(), FrameLimit);
        std::string frame(4, '\0');
        // Lowest byte first: 1014 becomes f6 03 00 00.
        for (int i = 0; i < 4; ++i)
            frame[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
        frame.append(data.substr(0, size));
        data.remove_prefix(size);
        const char* p = frame.data();
        size_t left = frame.size();
        while (left > 0) {
            // Like the real compiler, SIGPIPE left as it is (see SendSome).
            const long n = standin::SendSome(m_socket, p, left);
            if (n < 0 && standin::Interrupted())
                continue;
            if (n <= 0)
                return; // this write is lost; the next one meets the close
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
}
