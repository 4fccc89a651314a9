/*
 * Copies printed text to stdout and turns it into framed XML messages on a TCP socket. Print
 * gathers text of one level in m_pending, Flush wraps it in a message element, and SendFramed cuts
 * the result into length-prefixed frames. Whatever bypasses the queue flushes it first, so the
 * stream keeps the order of the calls. A negative m_socket means unconnected: the console output
 * goes on and queued text is dropped.
 */
#include "FeedbackSender.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Counted before escaping: 511 ampersands become 2555 bytes, 2584 with the tags, and take three
// frames.
constexpr size_t BatchLimit = 511;  // text bytes per message
constexpr size_t FrameLimit = 1014; // payload bytes per write

} // namespace

FeedbackSender::~FeedbackSender()
{
    // Text still queued is lost here and no farewell is sent; a caller that wants it delivered
    // calls SendQueued or Disconnect first.
    if (m_socket >= 0)
        ::close(m_socket);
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
    if (::inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1)
        return false;
    char* end = nullptr;
    long port = std::strtol(portText.c_str(), &end, 10);
    // The whole text must be a number, so "7525x" fails at the x. The range is checked before the
    // cast to 16 bits, which would wrap 65537 to 1.
    if (portText.empty() || *end != '\0' || port <= 0 || port > 65535)
        return false;
    peer.sin_port = htons(static_cast<uint16_t>(port));

    // Non-blocking only while connecting, so that poll can limit the wait to three seconds; the
    // later sends rely on blocking mode.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p {fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A refused connection also makes the socket ready, so SO_ERROR decides. On a timeout rc
        // keeps its failure value.
        if (::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            rc = 0;
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Must be set before the opening frame, because SendFramed sends nothing while it is negative.
    m_socket = fd;
    SendFramed("<?xml version=\"1.0\"?><q3map_feedback version=\"1\">");
    return Connected();
}

void FeedbackSender::Print(int level, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    // Flush labels the batch with m_level, so the old text has to leave before the level changes.
    if (level != m_level) {
        Flush();
        m_level = level;
    }
    while (!text.empty()) {
        // A full batch waits until more text comes. 1200 bytes into an empty queue send 511 twice
        // and leave 178 pending.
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
    // Once set, the flag stays set for the life of the object. Testing the top bit works whether
    // char is signed or not.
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
        ::shutdown(m_socket, SHUT_WR);
        ::close(m_socket);
        m_socket = -1;
    }
}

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
    // One non-ASCII byte blanks the whole batch, plain text included. Without a connection the
    // text is not examined, so it can't mute a later stream.
    if (Connected())
        SendFramed(Mute(m_pending) ? MessageElement(1, {}) : MessageElement(m_level, m_pending));
    m_pending.clear();
}

void FeedbackSender::SendFramed(std::string_view data)
{
    // Cuts fall at any byte, even inside a tag, so a reader must join the payloads before parsing.
    while (!data.empty() && m_socket >= 0) {
        size_t size = std::min(data.size(), FrameLimit);
        std::string frame(4, '\0');
        // Lowest byte first: 1014 is 0x3F6 and goes out as F6 03 00 00.
        for (int i = 0; i < 4; ++i)
            frame[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
        frame.append(data.substr(0, size));
        data.remove_prefix(size);
        const char* p = frame.data();
        size_t left = frame.size();
        // send may take only part of the frame; the rest must follow, or the reader would lose
        // track of the lengths.
        while (left > 0) {
            // Like the real compiler, no MSG_NOSIGNAL and SIGPIPE left as it
            // is: a listener that closes on a running stage kills it at the
            // next write after the close was noticed.
            ssize_t n = ::send(m_socket, p, left, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // this write is lost; the next one meets the close
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
}
