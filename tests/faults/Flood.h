#pragma once

// A client that floods a window with text that never completes a message,
// while the window's event loop runs and the heap in use is sampled.

#include "LoopbackPeer.h"
#include "ProcessResources.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace faults {

// Sends 100 blocks of 1 MiB on `client` from a thread, then `closing`, and
// waits until `arrived` holds. Returns by how many MiB the heap in use grew
// at most meanwhile, or a negative value when the data could not be sent or
// never arrived.
inline double HeapGrowthWhileFlooding(int client, const std::string& closing, const std::function<bool()>& arrived)
{
    const std::string block(std::size_t(1) << 20, 'x');
    const std::size_t heapBefore = HeapInUse();
    std::size_t heapPeak = heapBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&heapPeak] { heapPeak = std::max(heapPeak, HeapInUse()); });
    sampler.start(5);
    std::atomic<bool> sent{false};
    std::thread sender([client, &block, &sent] {
        loopback::SetTimeouts(client, 60);
        for (int i = 0; i < 100 && loopback::SendAll(client, block); ++i) {
        }
        sent = true;
    });
    const bool sentInTime = QTest::qWaitFor([&sent] { return sent.load(); }, 120000);
    if (!sentInTime)
        ::shutdown(client, SHUT_RDWR); // ends the sender's wait
    sender.join();
    if (!sentInTime || !loopback::SendAll(client, closing) || !QTest::qWaitFor(arrived, 20000))
        return -1;
    return static_cast<double>(heapPeak - heapBefore) / (1 << 20);
}

} // namespace faults
