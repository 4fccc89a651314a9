// UDP on this machine alone, on Windows Sockets; who holds a port from the
// system's UDP table and the user of each owning process.
#include "LoopbackUdp.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cassert>
#include <cerrno>
#include <memory>

namespace platform {
namespace {

// Windows Sockets started for as long as the object lives.
class SocketService {
public:
    SocketService() { m_started = ::WSAStartup(MAKEWORD(2, 2), &m_data) == 0; }
    ~SocketService()
    {
        if (m_started)
            ::WSACleanup();
    }
    SocketService(const SocketService&) = delete;
    SocketService& operator=(const SocketService&) = delete;
    bool Started() const { return m_started; }

private:
    WSADATA m_data{};
    bool m_started = false;
};

// The errno value the callers compare with for a Windows Sockets error. A
// datagram towards a port that nothing holds comes back as a reset.
int ErrnoOfSocketError(int error)
{
    switch (error) {
    case WSAECONNRESET:
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAEWOULDBLOCK:
        return EWOULDBLOCK;
    case WSAEADDRINUSE:
        return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAEACCES:
        return EACCES;
    case WSAEINVAL:
        return EINVAL;
    case WSAEMSGSIZE:
        return EMSGSIZE;
    case WSAENOTCONN:
        return ENOTCONN;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAEMFILE:
        return EMFILE;
    case WSAENOBUFS:
        return ENOBUFS;
    case WSANOTINITIALISED:
    case WSAENOTSOCK:
        return EBADF;
    default:
        return EIO;
    }
}

int LastSocketError()
{
    return ErrnoOfSocketError(::WSAGetLastError());
}

sockaddr_in LoopbackTo(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(kLoopbackAddress);
    return address;
}

// A UDP socket bound to the port (0: one the system picks) on every address,
// for as long as the object lives; not held when it can't be bound. Bound
// for this program alone, so that no socket sharing the port hides it.
class BoundOnEveryAddress {
public:
    explicit BoundOnEveryAddress(int port)
    {
        if (!m_service.Started())
            return;
        m_socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (m_socket == INVALID_SOCKET)
            return;
        BOOL exclusive = TRUE;
        ::setsockopt(m_socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::closesocket(m_socket);
            m_socket = INVALID_SOCKET;
        }
    }
    ~BoundOnEveryAddress()
    {
        if (m_socket != INVALID_SOCKET)
            ::closesocket(m_socket);
    }
    BoundOnEveryAddress(const BoundOnEveryAddress&) = delete;
    BoundOnEveryAddress& operator=(const BoundOnEveryAddress&) = delete;

