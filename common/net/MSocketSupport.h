#pragma once

#include "SocketError.h"

#include <cstdint>
#include <string>

namespace net {

class CSocket;
class NotificationChannel;

// Event codes of a socket notification, as Winsock numbers them.
constexpr int kFdRead = 1;
constexpr int kFdWrite = 2;
constexpr int kFdAccept = 8;
constexpr int kFdConnect = 16;
constexpr int kFdClose = 32;

// The process-wide half of the socket layer: the service start and release,
// the table from socket handle to owning CSocket, the notification channel,
// background host-name resolution and the error texts. Everything here runs
// on the user-interface thread; only a resolution's lookup runs on a worker
// thread, and its completion is posted back.
namespace MSocketSupport {

// Largest UDP datagram over IPv4.
constexpr long kMaxDatagramSize = 65507;

// Starts the socket service on first use and counts one more user; returns
// the largest datagram size. Each CSocket calls it once when created.
long InitWinsockService();
// Counts one user less; releases the service when no user is left and no
// socket is registered. Each CSocket calls it once when destroyed.
void FinalizeWinsockService();

// Makes `socketHandle` deliver its notifications to `owner`. Opens the
// notification channel with the first socket. On false, LastError() holds
// the number, description and source "MSocketSupport.RegisterSocket"; a
// failure after the table entry was made leaves the entry (unregister it).
bool RegisterSocket(int socketHandle, CSocket* owner);
// Stops the notifications of `socketHandle` and removes its entry. True
// while other sockets remain registered, else the result of closing the
// channel. False, with nothing changed, for -1 or an unknown handle.
bool UnregisterSocket(int socketHandle);

// Starts resolving `hostName` for `owner` in the background; the result
// reaches owner->PostGetHostEvent on the user-interface thread. Returns the
// request handle, or 0 with LastError() set (source
// "MSocketSupport.ResolveHost"). A newer request by the same owner
// supersedes the older one, whose completion is then dropped.
long ResolveHost(const std::string& hostName, CSocket* owner);
// Forgets every pending resolution of `owner`; their completions are
// dropped. A CSocket calls it when it destroys its socket or itself.
void CancelResolutions(CSocket* owner);

// The text for an error number; "Unknown error." outside the table.
std::string GetErrorDescription(long errorCode);

// The Winsock number for an errno value (10107 "System call failure." for
// one without a counterpart), and for a getaddrinfo result.
long ErrorFromErrno(int errnoValue);
long ErrorFromResolver(int resolverResult, int errnoValue);

std::string StringFromPointer(const char* text);
// 0..65535 as the same 16 bits signed; anything else raises error 6
// "Overflow".
std::int16_t UnsignedToInteger(long value);
long IntegerToUnsigned(std::int16_t value);
long LoWord(std::int32_t value);
long HiWord(std::int32_t value);

// The error set by the last RegisterSocket or ResolveHost that failed.
const SocketError& LastError();

// Installs the channel that delivers notifications (nullptr removes it).
// Registered sockets move to the new channel.
void SetNotificationChannel(NotificationChannel* channel);

// Called by a channel: `socketHandle` is readable and/or writable.
void HandleReadiness(int socketHandle, bool readable, bool writable);

// Told by CSocket after the platform call that changes what a socket can
// report: it now listens; a connect is under way; a send could not take
// everything (FD_WRITE follows when there is room again).
void WatchAccept(int socketHandle);
void WatchConnect(int socketHandle);
void WatchWrite(int socketHandle);
// Queues an FD_WRITE notification to the socket's owner.
void PostWriteNotification(int socketHandle);

// State, for tests and diagnostics.
bool ServiceStarted();
bool SocketWindowExists();
bool SocketTableExists();
bool ResolveTableExists();
bool HostBufferTableExists();

} // namespace MSocketSupport

} // namespace net
