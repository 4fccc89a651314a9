/*
 * Implements the notification channel as a poll() loop over the watched sockets plus one eventfd.
 * Post may be called from another thread: it queues the call under a mutex and bumps the eventfd,
 * which wakes a waiting RunOnce. Each RunOnce takes a snapshot of the watched sockets, waits, runs
 * the posted calls first and then hands readiness to MSocketSupport. Handlers may change the watch
 * table meanwhile, so serial numbers tie each result to the registration that was polled.
 */
#include "PollPump.h"

#include "MSocketSupport.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace net {

PollPump::PollPump()
{
    m_wakeHandle = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeHandle < 0)
        throw std::runtime_error("PollPump: eventfd failed");
    MSocketSupport::SetNotificationChannel(this);
}

PollPump::~PollPump()
{
    MSocketSupport::SetNotificationChannel(nullptr);
    ::close(m_wakeHandle);
}

void PollPump::Watch(int socketHandle, bool read, bool write)
{
    auto [it, added] = m_watched.try_emplace(socketHandle);
    if (added)
        it->second.serial = ++m_lastSerial;
    // Changing an existing watch keeps its serial, so results already polled in this round still
    // count. Only a new entry gets a fresh one.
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
    // Written after the push, so the loop finds the call once it wakes.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeHandle, &one, sizeof one);
}

bool PollPump::RunOnce(std::chrono::milliseconds timeout)
{
    std::vector<pollfd> handles;
    std::vector<std::uint64_t> serials;
    handles.push_back({m_wakeHandle, POLLIN, 0});
    serials.push_back(0);
    for (const auto& [socketHandle, watched] : m_watched) {
        const short events = static_cast<short>((watched.read ? POLLIN : 0) | (watched.write ? POLLOUT : 0));
        // poll() reports hang-ups and errors even when no events are requested, so a quiet socket
        // must stay out of the list or it could keep waking the loop.
        if (events == 0)
            continue;
        handles.push_back({socketHandle, events, 0});
        serials.push_back(watched.serial);
    }

    const int ready = ::poll(handles.data(), handles.size(), static_cast<int>(timeout.count()));
    if (ready <= 0)
        return false;

    if (handles[0].revents) {
        std::uint64_t count;
        // Resetting the counter before taking the queue matters: a call posted after the swap
        // leaves the counter non-zero and wakes the next round. In the opposite order its wake-up
        // could be lost.
        [[maybe_unused]] const ssize_t read = ::read(m_wakeHandle, &count, sizeof count);
        std::vector<std::function<void()>> posted;
        {
            std::lock_guard lock(m_postedMutex);
            posted.swap(m_posted);
        }
        // Runs without the lock, so a call may itself Post; that one waits for the next round.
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
        auto it = m_watched.find(handles[i].fd);
        // For example, handle 7 polled with serial 3, then closed and registered again with serial
        // 4, is skipped here.
        if (it == m_watched.end() || it->second.serial != serials[i])
            continue;
        const bool readable = it->second.read && (revents & (POLLIN | POLLHUP | POLLERR));
        const bool writable = it->second.write && (revents & (POLLOUT | POLLHUP | POLLERR));
        if (readable || writable)
            MSocketSupport::HandleReadiness(handles[i].fd, readable, writable);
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
        // Waiting in slices of at most 50 ms rechecks done() even when nothing wakes the loop; an
        // idle 120 ms timeout waits about 50, 50 and 20.
        RunOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

} // namespace net
