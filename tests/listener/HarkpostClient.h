#pragma once

// What the window tests need besides the window: the compiler's framing, and
// a client that runs on its own thread so the window's event loop keeps
// running while it sends.

#include "FeedbackFrames.h"
#include "LoopbackPeer.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace harkposttest {

inline const std::string kHeader = testsupport::kFeedbackHeader;

using testsupport::Framed;

// Connects, sends the stream in pieces of `piece` bytes, closes its sending
// side and waits until the far end has closed the connection too.
class Client {
public:
    Client(long port, std::string stream, std::size_t piece = 65536)
        : m_thread([this, port, stream = std::move(stream), piece] { Run(port, stream, piece); })
    {
    }
    ~Client() { m_thread.join(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Done() const { return m_done; }
    bool Connected() const { return m_connected; }

private:
    void Run(long port, const std::string& stream, std::size_t piece)
    {
        const int handle = loopback::Connect(port);
        if (handle >= 0) {
            m_connected = true;
            loopback::SetTimeouts(handle, 30);
            for (std::size_t at = 0; at < stream.size(); at += piece)
                if (!loopback::SendAll(handle, stream.substr(at, piece)))
                    break;
            ::shutdown(handle, SHUT_WR);
            char byte;
            while (::recv(handle, &byte, 1, 0) > 0) {
            }
            ::close(handle);
        }
        m_done = true;
    }

    std::atomic<bool> m_done{false};
    std::atomic<bool> m_connected{false};
    std::thread m_thread;
};

} // namespace harkposttest
