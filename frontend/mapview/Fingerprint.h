#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mapview {

// A 64-bit fingerprint of a sequence of texts: each text's length and tag,
// then its bytes eight at a time, each word xored in, multiplied and folded
// (so every bit reaches every other), and a final mix (MurmurHash3's) over
// the result. The length before each text keeps "ab" "c" apart from "a"
// "bc". The same texts give the same value in every run; fast enough for
// the reader to fingerprint every token of a brush as it reads it.
class Fingerprint {
public:
    void Add(std::string_view text, std::uint8_t tag = 0)
    {
        Mix(static_cast<std::uint64_t>(text.size()) | (static_cast<std::uint64_t>(tag) << 56));
        const char* bytes = text.data();
        std::size_t left = text.size();
        for (; left >= 8; bytes += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            Mix(word);
        }
        if (left > 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes, left);
            Mix(word);
        }
    }

    void AddNumber(std::uint64_t value) { Mix(value); }

    // The fingerprint of what was added; never 0, so 0 can stand for "none".
    std::uint64_t Value() const
    {
        std::uint64_t h = m_state;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h == 0 ? 1 : h;
    }

    // The fingerprint of one text.
    static std::uint64_t Of(std::string_view text)
    {
        Fingerprint fingerprint;
        fingerprint.Add(text);
        return fingerprint.Value();
    }

private:
    void Mix(std::uint64_t value)
    {
        m_state = (m_state ^ value) * 0x9e3779b97f4a7c15ull;
        m_state ^= m_state >> 29;
    }

    std::uint64_t m_state = 0x243f6a8885a308d3ull;
};

} // namespace mapview
