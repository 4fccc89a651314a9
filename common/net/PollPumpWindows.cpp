#include "PollPump.h"

#include "MSocketSupport.h"

#include <algorithm>
#include <stdexcept>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace net {

namespace {

SOCKET Handle(int socketHandle)
{
    return static_cast<SOCKET>(socketHandle);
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

PollPump::PollPump()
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
    m_wakeHandle = static_cast<int>(wake);
    MSocketSupport::SetNotificationChannel(this);
}

PollPump::~PollPump()
{
    MSocketSupport::SetNotificationChannel(nullptr);
    ::closesocket(Handle(m_wakeHandle));
    ::WSACleanup();
}

void PollPump::Watch(int socketHandle, bool read, bool write)
{
    auto [it, added] = m_watched.try_emplace(socketHandle);
    if (added)
        it->second.serial = ++m_lastSerial;
    it->second.read = read;
    it->second.write = write;
}

void PollPump::Unwatch(int socketHandle)
{
    m_watched.erase(socketHandle);
}

void PollPump::Post(std::function<void()> call)
{
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(call));
    }
    const char one = 1;
    ::send(Handle(m_wakeHandle), &one, 1, 0);
}

bool PollPump::RunOnce(std::chrono::milliseconds timeout)
{
    std::vector<WSAPOLLFD> handles;
    std::vector<std::uint64_t> serials;
    handles.push_back({Handle(m_wakeHandle), POLLRDNORM, 0});
    serials.push_back(0);
    for (const auto& [socketHandle, watched] : m_watched) {
        const short events = static_cast<short>((watched.read ? POLLRDNORM : 0) | (watched.write ? POLLWRNORM : 0));
        if (events == 0)
            continue;
        handles.push_back({Handle(socketHandle), events, 0});
        serials.push_back(watched.serial);
    }

    const int ready = ::WSAPoll(handles.data(), static_cast<ULONG>(handles.size()), static_cast<INT>(timeout.count()));
    if (ready <= 0)
        return false;

    if (handles[0].revents) {
        // Every wake-up byte is taken, then every posted call run; a call
        // posted meanwhile leaves its byte for the next turn.
        char bytes[256];
        while (::recv(Handle(m_wakeHandle), bytes, sizeof bytes, 0) > 0) {
        }
        std::vector<std::function<void()>> posted;
        {
            std::lock_guard lock(m_postedMutex);
            posted.swap(m_posted);
        }
        for (auto& call : posted)
            call();
    }
    for (std::size_t i = 1; i < handles.size(); ++i) {
        const short revents = handles[i].revents;
        if (!revents || (revents & POLLNVAL))
            continue;
        // An earlier handler of this round may have dropped the socket, or
        // a new socket may have taken its handle; only the registration
        // that was polled may hear of it, and only for what it still wants.
        const int socketHandle = static_cast<int>(handles[i].fd);
        auto it = m_watched.find(socketHandle);
        if (it == m_watched.end() || it->second.serial != serials[i])
            continue;
        const bool readable = it->second.read && (revents & (POLLRDNORM | POLLHUP | POLLERR));
        const bool writable = it->second.write && (revents & (POLLWRNORM | POLLHUP | POLLERR));
        if (readable || writable)
            MSocketSupport::HandleReadiness(socketHandle, readable, writable);
    }
    return true;
}

bool PollPump::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return done();
        RunOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

} // namespace net