    bool Held() const { return m_socket != INVALID_SOCKET; }
    int Port() const
    {
        sockaddr_in address{};
        int length = sizeof address;
        if (!Held() || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

private:
    SocketService m_service;
    SOCKET m_socket = INVALID_SOCKET;
};

SOCKET AsSocket(int handle)
{
    return static_cast<SOCKET>(static_cast<unsigned int>(handle));
}

} // namespace

LoopbackUdp::~LoopbackUdp()
{
    Close();
}

int LoopbackUdp::Open(int port)
{
    Close();
    if (port < 1 || port > 65535)
        return EINVAL;
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return EIO;
    const SOCKET handle = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // The socket's handle goes through an int, as the event loop takes it;
    // the system's handles fit in 32 bits.
    if (handle == INVALID_SOCKET || handle > static_cast<SOCKET>(0x7fffffff)) {
        const int err = handle == INVALID_SOCKET ? LastSocketError() : EMFILE;
        if (handle != INVALID_SOCKET)
            ::closesocket(handle);
        ::WSACleanup();
        return err;
    }
    u_long nonBlocking = 1;
    const sockaddr_in local = LoopbackTo(0);
    const sockaddr_in remote = LoopbackTo(port);
    if (::ioctlsocket(handle, FIONBIO, &nonBlocking) != 0 ||
        ::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        const int err = LastSocketError();
        ::closesocket(handle);
        ::WSACleanup();
        return err;
    }
    m_handle = static_cast<int>(handle);
    return 0;
}

void LoopbackUdp::Close()
{
    if (m_handle >= 0) {
        ::closesocket(AsSocket(m_handle));
        ::WSACleanup();
    }
    m_handle = -1;
}

int LoopbackUdp::Send(std::string_view bytes) const
{
    if (m_handle < 0)
        return EBADF;
    // Whatever the socket was made to be, nothing leaves this machine.
    const auto [address, port] = Peer();
    assert(address == kLoopbackAddress);
    if (address != kLoopbackAddress || port == 0)
        return EDESTADDRREQ;
    if (bytes.size() > 65507)
        return EMSGSIZE;
    if (::send(AsSocket(m_handle), bytes.data(), static_cast<int>(bytes.size()), 0) == SOCKET_ERROR)
        return LastSocketError();
    return 0;
}

std::optional<LoopbackUdp::Datagram> LoopbackUdp::Receive(int& error) const
{
    error = 0;
    if (m_handle < 0) {
        error = EBADF;
        return std::nullopt;
    }
    // The largest datagram UDP carries.
    std::string buffer(65536, '\0');
    sockaddr_in from{};
    int length = sizeof from;
    const int n = ::recvfrom(AsSocket(m_handle), buffer.data(), static_cast<int>(buffer.size()), 0,
                             reinterpret_cast<sockaddr*>(&from), &length);
    if (n == SOCKET_ERROR) {
        const int socketError = ::WSAGetLastError();
        if (socketError != WSAEWOULDBLOCK)
            error = ErrnoOfSocketError(socketError);
        return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(n));
    Datagram datagram;
    datagram.bytes = std::move(buffer);
    if (from.sin_family == AF_INET) {
        datagram.address = ntohl(from.sin_addr.s_addr);
        datagram.port = ntohs(from.sin_port);
    }
    return datagram;
}

std::pair<std::uint32_t, int> LoopbackUdp::Peer() const
{
    sockaddr_in remote{};
    int length = sizeof remote;
    if (m_handle < 0 || ::getpeername(AsSocket(m_handle), reinterpret_cast<sockaddr*>(&remote), &length) != 0 ||
        remote.sin_family != AF_INET)
        return {0, 0};
    return {ntohl(remote.sin_addr.s_addr), ntohs(remote.sin_port)};
}

int FreeUdpPort()
{
    const BoundOnEveryAddress bound(0);
    return bound.Port();
}

bool UdpPortFree(int port)
{
    if (port < 1 || port > 65535)
        return false;
    const BoundOnEveryAddress bound(port);
    return bound.Held();
}

namespace {

// The user of a process's token; empty when it can't be read.
std::vector<unsigned char> ProcessUser(HANDLE process)
{
    std::vector<unsigned char> sid;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return sid;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        if (::IsValidSid(user)) {
            const DWORD length = ::GetLengthSid(user);
            sid.assign(static_cast<unsigned char*>(user), static_cast<unsigned char*>(user) + length);
        }
    }
    ::CloseHandle(token);
    return sid;
}

// The owning processes of the sockets bound to the port in one of the
// system's UDP tables (IPv4 or IPv6); nullopt when it can't be read.
template <typename Table, typename Row>
std::optional<std::vector<DWORD>> OwnersIn(ULONG family, int port)
{
    std::vector<unsigned char> buffer(16 * 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD result = ::GetExtendedUdpTable(buffer.data(), &size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(size + 4096);
            continue;
        }
        if (result != NO_ERROR)
            return std::nullopt;
        const Table* table = reinterpret_cast<const Table*>(buffer.data());
        std::vector<DWORD> owners;
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const Row& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port)
                owners.push_back(row.dwOwningPid);
        }
        return owners;
    }
    return std::nullopt;
}

} // namespace

std::optional<PortHolders> UdpPortHolders(int port)
{
    const std::optional<std::vector<DWORD>> v4 = OwnersIn<MIB_UDPTABLE_OWNER_PID, MIB_UDPROW_OWNER_PID>(AF_INET, port);
    const std::optional<std::vector<DWORD>> v6 =
        OwnersIn<MIB_UDP6TABLE_OWNER_PID, MIB_UDP6ROW_OWNER_PID>(AF_INET6, port);
    if (!v4 && !v6)
        return std::nullopt; // a system without IPv6 has no table of it
    std::vector<DWORD> owners = v4.value_or(std::vector<DWORD>{});
    if (v6)
        owners.insert(owners.end(), v6->begin(), v6->end());
    if (owners.empty())
        return PortHolders::None;
    const std::vector<unsigned char> us = ProcessUser(::GetCurrentProcess());
    if (us.empty())
        return PortHolders::OtherUser;
    for (const DWORD pid : owners) {
        // A process we may not look at, or the system's own (pid 0, 4), is
        // never taken for ours.
        const HANDLE process = pid > 4 ? ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
        if (!process)
            return PortHolders::OtherUser;
        const std::vector<unsigned char> user = ProcessUser(process);
        ::CloseHandle(process);
        if (user != us)
            return PortHolders::OtherUser;
    }
    return PortHolders::OurUser;
}

} // namespace platform
