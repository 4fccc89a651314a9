#include "StageHistory.h"

#include "Registry.h"
#include "TextFile.h"
#include "TextUtil.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace progress {
namespace {

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

std::filesystem::path StageHistoryPath()
{
    return registry::SettingsStore::PathForProduct("Orvane").parent_path() / "Orvane.history";
}

std::string HistoryLine(const StageTiming& timing)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", timing.seconds);
    return text::FieldEscaped(timing.map) + "\t" + text::FieldEscaped(timing.stage) + "\t" + text::FieldEscaped(timing.outcome) + "\t" + seconds;
}

bool ParseHistoryLine(std::string_view line, StageTiming& timing)
{
    std::string_view fields[4];
    for (int i = 0; i < 4; ++i) {
        std::size_t tab = line.find('\t');
        if ((i < 3) == (tab == std::string_view::npos))
            return false;
        fields[i] = line.substr(0, tab);
        line = i < 3 ? line.substr(tab + 1) : std::string_view();
    }
    if (!text::FieldUnescaped(fields[0], timing.map) || !text::FieldUnescaped(fields[1], timing.stage) ||
        !text::FieldUnescaped(fields[2], timing.outcome) || timing.map.empty() || timing.stage.empty())
        return false;
    // Seconds are written with one decimal: a figure cut short by a crash
    // (which the next append ends with a line feed) lacks it.
    const std::string_view seconds = fields[3];
    if (seconds.size() < 3 || seconds[seconds.size() - 2] != '.')
        return false;
    auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), timing.seconds);
    return error == std::errc() && end == seconds.data() + seconds.size() && std::isfinite(timing.seconds) &&
           timing.seconds >= 0;
}

bool AppendStageHistory(const std::filesystem::path& file, const std::vector<StageTiming>& timings)
{
    if (timings.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Two Orvanes ending builds at once take turns. The lock lies on a file
    // of its own: the history itself is replaced when it is cut down, and a
    // lock on the replaced file would let the next writer append to it.
    const std::filesystem::path lockFile = file.string() + ".lock";
    const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return false;
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::close(lockFd);
        return false;
    }
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // A line cut short by a crash stays alone (and is skipped when read).
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            text += '\n';
    }
    for (const StageTiming& timing : timings)
        text += HistoryLine(timing) + "\n";
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;

    if (ok && ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > kMaxHistoryBytes) {
        std::string bytes;
        if (::lseek(fd, 0, SEEK_SET) == 0 && ReadAll(fd, bytes)) {
            std::size_t cut = bytes.find('\n', bytes.size() - kMaxHistoryBytes / 2);
            if (cut != std::string::npos)
                platform::WriteFileAtomically(file, bytes.substr(cut + 1));
        }
    }
    ::close(fd);
    ::close(lockFd);
    return ok;
}

std::map<std::string, double> LastStageTimes(const std::filesystem::path& file, std::string_view map)
{
    std::map<std::string, double> times;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return times;
    std::string bytes;
    const bool read = ReadAll(fd, bytes);
    ::close(fd);
    if (!read)
        return times;
    // Only whole lines: one without its line feed was cut short.
    std::string_view rest(bytes);
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        StageTiming timing;
        if (!ParseHistoryLine(line, timing) || timing.map != map)
            continue;
        if (timing.outcome == "done" || timing.outcome == "warnings" || timing.outcome == "leaked")
            times[timing.stage] = timing.seconds;
    }
    return times;
}

} // namespace progress
