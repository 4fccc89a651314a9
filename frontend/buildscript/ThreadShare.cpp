/*
 * Works out how many threads one build may use and writes that number into a stage's options.
 */
#include "ThreadShare.h"

#include "Processors.h"

#include <algorithm>
#include <thread>

namespace build {

int ThreadShare(int cores, int jobs)
{
    // 16 cores and 3 jobs give 5; 4 cores and 8 jobs give 0, raised to 1. The inner max keeps a
    // job count of 0 from dividing by zero.
    return std::max(1, cores / std::max(1, jobs));
}

int MachineCores()
{
    const int count = platform::AffinityProcessorCount();
    if (count > 0)
        return count;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string WithThreads(std::string_view options, int threads)
{
    if (threads <= 0)
        return std::string(options);
    std::string result;
    std::size_t pos = 0;
    while (pos < options.size()) {
        const std::size_t wordStart = options.find_first_not_of(' ', pos);
        if (wordStart == std::string_view::npos) {
            result.append(options.substr(pos));
            break;
        }
        std::size_t wordEnd = options.find(' ', wordStart);
        if (wordEnd == std::string_view::npos)
            wordEnd = options.size();
        if (options.substr(wordStart, wordEnd - wordStart) == "-threads") {
            // The option and its value go, with the spaces before each.
            const std::size_t valueStart = options.find_first_not_of(' ', wordEnd);
            if (valueStart == std::string_view::npos) {
                pos = options.size();
            } else {
                const std::size_t valueEnd = options.find(' ', valueStart);
                pos = valueEnd == std::string_view::npos ? options.size() : valueEnd;
            }
            continue;
        }
        // Each word is copied with the spaces before it: " -fast -threads 8 -v" with 4 threads
        // becomes " -fast -v -threads 4".
        result.append(options.substr(pos, wordEnd - pos));
        pos = wordEnd;
    }
    return result + " -threads " + std::to_string(threads);
}

} // namespace build
