#pragma once

#include "ByteQueue.h"
#include "SocketError.h"
#include "SocketVariant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {

// Values of CSocket::State().
enum SocketState : long {
    sckClosed = 0,
    sckListening = 2,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9,
};

// The address that Listen binds unless told otherwise.
inline constexpr const char* kLoopbackIP = "127.0.0.1";

// One non-blocking TCP or UDP socket with properties, methods and events.
// The platform socket is created on demand and registered with
// MSocketSupport, whose notification channel raises the events below on the
// user-interface thread. Every method must be called on that thread; an
// event handler may call any method of the same object, and may destroy it.
//
// Errors are raised as SocketException with the Winsock number, its text
// and the source "CSocket.<operation>".
//
// The programs' path: Listen(port); in OnConnectionRequest(id) call
// CloseSocket() then Accept(id); in OnDataArrival call GetData(); in
// OnClose call Listen(port) again.
class CSocket {
public:
    // Raises MSocketSupport's error when the socket service can't start.
    CSocket();
    // Destroys the socket, if any, and releases this user of the service.
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Send data to remote computer. Data still unsent from an earlier call
    // stays in front of the new data.
    void SendData(const Variant& varData);
    // Look at incoming data without removing it from the buffer.
    void PeekData(Variant& varData, std::optional<int> varType = {}, std::optional<long> maxLen = {});
    // Listen for incoming connection requests. An unbound socket is first
    // bound to lngPort on strLocalIP: the loopback address unless another
    // is given; an empty strLocalIP binds as Bind does (LocalIP when set,
    // else every local address). Never raises; false on any failure.
    bool Listen(long lngPort, const std::string& strLocalIP = kLoopbackIP);
    // Retrieve data sent by the remote computer. With no type the data
    // comes as text; with maxLen in 1..buffered bytes only that many are
    // taken. An empty buffer leaves varData unchanged.
    void GetData(Variant& varData, std::optional<int> varType = {}, std::optional<long> maxLen = {});
    // GetData as text; `text` is unchanged when nothing is buffered.
    void GetData(std::string& text, std::optional<long> maxLen = {});
    // Connect to the remote computer: a dotted address at once, a host
    // name after resolving it in the background.
    void Connect(const std::string& strRemoteHost = {}, std::optional<long> lngRemotePort = {});
    // Close current connection: a connected socket shuts its sending side
    // and OnClose follows the peer's close; any other socket closes at once
    // without an event. Never raises.
    void CloseSocket();
    // Binds socket to specific port and adapter. An empty strLocalIP keeps
    // LocalIP, and without one binds every local address; port 0 keeps
    // LocalPort (0 lets the system choose).
    void Bind(long lngLocalPort = 0, const std::string& strLocalIP = {});
    // Accept an incoming connection request: requestID from
    // OnConnectionRequest becomes this object's socket. Data left over
    // from an earlier connection of this object is dropped.
    void Accept(long requestID);
    // Gives up the socket without closing it: returns its handle (-1 for
    // none), which the caller now owns, and leaves this object closed, its
    // received and unsent data dropped. No event follows.
    long Release();

    long State() const { return m_state; }
    // Returns the socket handle (-1 for none).
    long SocketHandle() const { return m_socketHandle; }
    // Returns/Sets the port to be connected to on the remote computer.
    long RemotePort() const { return m_remotePort; }
    void SetRemotePort(long newValue) { m_remotePort = newValue; }
    // Returns the remote host IP address.
    const std::string& RemoteHostIP() const { return m_remoteHostIP; }
    // Returns/Sets the name used to identify the remote computer. A dotted
    // address also becomes RemoteHostIP (and, for UDP, an address ending
    // in ".255" turns broadcasting on); a name clears RemoteHostIP so the
    // next send or connect resolves it.
    const std::string& RemoteHost() const { return m_remoteHost; }
    void SetRemoteHost(const std::string& newValue);
    // Returns/Sets the socket protocol: 0 TCP, 1 UDP. Writing has an effect
    // only while there is no socket.
    long Protocol() const { return m_protocol; }
    void SetProtocol(long newValue);
    // Returns/Sets the port used on the local computer.
    long LocalPort() const { return m_localPort; }
    void SetLocalPort(long newValue) { m_localPort = newValue; }
    // Returns the local machine IP address.
    const std::string& LocalIP() const { return m_localIP; }
    // Returns the local machine name.
    const std::string& LocalHostName() const { return m_localHostName; }
    // Returns the number of bytes received on this connection; after
    // GetData, the bytes still buffered.
    long BytesReceived() const { return m_bytesReceived; }

    // Occurs when the connection has been closed.
    std::function<void()> OnClose;
    // Occurs connect operation is completed.
    std::function<void()> OnConnect;
    // A listening socket accepted a connection; requestID is its handle.
    std::function<void(long requestID)> OnConnectionRequest;
    // A receive added data; bytesTotal is what is now buffered.
    std::function<void(long bytesTotal)> OnDataArrival;
    // A notification or a resolution carried an error.
    std::function<void(long Number, std::string& Description, long Scode, const std::string& Source,
                       const std::string& HelpFile, long HelpContext, bool& CancelDisplay)>
        OnError;
    // A write notification found nothing left to send.
    std::function<void()> OnSendComplete;
    // After each send call.
    std::function<void(long bytesSent, long bytesRemaining)> OnSendProgress;

    // Called by MSocketSupport only: a notification for this socket, and
    // the completion of a host-name resolution (address in network order).
    void PostSocketEvent(int event, long error);
    void PostGetHostEvent(long request, std::uint32_t address, const std::string& hostName, long error);

private:
    int vbSocket();
    bool EnsureSocketHandle();
    void ReadSocketBufferSizes();
    long RecvToBuffer();
    void TakeReceivedData(Variant& varData, bool peek, std::optional<int> varType, std::optional<long> maxLen);
    void FlushSendBuffer();
    void DestroySocket();

    // connect() to RemoteHostIP:RemotePort; 0 when under way, else the
    // error number.
    long StartConnect();
    bool RaiseError(long number, const std::string& source);
    template <typename... Args>
    bool Raise(const std::function<void(Args...)>& event, Args... args);

    long m_pendingAfterResolve = 0;
    long m_protocol = 0;
    long m_state = sckClosed;
    long m_bytesReceived = 0;
    std::string m_localHostName;
    std::string m_localIP;
    long m_localPort = 0;
    std::string m_remoteHost;
    std::string m_remoteHostIP;
    long m_remotePort = 0;
    int m_socketHandle = -1;
    long m_resolveRequest = 0;
    ByteQueue m_sendBuffer;
    ByteQueue m_receiveBuffer;
    long m_sendChunkSize = 0;
    long m_receiveChunkSize = 0;
    long m_maxDatagramSize = 0;
    bool m_isBound = false;
    bool m_broadcastEnabled = false;
    // Cleared when the object is destroyed, so code that raised an event
    // can tell whether the handler destroyed it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace net
