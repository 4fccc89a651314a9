#pragma once

// What the window tests need besides the window: the compiler's framing, and
// a client that runs on its own thread so the window's event loop keeps
// running while it sends.

#include "FeedbackFrames.h"
#include "LoopbackPeer.h"
#include "SocketProgress.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace harkposttest {

inline const std::string kHeader = testsupport::kFeedbackHeader;

using testsupport::Framed;

// Connects, sends the stream in pieces of `piece` bytes, closes its sending
// side and waits until the far end has closed the connection too. Nothing
// bounds how long that takes: whoever waits for Done() does (see Read()).
class Client {
public:
    Client(long port, std::string stream, std::size_t piece = 65536)
        : m_thread([this, port, stream = std::move(stream), piece] { Run(port, stream, piece); })
    {
    }
    ~Client()
    {
        m_stop = true;
        m_thread.join();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Done() const { return m_done; }
    bool Connected() const { return m_connected; }
    // What the far end has read so far, for a wait that follows it.
    testsupport::ReadByFarEnd Read() const { return testsupport::ReadByFarEnd(m_handle, m_sent); }

private:
    void Run(long port, const std::string& stream, std::size_t piece)
    {
        const int handle = loopback::Connect(port);
        if (handle >= 0) {
            m_connected = true;
            // Short timeouts only let the thread look at m_stop now and then.
            loopback::SetTimeouts(handle, 1);
            m_handle = handle;
            for (std::size_t at = 0; at < stream.size(); at += piece)
                if (!testsupport::SendCounted(handle, stream.substr(at, piece), m_sent, m_stop))
                    break;
            char byte;
#ifdef _WIN32
            ::shutdown(static_cast<SOCKET>(handle), SD_SEND);
            for (;;) {
                const int got = ::recv(static_cast<SOCKET>(handle), &byte, 1, 0);
                if (got > 0 || (got < 0 && ::WSAGetLastError() == WSAETIMEDOUT && !m_stop))
                    continue;
                break;
            }
#else
            ::shutdown(handle, SHUT_WR);
            for (;;) {
                const ssize_t got = ::recv(handle, &byte, 1, 0);
                if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !m_stop))
                    continue;
                break;
            }
#endif
            m_handle = -1;
            loopback::Close(handle);
        }
        m_done = true;
    }

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handle{-1};
    std::atomic<std::uint64_t> m_sent{0};
    std::thread m_thread;
};

} // namespace harkposttest
