/*
 * Runs one TCP or UDP socket behind an event-driven interface. Calls such as Connect, Listen and
 * SendData start work; readiness notifications and lookup results come back through
 * PostSocketEvent and PostGetHostEvent, which change the state and call the handlers. Outgoing
 * bytes wait in m_sendBuffer until FlushSendBuffer gets them out, and incoming ones gather in
 * m_receiveBuffer until GetData takes them. The handle is made on first use by EnsureSocketHandle
 * or adopted by Accept, and leaves through DestroySocket or Release. A handler may destroy the
 * object, so code that goes on after raising an event has to check that it still exists.
 */
#include "CSocket.h"

#include "MSocketSupport.h"
#include "SocketCalls.h"

#include <type_traits>

namespace net {

namespace {

constexpr const char* kWrongState = "Wrong protocol or connection state for the requested transaction or request.";
constexpr long kWrongStateNumber = 40006;

[[noreturn]] void RaiseNumber(long number, const char* source)
{
    throw SocketException(number, MSocketSupport::GetErrorDescription(number), source);
}

// Accepts a complete dotted IPv4 address only. "localhost" gives false, which is how the callers
// tell a name that needs a lookup from an address they can use at once.
bool ParseDotted(const std::string& text, in_addr& address)
{
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string Dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The value is already in network order, as PostGetHostEvent receives it, so it is stored without
// htonl.
std::string Dotted(std::uint32_t networkOrder)
{
    in_addr address{};
    address.s_addr = networkOrder;
    return Dotted(address);
}

// The name that a reverse lookup gives for an address, or "" without one.
std::string ReverseLookup(const sockaddr_in& address)
{
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the lookup fail when there is no name, instead of returning the address as
    // text; callers choose their own fallback.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return name;
}

sockaddr_in AddressRecord(in_addr address, long port)
{
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = htons(static_cast<std::uint16_t>(MSocketSupport::UnsignedToInteger(port)));
    record.sin_addr = address;
    return record;
}

} // namespace

// Starting the service is paired with FinalizeWinsockService in the destructor. The size it
// returns becomes the chunk size for datagram sockets in ReadSocketBufferSizes.
CSocket::CSocket()
{
    m_maxDatagramSize = MSocketSupport::InitWinsockService();
}

// The flag is cleared first, so that a Raise or RaiseError still on the stack, which holds its own
// reference to it, learns that the object is gone. The socket is closed before the service it
// depends on is finalized.
CSocket::~CSocket()
{
    *m_alive = false;
    try {
        DestroySocket();
    } catch (const SocketException&) {
        // The handle is released whatever close() reports.
    }
    // DestroySocket returns early when there is no handle, so lookups for this object are
    // cancelled here in either case.
    MSocketSupport::CancelResolutions(this);
    MSocketSupport::FinalizeWinsockService();
}

// Returns false only when the handler destroyed this object; without a handler the answer is true.
// After false the caller must not touch any member.
template <typename... Args>
bool CSocket::Raise(const std::function<void(Args...)>& event, Args... args)
{
    if (!event)
        return true;
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because the handler may destroy this object and the member
    // with it while it runs.
    const std::function<void(Args...)> handler = event;
    handler(args...);
    return *alive;
}

// Gives the same answer as Raise. The handler may write to cancelDisplay, but the value is not
// read afterwards.
bool CSocket::RaiseError(long number, const std::string& source)
{
    if (!OnError)
        return true;
    const std::shared_ptr<bool> alive = m_alive;
    const auto handler = OnError;
    std::string description = MSocketSupport::GetErrorDescription(number);
    bool cancelDisplay = false;
    handler(number, description, 0, source, std::string(), 0, cancelDisplay);
    return *alive;
}

// A stream needs an existing handle and adds to the queue: with 300 bytes still unsent, a call
// with 200 offers 500 to the system. A datagram socket is created on demand, and its queue holds
// just the one datagram.
void CSocket::SendData(const Variant& varData)
{
    try {
        if (m_protocol == 0) {
            if (m_socketHandle == -1)
                throw SocketException(kWrongStateNumber, kWrongState, "CSocket.SendData");
            // A stream keeps what is still unsent in front of the new data.
            m_sendBuffer.Append(VariantBytes(varData));
        } else {
            if (!EnsureSocketHandle())
                return;
            // Each call is one datagram.
            m_sendBuffer.Clear();
            m_sendBuffer.Append(VariantBytes(varData));
        }
        FlushSendBuffer();
    } catch (const SocketException& error) {
        // This number from a lower call is reported as the same wrong-state failure that a missing
        // handle gives, so callers see one error for both.
        if (error.Number() == 10038)
            throw SocketException(kWrongStateNumber, kWrongState, "CSocket.SendData");
        throw error.WithSource("CSocket.SendData");
    }
}

// Copies without consuming, so the next GetData or PeekData starts at the same byte.
void CSocket::PeekData(Variant& varData, std::optional<int> varType, std::optional<long> maxLen)
{
    try {
        TakeReceivedData(varData, true, varType, maxLen);
    } catch (const SocketException& error) {
        throw error.WithSource("CSocket.PeekData");
    }
}

// Failures come back as false, including those Bind throws. The state becomes sckError only when
// the listen call itself fails.
bool CSocket::Listen(long lngPort, const std::string& strLocalIP)
{
    try {
        if (!EnsureSocketHandle())
            return false;
        // A socket that was bound earlier keeps its address and port; both arguments are then
        // ignored.
        if (!m_isBound)
            Bind(lngPort, strLocalIP);
        if (::listen(calls::System(m_socketHandle), 5) != 0) {
            m_state = sckError;
            return false;
        }
        MSocketSupport::WatchAccept(m_socketHandle);
        m_state = sckListening;
        return true;
    } catch (const SocketException&) {
        return false;
    }
}

void CSocket::GetData(Variant& varData, std::optional<int> varType, std::optional<long> maxLen)
{
    try {
        TakeReceivedData(varData, false, varType, maxLen);
    } catch (const SocketException& error) {
        throw error.WithSource("CSocket.GetData");
    }
}

// Asking for vbString takes the path in TakeReceivedData that needs no conversion, and the string
// is then moved out of the variant.
void CSocket::GetData(std::string& text, std::optional<long> maxLen)
{
    Variant data;
    GetData(data, vbString, maxLen);
    if (auto* taken = std::get_if<std::string>(&data))
        text = std::move(*taken);
}

// An empty host or a missing port keeps the value set before. A dotted address starts connecting
// at once; a name leaves the state at sckResolvingHost, and PostGetHostEvent carries on when the
// answer arrives. Success here means only that the attempt has begun: OnConnect reports the
// connection.
void CSocket::Connect(const std::string& strRemoteHost, std::optional<long> lngRemotePort)
{
    // Held back and thrown after the try block, so that the handler below does not replace its
    // source with "CSocket.Connect".
    std::optional<SocketException> resolveFailure;
    try {
        if (!EnsureSocketHandle())
            return;
        if (!strRemoteHost.empty())
            SetRemoteHost(strRemoteHost);
        if (lngRemotePort)
            m_remotePort = *lngRemotePort;
        if (m_remoteHost.empty())
            RaiseNumber(10049, "CSocket.Connect");
        // Zero tells PostGetHostEvent to connect once the name is resolved; FlushSendBuffer sets 1
        // to have a waiting datagram sent instead.
        m_pendingAfterResolve = 0;
        in_addr address{};
        if (ParseDotted(m_remoteHost, address)) {
            m_remoteHostIP = m_remoteHost;
            if (const long error = StartConnect())
                RaiseNumber(error, "CSocket.Connect");
            m_state = sckConnecting;
        } else {
            m_state = sckResolvingHost;
            m_resolveRequest = MSocketSupport::ResolveHost(m_remoteHost, this);
            if (m_resolveRequest == 0) {
                resolveFailure.emplace(MSocketSupport::LastError());
                DestroySocket();
            }
        }
    } catch (const SocketException& error) {
        throw error.WithSource("CSocket.Connect");
    }
    if (resolveFailure)
        throw *resolveFailure;
}

// A connected socket only shuts its sending side and stays in sckClosing; the close notification
// later drains it, destroys it and raises OnClose. In any other state, including a second call
// while closing, the socket is destroyed at once and OnClose is not raised.
void CSocket::CloseSocket()
{
    if (m_socketHandle == -1)
        return;
    try {
        if (m_state == sckConnected) {
            m_state = sckClosing;
            calls::ShutdownSend(m_socketHandle);
        } else {
            DestroySocket();
            m_state = sckClosed;
        }
    } catch (const SocketException&) {
    }
}

// An empty address or a port of zero or less keeps the value set before. Without a local address
// the socket is bound to all interfaces, and port 0 lets the system choose one.
void CSocket::Bind(long lngLocalPort, const std::string& strLocalIP)
{
    if (!EnsureSocketHandle())
        return;
    if (!strLocalIP.empty())
        m_localIP = strLocalIP;
    if (lngLocalPort > 0)
        m_localPort = lngLocalPort;
    in_addr address{};
    address.s_addr = htonl(INADDR_ANY);
    if (!m_localIP.empty() && !ParseDotted(m_localIP, address))
        RaiseNumber(10049, "CSocket.Bind");
    // Checked before AddressRecord narrows the port to 16 bits, where a larger number would no
    // longer fit.
    if (m_localPort < 0 || m_localPort > 65535)
        throw SocketException(6, "Overflow", "CSocket.Bind");
    if (m_protocol == 0) {
        calls::SetListenOptions(m_socketHandle);
    }
    const sockaddr_in record = AddressRecord(address, m_localPort);
    if (::bind(calls::System(m_socketHandle), reinterpret_cast<const sockaddr*>(&record), sizeof record) != 0)
        RaiseNumber(calls::LastError(), "CSocket.Bind");
    m_isBound = true;
}

// Adopts an open handle, normally the one OnConnectionRequest passed, and owns it from then on.
// The addresses, the protocol and the chunk sizes are read from the handle itself.
void CSocket::Accept(long requestID)
{
    try {
        // The object holds one socket: one still open (say, a listener the
        // caller did not close) would stay registered to it unseen.
        if (m_socketHandle != -1 && m_socketHandle != requestID) {
            DestroySocket();
        }
        m_socketHandle = static_cast<int>(requestID);
        // What an earlier connection sent must never reach this one.
        m_receiveBuffer.Clear();
        m_bytesReceived = 0;

        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(calls::System(m_socketHandle), reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            m_localPort = ntohs(local.sin_port);
            m_localIP = Dotted(local.sin_addr);
            // The address text doubles as the name here; unlike the connect notification, no
            // reverse lookup is made.
            m_localHostName = m_localIP;
        }
        sockaddr_in remote{};
        length = sizeof remote;
        if (::getpeername(calls::System(m_socketHandle), reinterpret_cast<sockaddr*>(&remote), &length) == 0) {
            m_remotePort = ntohs(remote.sin_port);
            m_remoteHostIP = Dotted(remote.sin_addr);
            m_remoteHost = m_remoteHostIP;
        }
        int type = 0;
        // The type must be known before ReadSocketBufferSizes, which chooses the chunk sizes by
        // protocol.
        if (calls::GetOption(m_socketHandle, SOL_SOCKET, SO_TYPE, type) == 0)
            m_protocol = type == SOCK_STREAM ? 0 : 1;
        ReadSocketBufferSizes();
        if (MSocketSupport::RegisterSocket(m_socketHandle, this))
            m_state = sckConnected;
        else
            MSocketSupport::UnregisterSocket(m_socketHandle);
    } catch (const SocketException& error) {
        throw error.WithSource("CSocket.Accept");
    }
}

// Gives up the socket without closing it: the caller owns the returned handle and must close it or
// have it adopted. Bytes still in either queue are dropped. Returns -1 when there is no socket.
long CSocket::Release()
{
    const long handle = m_socketHandle;
    if (handle == -1)
        return -1;
    // Unregistered first, so that notifications for the handle no longer belong to this object
    // once another owner has it.
    MSocketSupport::UnregisterSocket(m_socketHandle);
    MSocketSupport::CancelResolutions(this);
    m_resolveRequest = 0;
    m_sendBuffer.Clear();
    m_receiveBuffer.Clear();
    m_bytesReceived = 0;
    m_socketHandle = -1;
    m_isBound = false;
    m_broadcastEnabled = false;
    m_state = sckClosed;
    return handle;
}

void CSocket::SetRemoteHost(const std::string& newValue)
{
    try {
        m_remoteHost = newValue;
        in_addr address{};
        if (!ParseDotted(newValue, address)) {
            // A name must be resolved again; an address kept from an earlier
            // host would send to the wrong computer.
            m_remoteHostIP.clear();
            return;
        }
        m_remoteHostIP = newValue;
        // Only datagram sockets need the broadcast option, and it can be set only on an open
        // handle, so one is made here if necessary.
        if (m_protocol != 1 || !EnsureSocketHandle())
            return;
        const bool broadcast = newValue.ends_with(".255");
        if (broadcast != m_broadcastEnabled) {
            const int on = broadcast ? 1 : 0;
            if (calls::SetOption(m_socketHandle, SOL_SOCKET, SO_BROADCAST, on) != 0)
                RaiseNumber(calls::LastError(), "CSocket.RemoteHost");
        }
        m_broadcastEnabled = broadcast;
    } catch (const SocketException& error) {
        throw error.WithSource("CSocket.RemoteHost");
    }
}

// The type of a socket is fixed when it is created, so a change is ignored while a handle is open.
void CSocket::SetProtocol(long newValue)
{
    if (m_socketHandle == -1)
        m_protocol = newValue;
}

// Each notification may run a handler that destroys this object. In the branches that raise their
// event last, the result of Raise can therefore be ignored; the close branch goes on afterwards
// and has to check it.
void CSocket::PostSocketEvent(int event, long error)
{
    try {
        if (error > 0) {
            // State and socket are settled before the handler runs, so that it finds the object
            // without a handle and may start again with it.
            m_state = sckError;
            DestroySocket();
            RaiseError(error, std::string());
            return;
        }
        switch (event) {
        case kFdRead: {
            const long count = RecvToBuffer();
            m_bytesReceived += count;
            // The handler is told everything that waits, not just what is new: 100 unread bytes
            // and 50 more give 150. A count of zero raises nothing.
            if (count > 0)
                Raise(OnDataArrival, static_cast<long>(m_receiveBuffer.Size()));
            break;
        }
        case kFdWrite:
            // A write notification has two meanings. With an empty queue it is the one
            // FlushSendBuffer posted after the last byte went out; otherwise the socket can take
            // more of what remains.
            if (m_sendBuffer.Empty())
                Raise(OnSendComplete);
            else
                FlushSendBuffer();
            break;
        case kFdAccept: {
            long error = 0;
            const int accepted = calls::Accept(m_socketHandle, error);
            if (accepted < 0) {
                // The pending connection went away before it was taken.
                if (error == 0)
                    return;
                RaiseNumber(error, "CSocket.PostSocketEvent");
            }
            if (!OnConnectionRequest) {
                calls::Close(accepted);  // nobody could ever take it
                return;
            }
            // The accepted handle is neither registered nor kept here. The handler takes it over
            // and has to pass it to Accept or close it.
            Raise(OnConnectionRequest, static_cast<long>(accepted));
            break;
        }
        case kFdConnect: {
            // The system may choose the local address and port while connecting, so they are read
            // only now.
            sockaddr_in local{};
            socklen_t length = sizeof local;
            if (::getsockname(calls::System(m_socketHandle), reinterpret_cast<sockaddr*>(&local), &length) == 0) {
                m_localPort = ntohs(local.sin_port);
                m_localIP = Dotted(local.sin_addr);
                const std::string name = ReverseLookup(local);
                m_localHostName = name.empty() ? m_localIP : name;
            }
            // Set before the event, so that a handler which asks for the state or closes the
            // socket finds it connected.
            m_state = sckConnected;
            Raise(OnConnect);
            break;
        }
        case kFdClose: {
            // Data can still wait in the system when the close is reported, so it is read and
            // delivered chunk by chunk before OnClose. The handle is remembered to notice a
            // handler that closed or replaced the socket.
            const int handle = m_socketHandle;
            for (;;) {
                const long count = RecvToBuffer();
                if (count <= 0)
                    break;
                m_bytesReceived += count;
                // Raise has to come first: when it returns false the object is gone, and the short
                // circuit keeps m_socketHandle from being read.
                if (!Raise(OnDataArrival, static_cast<long>(m_receiveBuffer.Size())) || m_socketHandle != handle)
                    return;
            }
            // If the state is already sckClosing, CloseSocket has shut the sending side and
            // nothing more can go out.
            if (m_state != sckClosing) {
                m_state = sckClosing;
                if (!m_sendBuffer.Empty())
                    FlushSendBuffer();
            }
            DestroySocket();
            // The handle is gone and the state is final before OnClose, so the handler can connect
            // again with the same object.
            m_state = sckClosed;
            Raise(OnClose);
            break;
        }
        default:
            break;
        }
    } catch (const SocketException& failure) {
        throw failure.WithSource("CSocket.PostSocketEvent");
    }
}

void CSocket::PostGetHostEvent(long request, std::uint32_t address, const std::string& hostName, long error)
{
    try {
        if (error != 0) {
            m_state = sckError;
            RaiseError(error, std::string());
            return;
        }
        // Only the answer to the latest request counts. DestroySocket and Release set the stored
        // number to 0, so a late answer cannot revive a closed socket.
        if (request == 0 || request != m_resolveRequest)
            return;
        m_state = sckHostResolved;
        m_remoteHost = hostName;
        m_remoteHostIP = Dotted(address);
        if (m_pendingAfterResolve == 0) {
            if (const long failure = StartConnect()) {
                m_state = sckError;
                // Connect returned long ago, so the failure goes to OnError rather than being
                // thrown to a caller.
                RaiseError(failure, "CSocket.PostGetHostEvent");
            } else {
                m_state = sckConnecting;
            }
        } else {
            // m_remoteHostIP is filled by now, so the waiting datagram is sent instead of starting
            // another lookup.
            FlushSendBuffer();
        }
    } catch (const SocketException& failure) {
        throw failure.WithSource("CSocket.PostGetHostEvent");
    }
}

// Returns -1 on every failure. A handle that cannot be registered would never be given its
// notifications, so it is closed again.
int CSocket::vbSocket()
{
    if (!MSocketSupport::ServiceStarted())
        return -1;
    const bool tcp = m_protocol == 0;
    const int handle = calls::OpenSocket(tcp);
    if (handle < 0)
        return -1;
    if (!MSocketSupport::RegisterSocket(handle, this)) {
        MSocketSupport::UnregisterSocket(handle);
        calls::Close(handle);
        return -1;
    }
    return handle;
}

// Makes the socket on first use, with the protocol set at that moment. On false the callers return
// without an error of their own.
bool CSocket::EnsureSocketHandle()
{
    if (m_socketHandle != -1)
        return true;
    m_socketHandle = vbSocket();
    if (m_socketHandle == -1)
        return false;
    ReadSocketBufferSizes();
    return true;
}

void CSocket::ReadSocketBufferSizes()
{
    if (m_protocol != 0) {
        // A receive with less room than the datagram loses its tail, so the chunk is the largest
        // datagram size.
        m_sendChunkSize = m_receiveChunkSize = m_maxDatagramSize;
        return;
    }
    int size = 0;
    if (calls::GetOption(m_socketHandle, SOL_SOCKET, SO_RCVBUF, size) == 0)
        m_receiveChunkSize = size;
    if (calls::GetOption(m_socketHandle, SOL_SOCKET, SO_SNDBUF, size) == 0)
        m_sendChunkSize = size;
}

// Returns the number of bytes added. Zero can mean that nothing was waiting or that the stream has
// ended; other failures are thrown.
long CSocket::RecvToBuffer()
{
    // A receive of nothing would leave a readable socket readable forever.
    const std::size_t chunk = m_receiveChunkSize > 0 ? static_cast<std::size_t>(m_receiveChunkSize) : 8192;
    char* space = m_receiveBuffer.PrepareAppend(chunk);
    long count;
    if (m_protocol == 0) {
        count = calls::Receive(m_socketHandle, space, chunk);
    } else {
        sockaddr_in from{};
        count = calls::ReceiveFrom(m_socketHandle, space, chunk, from);
        if (count >= 0) {
            // The sender becomes the remote side, so a later SendData answers it unless the host
            // or port is changed in between.
            m_remotePort = ntohs(from.sin_port);
            m_remoteHostIP = Dotted(from.sin_addr);
            const std::string name = ReverseLookup(from);
            m_remoteHost = name.empty() ? m_remoteHostIP : name;
        }
    }
    if (count < 0) {
        const long error = calls::LastError();
        if (calls::WouldBlock(error))
            return 0;
        RaiseNumber(error, "CSocket.RecvToBuffer");
    }
    // Until this call the prepared space is not part of the queue, so the early returns and throws
    // above leave its contents as they were.
    m_receiveBuffer.Commit(static_cast<std::size_t>(count));
    return static_cast<long>(count);
}

// With nothing received, varData is left as it was.
void CSocket::TakeReceivedData(Variant& varData, bool peek, std::optional<int> varType, std::optional<long> maxLen)
{
    if (m_receiveBuffer.Empty())
        return;
    const long length = maxLen.value_or(0);
    const std::size_t size = m_receiveBuffer.Size();
    // A limit that is missing, zero, negative or larger than the queue means everything. With 100
    // bytes waiting, 40 gives 40, while 0 and 500 both give 100.
    const std::size_t count = length > 0 && static_cast<std::size_t>(length) <= size ? static_cast<std::size_t>(length)
                                                                                      : size;
    const int type = varType.value_or(vbEmpty);
    if (peek) {
        VariantFromBytes(m_receiveBuffer.View().substr(0, count), varType, varData);
    } else if (type == vbEmpty || type == vbString) {
        varData = m_receiveBuffer.Take(count);
    } else {
        const std::string taken = m_receiveBuffer.Take(count);
        VariantFromBytes(taken, varType, varData);
    }
    m_bytesReceived = static_cast<long>(m_receiveBuffer.Size());
}

// Makes one attempt to send the front of the queue. What the system does not take stays queued, in
// order, for the next write notification.
void CSocket::FlushSendBuffer()
{
    const std::string_view data = m_sendBuffer.View();
    long sent;
    if (m_protocol == 0) {
        sent = calls::Send(m_socketHandle, data.data(), data.size());
    } else {
        if (m_remoteHostIP.empty()) {
            // The datagram stays in the queue while the name is looked up; PostGetHostEvent sees
            // the 1 and calls this method again.
            m_pendingAfterResolve = 1;
            m_resolveRequest = MSocketSupport::ResolveHost(m_remoteHost, this);
            if (m_resolveRequest == 0)
                throw SocketException(MSocketSupport::LastError());
            return;
        }
        in_addr address{};
        if (!ParseDotted(m_remoteHostIP, address))
            RaiseNumber(10049, "CSocket.SendData");
        const sockaddr_in record = AddressRecord(address, m_remotePort);
        sent = calls::SendTo(m_socketHandle, data.data(), data.size(), record);
    }
    if (sent < 0) {
        const long error = calls::LastError();
        if (calls::WouldBlock(error)) {
            MSocketSupport::WatchWrite(m_socketHandle);
            return;
        }
        RaiseNumber(error, "CSocket.SendData");
    }
    // The view taken above is not used past this point, because discarding can release the
    // storage. If 600 of 1000 bytes were accepted, 400 remain, another write notification is
    // requested, and OnSendProgress reports 600 and 400.
    m_sendBuffer.Discard(static_cast<std::size_t>(sent));
    if (m_sendBuffer.Empty())
        MSocketSupport::PostWriteNotification(m_socketHandle);
    else
        // The rest goes out at the next write notification.
        MSocketSupport::WatchWrite(m_socketHandle);
    // Raised last, since the handler may destroy this object.
    Raise(OnSendProgress, static_cast<long>(sent), static_cast<long>(m_sendBuffer.Size()));
}

// Leaves m_state to the caller, and leaves received bytes in place so that GetData can still take
// them after the close.
void CSocket::DestroySocket()
{
    if (m_socketHandle == -1)
        return;
    // Must come before the close: the system may give the same number to a new socket as soon as
    // this one is released.
    MSocketSupport::UnregisterSocket(m_socketHandle);
    // A resolution for a socket that is gone must not bring it back.
    MSocketSupport::CancelResolutions(this);
    m_resolveRequest = 0;
    // Bytes for a connection that no longer exists can't be delivered, and
    // must not reach the next one.
    m_sendBuffer.Clear();
    const long closeError = calls::Close(m_socketHandle);
    m_socketHandle = -1;
    m_isBound = false;
    m_broadcastEnabled = false;
    // Thrown only after the fields are reset, so the object holds no handle even when closing
    // reports an error.
    if (closeError != 0)
        RaiseNumber(closeError, "CSocket.DestroySocket");
}

// Returns the error number instead of throwing, because Connect raises it while PostGetHostEvent
// passes it to OnError. Zero means the attempt is under way or already complete.
long CSocket::StartConnect()
{
    in_addr address{};
    if (!ParseDotted(m_remoteHostIP, address))
        return 10049;
    const sockaddr_in record = AddressRecord(address, m_remotePort);
    const long error = calls::Connect(m_socketHandle, record);
    if (error == 0) {
        // Even a connect that completed at once reports through FD_CONNECT.
        MSocketSupport::WatchConnect(m_socketHandle);
    }
    return error;
}

} // namespace net
