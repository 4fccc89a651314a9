/*
 * Copies a byte string in one pass, keeping well-formed UTF-8 sequences whole and putting a
 * replacement character in place of each byte that fits none.
 */
#include "TextEncoding.h"

namespace cli {

std::string ValidUtf8(std::string_view text)
{
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Stays 0 for a lead that starts no sequence (a stray 0x80 to 0xBF, 0xC0, 0xC1, 0xF5 and
        // up), which makes the test below fail.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // The second byte's range rules out overlong forms, surrogates and
        // code points past U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        bool good = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            // Only the second byte has the narrowed range; later ones take any continuation byte.
            good = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (good) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacement;
            // Steps over one byte only, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two replacements, then "A".
            ++i;
        }
    }
    return out;
}

} // namespace cli
