// The followed file on POSIX systems: a descriptor, fstat's device and
// inode, pread.
#include "ViewedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

// A failed open leaves -1, which shows later as a false LookAt and an empty ReadAt.
ViewedFile::ViewedFile(const std::string& localPath)
    : m_handle(::open(localPath.c_str(), O_RDONLY | O_CLOEXEC))
{
}

ViewedFile::~ViewedFile()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

// Asks about the open descriptor, not the path, so the answer and ReadAt concern the same file
// even if it is renamed in between.
bool ViewedFile::LookAt(Look& look) const
{
    struct stat status {};
    if (m_handle < 0 || ::fstat(static_cast<int>(m_handle), &status) != 0)
        return false;
    look.device = static_cast<std::uint64_t>(status.st_dev);
    look.file = static_cast<std::uint64_t>(status.st_ino);
    look.size = static_cast<std::int64_t>(status.st_size);
    return true;
}

// pread may return less than asked, so it repeats: with 60 of 100 bytes got, it asks for 40 at
// offset + 60.
std::string ViewedFile::ReadAt(std::int64_t offset, std::size_t size) const
{
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (m_handle >= 0 && got < size) {
        const ssize_t n = ::pread(static_cast<int>(m_handle), bytes.data() + got, size - got,
                                  static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and errors both end here, keeping what was read.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace viewer
