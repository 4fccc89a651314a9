#pragma once

// The far end of a test connection: plain blocking POSIX sockets on
// 127.0.0.1 with timeouts, so a test can never wait forever on them.
// The Windows build has the same helpers over Windows Sockets.

#ifdef _WIN32
#include "LoopbackPeerWindows.h"
#else

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace loopback {

inline void SetTimeouts(int handle, int seconds = 5)
{
    timeval limit{seconds, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

inline sockaddr_in Address(long port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The port a socket is bound to, or -1.
inline long PortOf(long handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

inline std::string AddressOf(long handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

// A connected client, or -1 with errno set (ECONNREFUSED when nobody
// listens).
inline int Connect(long port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SetTimeouts(handle);
    const sockaddr_in address = Address(port);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

// A blocking listener on 127.0.0.1 and a free port (0) or the given one.
inline int Listen(long port = 0)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Address(port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(handle, 5) != 0)
        throw std::runtime_error("loopback listener failed");
    SetTimeouts(handle);
    return handle;
}

inline bool SendAll(int handle, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(handle, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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
        const ssize_t got = ::recv(handle, bytes.data() + done, count - done, 0);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Closes with a reset instead of an orderly close.
inline void Reset(int handle)
{
    linger abort{1, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(handle);
}

// A closed port: bound once, then released.
inline long UnusedPort()
{
    const int handle = Listen();
    const long port = PortOf(handle);
    ::close(handle);
    return port;
}

inline void Close(int handle)
{
    ::close(handle);
}

// A non-blocking TCP socket, neither bound nor connected.
inline int FreshTcpSocket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// An open handle that is no socket (a pipe's end), and its close.
inline int OpenNonSocket()
{
    int handles[2];
    if (::pipe(handles) != 0)
        return -1;
    ::close(handles[1]);
    return handles[0];
}

inline void CloseNonSocket(int handle)
{
    ::close(handle);
}

// Whether a socket-level option such as SO_BROADCAST is on.
inline bool OptionOn(long handle, int option)
{
    int on = 0;
    socklen_t length = sizeof on;
    ::getsockopt(static_cast<int>(handle), SOL_SOCKET, option, &on, &length);
    return on != 0;
}

} // namespace loopback

#endif
