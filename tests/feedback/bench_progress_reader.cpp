// Reading cost of the progress reader: 50 MB of recorded feedback (the
// recorded streams repeated, framed as received) fed in network-sized
// pieces, beside the message extraction of the same bytes. Run by hand:
// bench_progress_reader <folder of the recorded streams>.

#include "FeedbackFrames.h"
#include "MessageExtractor.h"
#include "ProgressReader.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using testsupport::WithoutFirstFrame;

namespace {

// A file that can't be opened yields an empty string, not an error, because the iterators of a
// failed stream meet at once. Binary mode keeps the recorded bytes as they are on platforms that
// translate line ends.
std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    const std::string leak = Read(folder + "/leak.bin");
    // The first frame is dropped from each recording, so the repeated part can follow a single
    // opening frame.
    const std::string body = WithoutFirstFrame(leak) + WithoutFirstFrame(Read(folder + "/entities.bin")) +
                             WithoutFirstFrame(Read(folder + "/error-missingmap.bin"));
    // An empty body must stop here, since the filling loop below would add nothing and never end.
    if (body.empty()) {
        std::fprintf(stderr, "no recorded streams in %s\n", folder.c_str());
        return 1;
    }
    // The size difference is the length of leak.bin's first frame: 1000 bytes with 900 left after
    // it gives the first 100.
    std::string stream = leak.substr(0, leak.size() - WithoutFirstFrame(leak).size());
    // The target is 52,428,800 bytes, printed as at least 52.4 MB because the report divides by
    // 1e6. Whole bodies are appended, so the stream may overshoot by less than one body.
    while (stream.size() < (std::size_t(50) << 20))
        stream += body;
    const std::size_t piece = 1460;

    auto time = [&](const char* name, auto&& feed) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t events = 0;
        // The last piece may be shorter, as substr stops at the end of the stream.
        for (std::size_t at = 0; at < stream.size(); at += piece)
            events += feed(std::string_view(stream).substr(at, piece));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-20s %6.1f MB in %6.3f s (%7.1f MB/s), %zu events\n", name, stream.size() / 1e6, seconds,
                    stream.size() / 1e6 / seconds, events);
    };
    // One reader takes every piece in order, so frames cut at a piece's edge meet the same object
    // again.
    feedback::ProgressReader reader;
    time("ProgressReader", [&](std::string_view bytes) { return reader.Feed(bytes).size(); });
    feedback::MessageExtractor extractor;
    time("MessageExtractor", [&](std::string_view bytes) {
        extractor.Append(bytes);
        std::size_t count = 0;
        extractor.Extract([&](const std::string&) { ++count; });
        return count;
    });
    return 0;
}
