#pragma once

#include "NotificationChannel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace net {

// A notification channel driven by poll(), for code and tests without an
// event loop of their own. The thread that creates it is the
// user-interface thread: it must be the one that calls RunOnce/RunUntil.
// Installs itself with MSocketSupport while it exists.
class PollPump : public NotificationChannel {
public:
    PollPump();
    ~PollPump() override;
    PollPump(const PollPump&) = delete;
    PollPump& operator=(const PollPump&) = delete;

    void Watch(int socketHandle, bool read, bool write) override;
    void Unwatch(int socketHandle) override;
    void Post(std::function<void()> call) override;

    // Waits at most `timeout` for readiness or posted calls and handles
    // everything that is there; false when nothing came.
    bool RunOnce(std::chrono::milliseconds timeout);
    // Turns the loop until `done()` holds or `timeout` has passed; returns
    // done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    struct Watched {
        bool read = false;
        bool write = false;
        std::uint64_t serial = 0;
    };

    std::unordered_map<int, Watched> m_watched;
    std::uint64_t m_lastSerial = 0;
    int m_wakeHandle = -1;
    std::mutex m_postedMutex;
    std::vector<std::function<void()>> m_posted;
};

} // namespace net
