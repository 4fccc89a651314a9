#include "SocketCalls.h"

#include "MSocketSupport.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace net::calls {

long LastError()
{
    return MSocketSupport::ErrorFromErrno(errno);
}

long ErrorNumber(int systemError)
{
    return systemError ? MSocketSupport::ErrorFromErrno(systemError) : 0;
}

bool WouldBlock(long number)
{
    return number == 10035;
}

// POSIX sockets need no start-up.
long StartService()
{
    return 0;
}

void FinishService() {}

int OpenSocket(bool tcp)
{
    const int handle = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                tcp ? IPPROTO_TCP : IPPROTO_UDP);
    return handle < 0 ? -1 : handle;
}

long Close(int socketHandle)
{
    if (::close(socketHandle) == 0 || errno == EINTR)
        return 0;
    return MSocketSupport::ErrorFromErrno(errno);
}

int Accept(int listener, long& error)
{
    error = 0;
    int accepted;
    do {
        accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted >= 0)
        return accepted;
    // A connection reset before it was taken is simply gone.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
        error = MSocketSupport::ErrorFromErrno(errno);
    return -1;
}

void SetListenOptions(int socketHandle)
{
    // Lets a listener take its port again while an earlier connection on it
    // lingers in TIME_WAIT, as the programs' listen-again path needs; a port
    // that another socket listens on is still refused.
    const int on = 1;
    ::setsockopt(socketHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void ShutdownSend(int socketHandle)
{
    ::shutdown(socketHandle, SHUT_WR);
}

void ShutdownBoth(int socketHandle)
{
    ::shutdown(socketHandle, SHUT_RDWR);
}

long Connect(int socketHandle, const sockaddr_in& record)
{
    if (::connect(socketHandle, reinterpret_cast<const sockaddr*>(&record), sizeof record) == 0 ||
        errno == EINPROGRESS || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    return MSocketSupport::ErrorFromErrno(errno);
}

long Receive(int socketHandle, char* space, std::size_t size)
{
    ssize_t count;
    do {
        count = ::recv(socketHandle, space, size, 0);
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
}

long ReceiveFrom(int socketHandle, char* space, std::size_t size, sockaddr_in& from)
{
    socklen_t length = sizeof from;
    ssize_t count;
    do {
        count = ::recvfrom(socketHandle, space, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    } while (count < 0 && errno == EINTR);
    return static_cast<long>(count);
}

long Send(int socketHandle, const char* data, std::size_t size)
{
    ssize_t sent;
    do {
        sent = ::send(socketHandle, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

long SendTo(int socketHandle, const char* data, std::size_t size, const sockaddr_in& record)
{
    ssize_t sent;
    do {
        sent = ::sendto(socketHandle, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&record),
                        sizeof record);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

long PeekStream(int socketHandle)
{
    char byte;
    for (;;) {
        const ssize_t n = ::recv(socketHandle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return -MSocketSupport::ErrorFromErrno(errno);
    }
}

bool PeerHasClosed(int socketHandle)
{
    pollfd probe{socketHandle, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

long ResolverError(int resolverResult, int errnoValue)
{
    switch (resolverResult) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return MSocketSupport::ErrorFromErrno(errnoValue);
    default: return 11003;
    }
}

int OpenWake()
{
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
        throw std::runtime_error("PollPump: eventfd failed");
    return wake;
}

void CloseWake(int wakeHandle)
{
    ::close(wakeHandle);
}

void Wake(int wakeHandle)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeHandle, &one, sizeof one);
}

void TakeWakes(int wakeHandle)
{
    std::uint64_t count;
    [[maybe_unused]] const ssize_t read = ::read(wakeHandle, &count, sizeof count);
}

int Poll(std::vector<PollEntry>& entries, int timeoutMilliseconds)
{
    return ::poll(entries.data(), entries.size(), timeoutMilliseconds);
}

} // namespace net::calls
