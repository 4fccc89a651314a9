/*
 * Delivers socket readiness and posted calls by polling on the thread that calls RunOnce. Each
 * round polls a list built afresh from m_watched plus a wake handle, runs the posted calls, then
 * passes readiness to MSocketSupport. Post may come from another thread; it shares m_posted under
 * a mutex and uses the wake handle to end a wait early.
 */
#include "PollPump.h"

#include "MSocketSupport.h"
#include "SocketCalls.h"

#include <algorithm>

namespace net {

PollPump::PollPump()
{
    // Opened before the channel is installed, because from then on a worker may Post.
    m_wakeHandle = calls::OpenWake();
    MSocketSupport::SetNotificationChannel(this);
}

PollPump::~PollPump()
{
    // Removed first, so that no worker can Post to a closed wake handle.
    MSocketSupport::SetNotificationChannel(nullptr);
    calls::CloseWake(m_wakeHandle);
}

void PollPump::Watch(int socketHandle, bool read, bool write)
{
    auto [it, added] = m_watched.try_emplace(socketHandle);
    // A mere change of interest keeps the serial, so a result already polled still counts.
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
    calls::Wake(m_wakeHandle);
}

bool PollPump::RunOnce(std::chrono::milliseconds timeout)
{
    std::vector<calls::PollEntry> handles;
    std::vector<std::uint64_t> serials;
    handles.push_back({calls::System(m_wakeHandle), calls::kPollRead, 0});
    serials.push_back(0);
    for (const auto& [socketHandle, watched] : m_watched) {
        const short events =
            static_cast<short>((watched.read ? calls::kPollRead : 0) | (watched.write ? calls::kPollWrite : 0));
        // Polling reports errors and hang-ups even when no event is asked for, so quiet sockets
        // are left out.
        if (events == 0)
            continue;
        handles.push_back({calls::System(socketHandle), events, 0});
        serials.push_back(watched.serial);
    }

    const int ready = calls::Poll(handles, static_cast<int>(timeout.count()));
    if (ready <= 0)
        return false;

    if (handles[0].revents) {
        // Taken before the queue is emptied: a call posted in between leaves its wake behind and
        // at worst costs an empty round.
        calls::TakeWakes(m_wakeHandle);
        std::vector<std::function<void()>> posted;
        {
            std::lock_guard lock(m_postedMutex);
            // Swapped out so that the calls run unlocked and may Post again, for the next round.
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
        // Errors and hang-ups count for whichever side is watched, so a failed connect still
        // arrives as writable.
        const bool readable = it->second.read && (revents & (calls::kPollRead | POLLHUP | POLLERR));
        const bool writable = it->second.write && (revents & (calls::kPollWrite | POLLHUP | POLLERR));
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
        // Waits in slices so that done is asked again even when no socket stirs: a quiet 120 ms
        // passes as about 50, 50 and 20.
        RunOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

} // namespace net
