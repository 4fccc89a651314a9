// Appending to the session log on POSIX systems (SessionLogFileWindows.cpp
// on Windows).
#include "SessionLog.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace harkpost {

bool AppendToLog(const std::string& path, std::string_view text)
{
    if (path.empty())
        return false;
    int handle;
    do {
        // O_APPEND puts each write at the file's present end; an open interrupted by a signal is
        // tried again.
        handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    // One write may take only part of the text, so done marks where the next goes on.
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
    // Not repeated after EINTR, because Linux has already released the descriptor by then.
    if (::close(handle) != 0 && errno != EINTR)
        ok = false;
    return ok;
}

} // namespace harkpost
