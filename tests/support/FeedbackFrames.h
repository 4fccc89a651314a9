#pragma once

// Feedback streams written the way the compiler writes them: each write is a
// 4-byte little-endian length followed by the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The first write of every stream: the declaration and the root element,
// which is never closed.
inline const std::string kFeedbackHeader = "<?xml version=\"1.0\"?><q3map_feedback version=\"1\">";

// One write, framed.
inline std::string Frame(std::string_view text)
{
    std::string frame;
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((n >> shift) & 0xff);
    frame += text;
    return frame;
}

// Several writes, each framed.
inline std::string Framed(const std::vector<std::string>& writes)
{
    std::string stream;
    for (const std::string& text : writes)
        stream += Frame(text);
    return stream;
}

// A stream less its first write (the header), so that repeated bodies read
// as one long connection.
inline std::string WithoutFirstFrame(const std::string& stream)
{
    if (stream.size() < 4)
        return {};
    std::size_t first = 0;
    for (int b = 3; b >= 0; --b)
        first = (first << 8) | static_cast<unsigned char>(stream[static_cast<std::size_t>(b)]);
    return stream.substr(std::min(stream.size(), 4 + first));
}

} // namespace testsupport
