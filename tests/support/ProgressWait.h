#pragma once

// Waits for work whose length depends on how fast the machine is: for as
// long as the work goes on, so a slow or busy machine is never a failure,
// and no longer than a bound on standing still, so a stuck one still is.

#include "SocketProgress.h"

#include <QTest>

#include <chrono>
#include <cstdint>
#include <functional>

namespace testsupport {

// How long work may stand still before a wait that follows it gives up.
inline constexpr std::chrono::seconds kStandStillLimit{30};

// Turns the event loop until `done` holds, as long as `progress` keeps
// changing; false once it has not changed for `limit` (or `done` never held).
inline bool WaitWhileProgressing(const std::function<bool()>& done, const std::function<std::uint64_t()>& progress,
                                 std::chrono::milliseconds limit = kStandStillLimit)
{
    using Clock = std::chrono::steady_clock;
    std::uint64_t seen = progress();
    Clock::time_point moved = Clock::now();
    while (!QTest::qWaitFor(done, 50)) {
        const std::uint64_t now = progress();
        if (now != seen) {
            seen = now;
            moved = Clock::now();
        } else if (Clock::now() - moved >= limit) {
            return done();
        }
    }
    return true;
}

} // namespace testsupport
