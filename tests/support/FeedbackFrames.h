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

// The text a framed stream carries: every frame's bytes, less the lengths.
inline std::string Payload(std::string_view stream)
{
    std::string text;
    while (stream.size() >= 4) {
        std::size_t length = 0;
        for (int b = 3; b >= 0; --b)
            length = (length << 8) | static_cast<unsigned char>(stream[static_cast<std::size_t>(b)]);
        stream.remove_prefix(4);
        text += stream.substr(0, length);
        stream.remove_prefix(std::min(length, stream.size()));
    }
    return text;
}

// The text framed the way the compiler frames one long write: frames of
// `frameSize` bytes and a shorter last one, cut wherever they fall.
inline std::string Reframed(std::string_view text, std::size_t frameSize = 1014)
{
    std::string stream;
    for (std::size_t at = 0; at < text.size(); at += frameSize)
        stream += Frame(text.substr(at, frameSize));
    return stream;
}

// True when the text holds nothing below a space but tabs and line ends:
// what a log of the compiler's own texts may hold.
inline bool OnlyTextBytes(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n';
    });
}

} // namespace testsupport
