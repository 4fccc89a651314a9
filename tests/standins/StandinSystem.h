#pragma once

// The few system calls the stand-ins make, in one form for POSIX systems and
// one for Windows, so that the same stand-ins build as Windows programs:
// TCP and UDP sockets of 127.0.0.1 (an int handle on both), waits on one
// socket, appending a line to a file, the process id, and a crash.

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace standin {

#ifdef _WIN32
using SocketLength = int;

inline SOCKET AsSocket(int handle)
{
    return static_cast<SOCKET>(static_cast<unsigned int>(handle));
}

// Windows Sockets, started once for the program's life.
inline void StartSockets()
{
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// A socket of ours alone (never inherited), -1 when none can be had.
inline int OpenSocket(int type, bool nonBlocking = false)
{
    StartSockets();
    const SOCKET handle = ::WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET)
        return -1;
    u_long mode = nonBlocking ? 1 : 0;
    ::ioctlsocket(handle, FIONBIO, &mode);
    return static_cast<int>(handle);
}

inline void CloseSocket(int handle)
{
    ::closesocket(AsSocket(handle));
}

inline void ShutdownSending(int handle)
{
    ::shutdown(AsSocket(handle), SD_SEND);
}

inline void MakeBlocking(int handle)
{
    u_long mode = 0;
    ::ioctlsocket(AsSocket(handle), FIONBIO, &mode);
}

// A non-blocking connect that goes on after it returned.
inline bool ConnectPending()
{
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

// Waits at most `ms` for the socket to become writable (events POLLOUT)
// or readable (POLLIN): 1 when it did, 0 when the time ran out, -1 on error.
inline int WaitFor(int handle, short events, int ms)
{
    WSAPOLLFD wait{AsSocket(handle), events, 0};
    return ::WSAPoll(&wait, 1, ms);
}

inline int PendingError(int handle)
{
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(AsSocket(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return -1;
    return error;
}

// Bytes sent, or -1 (an interrupted call is never told on Windows).
inline long SendSome(int handle, const char* data, std::size_t size)
{
    return ::send(AsSocket(handle), data, static_cast<int>(size), 0);
}

inline bool Interrupted()
{
    return false;
}

inline long SendTo(int handle, const std::string& bytes, const sockaddr_in& to)
{
    return ::sendto(AsSocket(handle), bytes.data(), static_cast<int>(bytes.size()), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

inline long ReceiveFrom(int handle, std::string& buffer, sockaddr_in& from)
{
    int length = sizeof from;
    return ::recvfrom(AsSocket(handle), buffer.data(), static_cast<int>(buffer.size()), 0,
                      reinterpret_cast<sockaddr*>(&from), &length);
}

inline int Bind(int handle, const sockaddr_in& address)
{
    return ::bind(AsSocket(handle), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

inline int Connect(int handle, const sockaddr_in& address)
{
    return ::connect(AsSocket(handle), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

inline long ProcessId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

// Appends the text to the file in one write, so that the lines of two
// programs never mix.
inline void AppendToFile(const std::string& file, const std::string& text)
{
    const int fd = ::_open(file.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const int written = ::_write(fd, text.data(), static_cast<unsigned>(text.size()));
    ::_close(fd);
}

// Ends the program as an access violation does, without a dialog.
[[noreturn]] inline void Crash()
{
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
    ::ExitProcess(static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
}
#else
using SocketLength = socklen_t;

inline void StartSockets() {}

inline int OpenSocket(int type, bool nonBlocking = false)
{
    return ::socket(AF_INET, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

inline void CloseSocket(int handle)
{
    ::close(handle);
}

inline void ShutdownSending(int handle)
{
    ::shutdown(handle, SHUT_WR);
}

inline void MakeBlocking(int handle)
{
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
}

inline bool ConnectPending()
{
    return errno == EINPROGRESS;
}

inline int WaitFor(int handle, short events, int ms)
{
    pollfd wait{handle, events, 0};
    return ::poll(&wait, 1, ms);
}

inline int PendingError(int handle)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return -1;
    return error;
}

// Like the real compiler, no MSG_NOSIGNAL and SIGPIPE left as it is: a
// listener that closes on a running stage kills it at the next write
// after the close was noticed.
inline long SendSome(int handle, const char* data, std::size_t size)
{
    return ::send(handle, data, size, 0);
}

inline bool Interrupted()
{
    return errno == EINTR;
}

inline long SendTo(int handle, const std::string& bytes, const sockaddr_in& to)
{
    return ::sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

inline long ReceiveFrom(int handle, std::string& buffer, sockaddr_in& from)
{
    socklen_t length = sizeof from;
    return ::recvfrom(handle, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
}

inline int Bind(int handle, const sockaddr_in& address)
{
    return ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

inline int Connect(int handle, const sockaddr_in& address)
{
    return ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

inline long ProcessId()
{
    return static_cast<long>(::getpid());
}

inline void AppendToFile(const std::string& file, const std::string& text)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Ends the program by signal 11 (SIGSEGV), as the real tools crash; no core
// file: the signal is all a test needs.
[[noreturn]] inline void Crash()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    _exit(139);
}
#endif

} // namespace standin
