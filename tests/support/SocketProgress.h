#pragma once

// How far the far end of a loopback connection has read what a client sent,
// for waits that follow the work (see ProgressWait.h), and a sender that
// counts what it sent. Plain POSIX sockets or Windows Sockets, no event loop.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace testsupport {

#ifdef _WIN32
// Windows tells no socket's queues: what the far end has read is taken to
// be what was sent, which a blocking sender holds back as soon as the far
// end stops reading.
inline std::uint64_t BytesUnread(int)
{
    return 0;
}
#else

// The bytes a loopback client has sent that the far end's program has not
// read yet: those still in the client's send queue, and those waiting in
// the receive queue of the far end's socket (from /proc/net/tcp; left out
// where that can't be read).
inline std::uint64_t BytesUnread(int client)
{
    int queued = 0;
    std::uint64_t unread = ::ioctl(client, SIOCOUTQ, &queued) == 0 && queued > 0 ? std::uint64_t(queued) : 0;
    sockaddr_in own{};
    sockaddr_in peer{};
    socklen_t length = sizeof own;
    if (::getsockname(client, reinterpret_cast<sockaddr*>(&own), &length) != 0)
        return unread;
    length = sizeof peer;
    if (::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return unread;
    // Lines: "sl local rem st tx_queue:rx_queue ...", addresses as hex "0100007F:1F90".
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (!(fields >> slot >> local >> remote >> state >> queues))
            continue;
        const auto port = [](const std::string& address) {
            const std::size_t colon = address.find(':');
            return colon == std::string::npos ? 0ul : std::stoul(address.substr(colon + 1), nullptr, 16);
        };
        if (port(local) != ntohs(peer.sin_port) || port(remote) != ntohs(own.sin_port))
            continue;
        const std::size_t colon = queues.find(':');
        if (colon != std::string::npos)
            unread += std::stoull(queues.substr(colon + 1), nullptr, 16);
        break;
    }
    return unread;
}
#endif

// What the far end's program has read of the bytes a client sent (counted
// in `sent`), as the measure of a wait that follows it. The two counts are
// taken one after the other, so only a greater figure than before counts.
class ReadByFarEnd {
public:
    ReadByFarEnd(const std::atomic<int>& client, const std::atomic<std::uint64_t>& sent)
        : m_client(client)
        , m_sent(sent)
    {
    }

    std::uint64_t operator()()
    {
        const std::uint64_t out = m_sent;
        const int client = m_client;
        const std::uint64_t unread = client >= 0 ? BytesUnread(client) : 0;
        m_most = std::max(m_most, out > unread ? out - unread : 0);
        return m_most;
    }

private:
    const std::atomic<int>& m_client;
    const std::atomic<std::uint64_t>& m_sent;
    std::uint64_t m_most = 0;
};

// Sends the bytes on a blocking socket, counting each piece in `sent`; a
// send that times out is tried again until `stop` is set, so short send
// timeouts let the sender look at `stop` now and then while it waits no
// longer than the wait that follows it. False when the connection failed
// or `stop` was set.
inline bool SendCounted(int client, const std::string& bytes, std::atomic<std::uint64_t>& sent,
                        const std::atomic<bool>& stop)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (stop)
            return false;
#ifdef _WIN32
        const std::size_t left = std::min<std::size_t>(bytes.size() - done, 1 << 30);
        const int n = ::send(static_cast<SOCKET>(client), bytes.data() + done, static_cast<int>(left), 0);
        if (n < 0 && (::WSAGetLastError() == WSAETIMEDOUT || ::WSAGetLastError() == WSAEWOULDBLOCK))
            continue;
#else
        const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
#endif
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
        sent += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace testsupport
