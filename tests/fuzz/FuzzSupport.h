#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// Helpers shared by the fuzz targets. Each target defines
// LLVMFuzzerTestOneInput; libFuzzer drives it in the fuzz build, the replay
// main (ReplayMain.cpp) runs it over the kept inputs in the normal build.
namespace fuzz {

// Ends the run when an invariant is broken: libFuzzer keeps the input as a
// crash, and the replay test fails.
[[noreturn]] inline void Fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

// The input as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The whole input cut into consecutive pieces whose lengths (0 to 63) are
// taken from the input's own bytes, read backwards from its end, so the
// fuzzer varies the cuts along with the content. Empty pieces occur too,
// but never two in a row.
inline std::vector<std::string_view> CutIntoPieces(std::string_view input)
{
    std::vector<std::string_view> pieces;
    std::size_t position = 0;
    std::size_t control = input.size();
    bool lastEmpty = false;
    while (position < input.size()) {
        if (control == 0)
            control = input.size();
        std::size_t length = static_cast<unsigned char>(input[--control]) % 64;
        if (length == 0 && lastEmpty)
            length = 1;
        length = std::min(length, input.size() - position);
        pieces.push_back(input.substr(position, length));
        position += length;
        lastEmpty = length == 0;
    }
    return pieces;
}

} // namespace fuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::fuzz::Fail(#condition, __FILE__, __LINE__))
