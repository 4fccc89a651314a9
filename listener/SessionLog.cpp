/*
 * Plain string rules for the listener: checking a port, wording its own log lines and completing
 * the log's file name.
 */
#include "SessionLog.h"

#include "TextUtil.h"

namespace harkpost {

std::optional<long> ParsePort(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at each digit, so a long text can't overflow: 65536 stops here, while 00080
        // passes as 80.
        if (value > 65535)
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return value;
}

std::string ProgramMessage(std::string_view text)
{
    std::string line = "[Harkpost] ";
    line += text;
    line += "\r\n";
    return line;
}

std::string OverflowNotice(std::size_t limit)
{
    // Shifting by 20 rounds down to whole MiB.
    return "More than " + std::to_string(limit >> 20)
        + " MiB arrived without a complete message; the oldest part of it was dropped";
}

std::string WithLogEnding(std::string path)
{
    if (!text::EndsWithNoCase(path, ".log"))
        path += ".log";
    return path;
}

} // namespace harkpost
