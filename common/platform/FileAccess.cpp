/*
 * Reads whole files, appends to files and takes locks through POSIX descriptors. ReadWholeFile
 * opens first and checks kind and size on the descriptor, so the checks hold for the very file it
 * then reads; it shares ReadRest with AppendingFile::ReadAll. AppendingFile and FileLock own their
 * descriptor for life: a failed open leaves it at -1 with the errno in m_error, and the other
 * methods test for that.
 */
#include "FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Adds to what `bytes` already holds, and `most` limits the total length, not the amount added:
// with 10 bytes present and a `most` of 100, up to 90 are read. Reaching the end of the file
// earlier still counts as success.
bool ReadRest(int fd, std::string& bytes, std::size_t most)
{
    char buffer[65536];
    while (bytes.size() < most) {
        const std::size_t want = std::min(sizeof buffer, most - bytes.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

WholeFile ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    WholeFile result;
    auto failed = [&result](int number) {
        result.errorNumber = number;
        result.errorText = std::strerror(number);
        return result;
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    result.opened = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.notAFile = true;
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        result.tooLarge = true;
        return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    // The limit is the size seen by fstat, so a file growing meanwhile is cut there and maxBytes
    // still holds.
    const bool read = ReadRest(fd, result.bytes, static_cast<std::size_t>(st.st_size));
    const int error = errno;
    ::close(fd);
    if (!read)
        return failed(error ? error : EIO);
    result.ok = true;
    return result;
}

struct AppendingFile::State {
    int fd = -1;
};

AppendingFile::AppendingFile(const std::filesystem::path& file, FileAccess access, AppendMode mode)
    : m_state(std::make_unique<State>())
{
    // The permission mode counts only when this call creates the file; an existing one keeps its
    // own.
    m_state->fd = ::open(file.c_str(), (mode == AppendMode::ReadAndWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_CLOEXEC,
                         access == FileAccess::UserAlone ? 0600 : 0666);
    m_error = m_state->fd < 0 ? errno : 0;
}

AppendingFile::~AppendingFile()
{
    if (m_state->fd >= 0)
        ::close(m_state->fd);
}

bool AppendingFile::Open() const
{
    return m_state->fd >= 0;
}

std::optional<std::uint64_t> AppendingFile::Size() const
{
    struct stat st {};
    if (m_state->fd < 0 || ::fstat(m_state->fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<char> AppendingFile::ByteAt(std::uint64_t offset) const
{
    char byte = 0;
    // pread leaves the descriptor's offset alone, and returns 0 past the end, so one test covers
    // that and failure.
    if (m_state->fd < 0 || ::pread(m_state->fd, &byte, 1, static_cast<off_t>(offset)) != 1)
        return std::nullopt;
    return byte;
}

bool AppendingFile::ReadAll(std::string& bytes) const
{
    // Moving the offset doesn't disturb Append, since O_APPEND sends each write to the end anyway.
    if (m_state->fd < 0 || ::lseek(m_state->fd, 0, SEEK_SET) != 0)
        return false;
    return ReadRest(m_state->fd, bytes, std::string::npos);
}

bool AppendingFile::Append(const std::string& bytes)
{
    if (m_state->fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part: if 4 of 10 bytes go, `done` becomes 4 and the next round
        // sends the other 6. After a failure the part already written stays in the file.
        const ssize_t n = ::write(m_state->fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AppendingFile::Flush()
{
    return m_state->fd >= 0 && ::fsync(m_state->fd) == 0;
}

struct FileLock::State {
    int fd = -1;
};

FileLock::FileLock(const std::filesystem::path& lockFile) : m_state(std::make_unique<State>())
{
    m_state->fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_state->fd < 0) {
        m_error = errno;
        return;
    }
    // A file system without locks (flock fails otherwise) leaves the
    // holder to go on unlocked rather than not at all.
    while (::flock(m_state->fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FileLock::~FileLock()
{
    if (m_state->fd >= 0)
        ::close(m_state->fd); // lets the lock go
}

bool FileLock::Held() const
{
    return m_state->fd >= 0;
}

} // namespace platform
