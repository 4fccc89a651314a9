/*
 * Reads whole files and replaces them through POSIX calls, reporting failures as errno values with
 * the system's text instead of throwing them. Both writers make a temporary file beside the target
 * and hand its open descriptor to FillAndRename, which from then on closes it and either renames
 * the file or removes it. They differ in how the temporary file is named and opened. The temporary
 * file has to be in the target's folder because rename doesn't work across file systems.
 */
#include "TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

TextLines ReadTextLines(const std::filesystem::path& file)
{
    TextLines result;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.errorNumber = errno;
        result.errorText = std::strerror(errno);
        return result;
    }
    std::string bytes;
    char buffer[65536];
    // A read may return less than the buffer holds, so only 0 counts as the end of the file. A
    // read interrupted by a signal is tried again. Any other error drops what was read so far, and
    // `lines` stays empty.
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.errorNumber = errno;
            result.errorText = std::strerror(errno);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    result.ok = true;
    result.lines = SplitLines(bytes);
    return result;
}

namespace {

WriteResult WriteFailure(int err)
{
    WriteResult result;
    result.errorNumber = err;
    result.errorText = std::strerror(err);
    return result;
}

// Writes the bytes into the open new file `tmp`, flushes and closes it and
// renames it over `file`; on failure the new file goes.
WriteResult FillAndRename(int fd, const std::string& tmp, const std::filesystem::path& file, const std::string& bytes)
{
    // Takes the error number as an argument because unlink, and close before it, may overwrite
    // errno.
    auto fail = [&tmp](int err) {
        ::unlink(tmp.c_str());
        return WriteFailure(err);
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may take only part of the bytes: of 100 with 60 taken, the next round starts at offset
    // 60 with 40 left. Empty content skips the loop and yields an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Flushed before the rename, so a crash never leaves an empty file in
    // place of the old one.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    // Some file systems report a failed write only at close, so this is checked before the old
    // file is replaced.
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(tmp.c_str(), file.c_str()) != 0)
        return fail(errno);
    WriteResult result;
    result.ok = true;
    return result;
}

} // namespace

WriteResult WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes)
{
    // The process id keeps two processes apart, but calls within one process for the same file get
    // the same name and mustn't overlap. A leftover under that name is truncated and reused. The
    // result has mode 0644 less the umask, whatever mode the replaced file had.
    std::string tmp = file.string() + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return WriteFailure(errno);
    return FillAndRename(fd, tmp, file, bytes);
}

WriteResult WritePrivateFileAtomically(const std::filesystem::path& file, const std::string& bytes)
{
    // A name nobody can have prepared: a file, or a link leading elsewhere,
    // already there under it is never opened.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[8] = {};
        // A short count is a failure too, and it need not set errno; EIO stands in when errno is
        // 0.
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return WriteFailure(errno ? errno : EIO);
        std::string tmp = file.string() + ".new.";
        // Two hex digits for each byte, high half first: 0xA7 adds "a7". Eight bytes make a
        // 16-digit suffix.
        for (unsigned char byte : random) {
            tmp += "0123456789abcdef"[byte >> 4];
            tmp += "0123456789abcdef"[byte & 15];
        }
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // O_EXCL makes open fail when the name is taken, and only that leads to another draw;
            // other errors would come back with a new name as well.
            if (errno == EEXIST)
                continue;
            return WriteFailure(errno);
        }
        // Exactly the user's, whatever the umask leaves.
        if (::fchmod(fd, 0600) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return WriteFailure(err);
        }
        return FillAndRename(fd, tmp, file, bytes);
    }
    return WriteFailure(EEXIST);
}

std::string ExecutableFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string folder = ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
    // The separator is added only when missing: a program in the root folder has the parent "/",
    // which stays as it is.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace platform
