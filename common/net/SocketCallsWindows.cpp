#include "SocketCalls.h"

#include "MSocketSupport.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

#include <iphlpapi.h>

namespace net::calls {

namespace {

// Whether a UDP socket reports an ICMP "port unreachable" as a reset of its
// next receive (mstcpip.h's SIO_UDP_CONNRESET, which mingw-w64 leaves out).
constexpr DWORD kUdpConnectionReset = _WSAIOW(IOC_VENDOR, 12);

// The handle as the socket layer keeps it: Windows gives socket handles
// that fit in 32 bits, and INVALID_SOCKET becomes -1.
int HandleNumber(SOCKET socket)
{
    return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
}

// Non-blocking and kept from child processes, as every socket of the
// layer is.
bool PrepareHandle(SOCKET socket)
{
    u_long on = 1;
    if (::ioctlsocket(socket, FIONBIO, &on) != 0)
        return false;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Winsock takes an int for a length.
int Room(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

// The wake-up for posted calls: a UDP socket on the loopback address sent
// to by itself, so that WSAPoll, which watches only sockets, sees it.
SOCKET OpenWakeSocket()
{
    const SOCKET wake = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (wake == INVALID_SOCKET)
        return INVALID_SOCKET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long on = 1;
    if (::bind(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(wake, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::ioctlsocket(wake, FIONBIO, &on) != 0) {
        ::closesocket(wake);
        return INVALID_SOCKET;
    }
    return wake;
}

} // namespace

// Windows Sockets report their failures as Winsock numbers already.
long LastError()
{
    return ::WSAGetLastError();
}

long ErrorNumber(int systemError)
{
    return systemError;
}

bool WouldBlock(long number)
{
    return number == WSAEWOULDBLOCK;
}

long StartService()
{
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
}

void FinishService()
{
    ::WSACleanup();
}

int OpenSocket(bool tcp)
{
    const SOCKET socket = ::WSASocketW(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, tcp ? IPPROTO_TCP : IPPROTO_UDP,
                                       nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return -1;
    if (!PrepareHandle(socket)) {
        ::closesocket(socket);
        return -1;
    }
    if (!tcp) {
        // A datagram that met a closed port must not fail the next receive
        // with a reset, as it does on Windows unless told otherwise.
        BOOL report = FALSE;
        DWORD returned = 0;
        ::WSAIoctl(socket, kUdpConnectionReset, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    }
    return HandleNumber(socket);
}

long Close(int socketHandle)
{
    if (::closesocket(System(socketHandle)) == 0)
        return 0;
    const int error = ::WSAGetLastError();
    return error == WSAEINTR ? 0 : error;
}

int Accept(int listener, long& error)
{
    error = 0;
    const SOCKET taken = ::accept(System(listener), nullptr, nullptr);
    if (taken == INVALID_SOCKET) {
        const int failure = ::WSAGetLastError();
        // Windows also reports a connection reset before it was taken.
        if (failure != WSAEWOULDBLOCK && failure != WSAECONNABORTED && failure != WSAECONNRESET)
            error = failure;
        return -1;
    }
    if (!PrepareHandle(taken)) {
        error = ::WSAGetLastError();
        ::closesocket(taken);
        return -1;
    }
    return HandleNumber(taken);
}

void SetListenOptions(int socketHandle)
{
    // Windows lets a listener take its port again while an earlier
    // connection on it lingers in TIME_WAIT without being asked; what it
    // must be told is that no other socket may take the port from under it
    // (SO_REUSEADDR would allow exactly that).
    const BOOL on = TRUE;
    SetOption(socketHandle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, on);
}

void ShutdownSend(int socketHandle)
{
    ::shutdown(System(socketHandle), SD_SEND);
}

void ShutdownBoth(int socketHandle)
{
    ::shutdown(System(socketHandle), SD_BOTH);
}

long Connect(int socketHandle, const sockaddr_in& record)
{
    if (::connect(System(socketHandle), reinterpret_cast<const sockaddr*>(&record), sizeof record) == 0)
        return 0;
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR)
        return 0;
    return error;
}

long Receive(int socketHandle, char* space, std::size_t size)
{
    return ::recv(System(socketHandle), space, Room(size), 0);
}

long ReceiveFrom(int socketHandle, char* space, std::size_t size, sockaddr_in& from)
{
    int length = sizeof from;
    return ::recvfrom(System(socketHandle), space, Room(size), 0, reinterpret_cast<sockaddr*>(&from), &length);
}

long Send(int socketHandle, const char* data, std::size_t size)
{
    return ::send(System(socketHandle), data, Room(size), 0);
}

long SendTo(int socketHandle, const char* data, std::size_t size, const sockaddr_in& record)
{
    return ::sendto(System(socketHandle), data, Room(size), 0, reinterpret_cast<const sockaddr*>(&record),
                    sizeof record);
}

// The layer's sockets are non-blocking, so the peek never waits.
//
// Windows reports a reset on the receive itself. Wine can lose it there
// (its own wait on the socket consumes the system's error), and then shows
// the reset only as an error condition on the socket, set with the hang-up
// that an orderly close gives alone: that is read as the reset it is.
long PeekStream(int socketHandle)
{
    char byte;
    const int n = ::recv(System(socketHandle), &byte, 1, MSG_PEEK);
    if (n > 0)
        return static_cast<long>(n);
    if (n < 0)
        return -static_cast<long>(::WSAGetLastError());
    WSAPOLLFD poll{System(socketHandle), POLLRDNORM, 0};
    if (::WSAPoll(&poll, 1, 0) == 1 && (poll.revents & POLLERR)) {
        int error = 0;
        if (GetOption(socketHandle, SOL_SOCKET, SO_ERROR, error) != 0 || error == 0)
            error = WSAECONNRESET;
        return -static_cast<long>(error);
    }
    return 0;
}

// getaddrinfo reports Winsock numbers itself, save for a lack of memory.
// WSAPoll has no read hang-up of its own, and while bytes wait it may show
// the peer's end as nothing but readable (Wine does). The system's table of
// TCP connections tells: the peer's end of sending has put ours in
// CLOSE_WAIT (or beyond), and a reset has taken it out of the table.
bool PeerHasClosed(int socketHandle)
{
    WSAPOLLFD probe{System(socketHandle), POLLRDNORM, 0};
    if (::WSAPoll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    sockaddr_in local {};
    sockaddr_in remote {};
    int localLength = sizeof local;
    int remoteLength = sizeof remote;
    if (::getsockname(System(socketHandle), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        local.sin_family != AF_INET)
        return false;
    if (::getpeername(System(socketHandle), reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
        return ::WSAGetLastError() == WSAENOTCONN;
    std::vector<char> table(16384);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(table.size());
        const DWORD status = ::GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_BASIC_CONNECTIONS, 0);
        if (status == ERROR_INSUFFICIENT_BUFFER) {
            table.resize(size + 4096);
            continue;
        }
        if (status != NO_ERROR)
            return false;
        const auto* rows = reinterpret_cast<const MIB_TCPTABLE*>(table.data());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCPROW& row = rows->table[i];
            if (row.dwLocalAddr != local.sin_addr.s_addr || static_cast<u_short>(row.dwLocalPort) != local.sin_port ||
                row.dwRemoteAddr != remote.sin_addr.s_addr || static_cast<u_short>(row.dwRemotePort) != remote.sin_port)
                continue;
            return row.dwState != MIB_TCP_STATE_ESTAB && row.dwState != MIB_TCP_STATE_SYN_RCVD &&
                   row.dwState != MIB_TCP_STATE_SYN_SENT;
        }
        return true; // gone from the table: reset
    }
    return false;
}

long ResolverError(int resolverResult, int /*errnoValue*/)
{
    if (resolverResult == EAI_MEMORY)
        return 10055;
    if (resolverResult == 0 || MSocketSupport::GetErrorDescription(resolverResult) != "Unknown error.")
        return resolverResult;
    return 11003;
}

int OpenWake()
{
    // The pump's own socket needs the service before any CSocket starts it;
    // Windows counts starts, so this one is independent of theirs.
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("PollPump: WSAStartup failed");
    const SOCKET wake = OpenWakeSocket();
    if (wake == INVALID_SOCKET) {
        ::WSACleanup();
        throw std::runtime_error("PollPump: no wake-up socket");
    }
    return static_cast<int>(wake);
}

void CloseWake(int wakeHandle)
{
    ::closesocket(System(wakeHandle));
    ::WSACleanup();
}

void Wake(int wakeHandle)
{
    const char one = 1;
    ::send(System(wakeHandle), &one, 1, 0);
}

// Every wake-up byte is taken; a call posted after this leaves its byte for
// the next turn.
void TakeWakes(int wakeHandle)
{
    char bytes[256];
    while (::recv(System(wakeHandle), bytes, sizeof bytes, 0) > 0) {
    }
}

int Poll(std::vector<PollEntry>& entries, int timeoutMilliseconds)
{
    return ::WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), static_cast<INT>(timeoutMilliseconds));
}

} // namespace net::calls
