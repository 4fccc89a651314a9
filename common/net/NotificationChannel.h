#pragma once

#include <functional>

namespace net {

// What stands in for the hidden notification window: it watches the
// registered sockets for readiness and runs posted calls, always on the
// user-interface thread, and hands each readiness to
// MSocketSupport::HandleReadiness. MSocketSupport turns readiness into the
// socket events; the channel knows nothing of them.
//
// A program installs exactly one channel for its lifetime (see
// QtNotificationChannel); core tests use PollPump. Both install themselves
// on construction and remove themselves on destruction.
//
// Readiness is level-triggered: a watched socket that is readable is
// reported again on every turn of the loop until it no longer is, so a
// socket watched after its data arrived still gets its notification.
class NotificationChannel {
public:
    virtual ~NotificationChannel() = default;

    // Starts or changes watching one socket. Watching for neither keeps the
    // socket known but quiet.
    virtual void Watch(int socketHandle, bool read, bool write) = 0;
    // Stops watching; no readiness of this registration is reported after.
    virtual void Unwatch(int socketHandle) = 0;
    // Queues `call` to run on the user-interface thread. Safe from any
    // thread.
    virtual void Post(std::function<void()> call) = 0;
};

} // namespace net
