/*
 * Computes a 32-bit checksum of a file's bytes from their MD4 digest, and reads the checksum
 * stored in an EAAS header. Both come out as plain numbers, so a caller can compare the two
 * directly. The hash object serves one input: Update takes the bytes in pieces of any size, and a
 * single Final closes it.
 */
#include "AasFile.h"

#include <array>
#include <cstring>
#include <vector>

namespace package {
namespace {

// MD4 (RFC 1320).
class Md4 {
public:
    // Bytes collect in block_ and are hashed at 64, so fill_ is below 64 between calls.
    void Update(std::string_view data)
    {
        for (char c : data) {
            block_[fill_++] = static_cast<unsigned char>(c);
            if (fill_ == 64) {
                Transform();
                fill_ = 0;
            }
        }
        length_ += data.size();
    }

    // Takes the bit length before padding, because the padding goes through Update and adds to
    // length_. For a 3-byte input, 0x80 lands at index 3, zeros run up to index 55 and the last
    // eight bytes hold 24, lowest byte first. With 60 bytes pending, the padding first completes
    // that block and then fills another up to 56.
    std::array<std::uint32_t, 4> Final()
    {
        const std::uint64_t bits = length_ * 8;
        const char one = static_cast<char>(0x80);
        Update(std::string_view(&one, 1));
        const char zero = 0;
        while (fill_ != 56)
            Update(std::string_view(&zero, 1));
        for (int i = 0; i < 8; ++i)
            block_[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
        Transform();
        return state_;
    }

private:
    // n must lie between 1 and 31, since a shift by 32 is undefined; the tables below use 3 to 19.
    static std::uint32_t Rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void Transform()
    {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = std::uint32_t(block_[i * 4]) | std::uint32_t(block_[i * 4 + 1]) << 8 |
                   std::uint32_t(block_[i * 4 + 2]) << 16 | std::uint32_t(block_[i * 4 + 3]) << 24;
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        auto f = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); };
        auto g = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); };
        auto h = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
        static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
        static const int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t t = Rotate(a + f(b, c, d) + x[i], r1[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        for (int i = 0; i < 16; ++i) {
            // Walks the words by columns of a 4 by 4 table: i = 1 gives word 4, i = 4 gives word
            // 1.
            const int k = (i % 4) * 4 + i / 4;
            const std::uint32_t t = Rotate(a + g(b, c, d) + x[k] + 0x5a827999u, r2[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t t = Rotate(a + h(b, c, d) + x[o3[i]] + 0x6ed9eba1u, r3[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
    }

    std::array<std::uint32_t, 4> state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    unsigned char block_[64]{};
    std::size_t fill_ = 0;
    std::uint64_t length_ = 0;
};

} // namespace

std::uint32_t BlockChecksum(std::string_view bytes)
{
    Md4 md4;
    md4.Update(bytes);
    const std::array<std::uint32_t, 4> digest = md4.Final();
    return digest[0] ^ digest[1] ^ digest[2] ^ digest[3];
}

std::optional<std::uint32_t> AasBspChecksum(std::string_view bytes, std::string& error)
{
    // Twelve bytes cover the tag, the version and the checksum, so the reads at 4 and 8 stay in
    // range.
    if (bytes.size() < 12 || bytes.substr(0, 4) != "EAAS") {
        error = "not a bots' area file (no EAAS header)";
        return std::nullopt;
    }
    auto word = [&](std::size_t at, bool scrambled) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            unsigned char byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
            // The key counts from offset 8 and wraps at 256: the checksum's four bytes are xor-ed
            // with 0, 119, 238 and 101.
            if (scrambled)
                byte = static_cast<unsigned char>(byte ^ static_cast<unsigned char>((at - 8 + static_cast<std::size_t>(i)) * 119));
            value = (value << 8) | byte;
        }
        return value;
    };
    const std::uint32_t version = word(4, false);
    if (version != 4 && version != 5) {
        error = "an area file of version " + std::to_string(version) + ", which the game doesn't read";
        return std::nullopt;
    }
    return word(8, version == 5);
}

} // namespace package
