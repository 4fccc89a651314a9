#pragma once

// The far end of a test connection over Windows Sockets: plain blocking
// sockets on 127.0.0.1 with timeouts, so a test can never wait forever on
// them. Handles are the sockets' values as the socket layer keeps them
// (an int; -1 for none). The same helpers as the POSIX form.

#include <cerrno>
#include <stdexcept>
#include <string>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace loopback {

// The helpers need the service before the first CSocket starts it; it is
// started once for the test program and left to end with it.
inline const bool kServiceStarted = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

inline SOCKET Handle(long handle)
{
    return static_cast<SOCKET>(handle);
}

inline int HandleNumber(SOCKET socket)
{
    return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
}

inline void SetTimeouts(int handle, int seconds = 5)
{
    const DWORD limit = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(Handle(handle), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    ::setsockopt(Handle(handle), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

inline sockaddr_in Address(long port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The port a socket is bound to, or -1.
inline long PortOf(long handle)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(Handle(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

inline std::string AddressOf(long handle)
{
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(Handle(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

inline SOCKET NewSocket(int type, int protocol)
{
    return ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// A connected client, or -1 with errno set as the POSIX form sets it
// (ECONNREFUSED when nobody listens).
inline int Connect(long port)
{
    const SOCKET handle = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    SetTimeouts(HandleNumber(handle));
    const sockaddr_in address = Address(port);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = ::WSAGetLastError();
        ::closesocket(handle);
        errno = error == WSAECONNREFUSED ? ECONNREFUSED : EIO;
        return -1;
    }
    return HandleNumber(handle);
}

// A blocking listener on 127.0.0.1 and a free port (0) or the given one.
inline int Listen(long port = 0)
{
    const SOCKET handle = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Address(port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(handle, 5) != 0)
        throw std::runtime_error("loopback listener failed");
    SetTimeouts(HandleNumber(handle));
    return HandleNumber(handle);
}

inline bool SendAll(int handle, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int sent = ::send(Handle(handle), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Reads until `count` bytes came, the peer closed, or the timeout passed.
inline std::string Receive(int handle, std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const int got = ::recv(Handle(handle), bytes.data() + done, static_cast<int>(count - done), 0);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

inline void Close(int handle)
{
    ::closesocket(Handle(handle));
}

// Closes with a reset instead of an orderly close.
inline void Reset(int handle)
{
    const linger abort{1, 0};
    ::setsockopt(Handle(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    ::closesocket(Handle(handle));
}

// A closed port: bound once, then released.
inline long UnusedPort()
{
    const int handle = Listen();
    const long port = PortOf(handle);
    Close(handle);
    return port;
}

// A non-blocking TCP socket, neither bound nor connected.
inline int FreshTcpSocket()
{
    const SOCKET handle = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    u_long on = 1;
    ::ioctlsocket(handle, FIONBIO, &on);
    return HandleNumber(handle);
}

// An open handle that is no socket (a pipe's end), and its close.
inline int OpenNonSocket()
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0))
        return -1;
    ::CloseHandle(write);
    return static_cast<int>(reinterpret_cast<INT_PTR>(read));
}

inline void CloseNonSocket(int handle)
{
    ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle)));
}

// Whether a socket-level option such as SO_BROADCAST is on.
inline bool OptionOn(long handle, int option)
{
    BOOL on = FALSE;
    int length = sizeof on;
    ::getsockopt(Handle(handle), SOL_SOCKET, option, reinterpret_cast<char*>(&on), &length);
    return on != FALSE;
}

} // namespace loopback
