#pragma once

// A client that floods a window with text that never completes a message,
// while the window's event loop runs and the heap in use is sampled.

#include "LoopbackPeer.h"
#include "ProcessResources.h"
#include "ProgressWait.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace faults {

// Sends 100 blocks of 1 MiB on `client` from a thread, then `closing`, and
// waits until `arrived` holds. How long that takes depends on the machine:
// the waits go on while the window reads the bytes, and give up only when
// it has read nothing for testsupport::kStandStillLimit. Returns by how many
// MiB the heap in use grew at most meanwhile, or a negative value when the
// data could not be sent or never arrived.
inline double HeapGrowthWhileFlooding(int client, const std::string& closing, const std::function<bool()>& arrived)
{
    const std::string block(std::size_t(1) << 20, 'x');
    const std::size_t heapBefore = HeapInUse();
    std::size_t heapPeak = heapBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&heapPeak] { heapPeak = std::max(heapPeak, HeapInUse()); });
    sampler.start(5);
    const std::atomic<int> handle{client};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> sentAll{false};
    loopback::SetTimeouts(client, 1);
    std::thread sender([client, &block, &closing, &sent, &stop, &finished, &sentAll] {
        bool ok = true;
        for (int i = 0; i < 100 && ok; ++i)
            ok = testsupport::SendCounted(client, block, sent, stop);
        sentAll = ok && testsupport::SendCounted(client, closing, sent, stop);
        finished = true;
    });
    testsupport::ReadByFarEnd read(handle, sent);
    const bool sentInTime = testsupport::WaitWhileProgressing([&finished] { return finished.load(); }, std::ref(read));
    stop = true;
    sender.join();
    loopback::SetTimeouts(client);
    if (!sentInTime || !sentAll || !testsupport::WaitWhileProgressing(arrived, std::ref(read)))
        return -1;
    return static_cast<double>(heapPeak - heapBefore) / (1 << 20);
}

} // namespace faults
