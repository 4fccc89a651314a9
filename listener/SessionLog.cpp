/*
 * Holds the rules that need no window: checking a port, wording Harkpost's own lines, appending to
 * the log and completing its name. The functions share no state, and AppendToLog opens the file
 * anew on each call, so a log deleted in between is created again.
 */
#include "SessionLog.h"

#include "TextUtil.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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
        // Checked after each digit, so a long number can't overflow: "65536" fails at its fifth
        // digit.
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
    // The shift counts whole MiB, rounding down: 16777216 gives 16.
    return "More than " + std::to_string(limit >> 20)
        + " MiB arrived without a complete message; the oldest part of it was dropped";
}

bool AppendToLog(const std::string& path, std::string_view text)
{
    if (path.empty())
        return false;
    int handle;
    do {
        handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    // One write may take only part of the text; done marks where the next resumes.
    while (done < text.size()) {
        const ssize_t written = ::write(handle, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(handle) != 0 && errno != EINTR)
        ok = false;
    return ok;
}

std::string WithLogEnding(std::string path)
{
    if (!text::EndsWithNoCase(path, ".log"))
        path += ".log";
    return path;
}

} // namespace harkpost
