#pragma once

// The few socket calls that POSIX sockets and Windows Sockets spell or
// behave differently, one definition per system (SocketCallsPosix.cpp,
// SocketCallsWindows.cpp). Everything else the socket layer does is written
// once, over the calls both systems share (bind, listen, getsockname, the
// address conversions). The layer keeps a socket as an int; every error
// number these return is already the layer's (Winsock) number.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <vector>

namespace net::calls {

#ifdef _WIN32
using SystemSocket = SOCKET;
using PollEntry = WSAPOLLFD;
constexpr short kPollRead = POLLRDNORM;
constexpr short kPollWrite = POLLWRNORM;
#else
using SystemSocket = int;
using PollEntry = pollfd;
constexpr short kPollRead = POLLIN;
constexpr short kPollWrite = POLLOUT;
#endif

// The system's handle for the layer's number of a socket.
inline SystemSocket System(int socketHandle)
{
    return static_cast<SystemSocket>(socketHandle);
}

template <typename T>
int GetOption(int socketHandle, int level, int name, T& value)
{
    socklen_t length = sizeof value;
    return ::getsockopt(System(socketHandle), level, name, reinterpret_cast<char*>(&value), &length);
}

template <typename T>
int SetOption(int socketHandle, int level, int name, const T& value)
{
    return ::setsockopt(System(socketHandle), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// The number of the calling thread's last failed socket call.
long LastError();
// The layer's number for an error value the system gave (errno, or a
// Winsock number as SO_ERROR holds it); 0 stays 0.
long ErrorNumber(int systemError);
// 10035: the call would have to wait.
bool WouldBlock(long number);

// Start and finish the system's socket service: 0, or the failure's number.
long StartService();
void FinishService();

// A new socket, non-blocking and kept from child processes (a datagram
// socket also ignores ICMP "port unreachable" for its next receive), or -1.
int OpenSocket(bool tcp);
// Close a handle: 0, or the failure's number (an interrupted close, which
// leaves the handle released, counts as done).
long Close(int socketHandle);
// Take a connection waiting on a listener, prepared as OpenSocket's are:
// its handle, or -1 with error 0 when there is nothing to take now (or it
// went away before it was taken), else -1 with the failure's number.
int Accept(int listener, long& error);
// Options a listening socket is bound with (the reuse of its port).
void SetListenOptions(int socketHandle);
// Stop sending on a stream, letting the peer see its end.
void ShutdownSend(int socketHandle);
// Stop both directions of a stream at once, the handle kept.
void ShutdownBoth(int socketHandle);
// Start a connect: 0 when it completed or is under way, else its number.
long Connect(int socketHandle, const sockaddr_in& record);

// Transfers: the byte count, or -1 with LastError() telling why.
long Receive(int socketHandle, char* space, std::size_t size);
long ReceiveFrom(int socketHandle, char* space, std::size_t size, sockaddr_in& from);
long Send(int socketHandle, const char* data, std::size_t size);
long SendTo(int socketHandle, const char* data, std::size_t size, const sockaddr_in& record);

// A stream socket's state as the readiness of its receiving side shows it,
// without taking anything: >0 data, 0 orderly close, or minus the number of
// what went wrong (10057 for a socket never connected, 10035 for nothing yet).
long PeekStream(int socketHandle);
// True when the peer of a stream has ended its sending or the connection
// broke, even while bytes it sent before still wait to be read.
bool PeerHasClosed(int socketHandle);

// The layer's number for a getaddrinfo failure (errnoValue serves
// EAI_SYSTEM where the system has it).
long ResolverError(int resolverResult, int errnoValue);

// The poll pump's wake-up for posted calls: a handle its wait watches for
// reading (std::runtime_error without one), a wake-up sent to it, and every
// wake-up sent so far taken again.
int OpenWake();
void CloseWake(int wakeHandle);
void Wake(int wakeHandle);
void TakeWakes(int wakeHandle);
// Wait for the entries' events (poll, or WSAPoll): how many are ready, 0 at
// the timeout, <0 on failure.
int Poll(std::vector<PollEntry>& entries, int timeoutMilliseconds);

} // namespace net::calls
