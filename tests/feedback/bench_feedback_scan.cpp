// Cost of a long stretch of text that completes no message, fed one byte per
// data event, as a slow sender or a tiny network read would deliver it.
// Each event appends one byte and looks for complete messages. The time per
// byte stays the same as the stretch grows when every byte is examined a
// bounded number of times; a search from the buffer's start on every event
// would make it grow with the length.
//
// Build in Release and run: build-rel/bin/bench_feedback_scan

#include "MessageExtractor.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double FeedOneByteAtATime(const std::string& prefix, std::size_t length)
{
    feedback::MessageExtractor extractor;
    std::size_t delivered = 0;
    const auto deliver = [&](const std::string&) { ++delivered; };
    const auto start = std::chrono::steady_clock::now();
    for (char c : prefix) {
        extractor.Append(std::string_view(&c, 1));
        extractor.Extract(deliver);
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Text that looks like compiler output, with tags' characters in it.
        const char c = "Light: 12 <b> 0...1...2 </messag\n"[i % 33];
        extractor.Append(std::string_view(&c, 1));
        extractor.Extract(deliver);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (delivered != 0 || extractor.PendingSize() == 0)
        std::printf("unexpected: %zu delivered, %zu pending\n", delivered, extractor.PendingSize());
    return seconds;
}

} // namespace

int main()
{
    struct Stretch {
        const char* what;
        std::string prefix;
    };
    const Stretch stretches[] = {
        {"inside one unfinished message", "<message level=\"1\">"},
        {"outside any message", ""},
    };
    for (const Stretch& stretch : stretches) {
        std::printf("%s:\n", stretch.what);
        FeedOneByteAtATime(stretch.prefix, 64 * 1024); // warm-up
        double base = 0;
        for (std::size_t kb : {256u, 512u, 1024u}) {
            const double seconds = FeedOneByteAtATime(stretch.prefix, kb * 1024);
            if (base == 0)
                base = seconds;
            std::printf("  %5zu KB: %8.4f s  (%.2fx the 256 KB time, %.1f ns per byte)\n", kb, seconds,
                        seconds / base, seconds * 1e9 / double(kb * 1024));
        }
    }
    return 0;
}
