#include "ConnectionDrain.h"

#include "CSocket.h"

#include "SocketCalls.h"

#include <algorithm>
#include <string>

namespace net {

ConnectionDrain::ConnectionDrain() = default;

ConnectionDrain::~ConnectionDrain() = default;

void ConnectionDrain::Take(CSocket& socket)
{
    const long state = socket.State();
    if (state != sckConnected && state != sckClosing) {
        socket.CloseSocket();
        return;
    }
    TakeHandle(socket.Release());
}

void ConnectionDrain::TakeHandle(long handle)
{
    if (handle < 0)
        return;
    if (m_sockets.size() >= kMostConnections)
        m_sockets.erase(m_sockets.begin());
    auto socket = std::make_unique<CSocket>();
    CSocket* drained = socket.get();
    drained->OnDataArrival = [drained](long) {
        std::string discarded;
        drained->GetData(discarded);
    };
    // The peer has closed its end (or the connection broke): the socket
    // can go. Destroying it inside its own event is allowed.
    drained->OnClose = [this, drained] { Drop(drained); };
    drained->OnError = [this, drained](long, std::string&, long, const std::string&, const std::string&, long,
                                       bool& cancelDisplay) {
        cancelDisplay = true;
        Drop(drained);
    };
    try {
        drained->Accept(handle);
    } catch (...) {
        calls::Close(static_cast<int>(handle));
        return;
    }
    if (drained->State() != sckConnected)
        return; // the socket table refused it; the object closes the handle
    m_sockets.push_back(std::move(socket));
}

void ConnectionDrain::Drop(const CSocket* socket)
{
    const auto found = std::find_if(m_sockets.begin(), m_sockets.end(),
                                    [socket](const std::unique_ptr<CSocket>& held) { return held.get() == socket; });
    if (found != m_sockets.end())
        m_sockets.erase(found);
}

} // namespace net
