/*
 * Answers questions about a path with single POSIX calls, giving errno values instead of
 * exceptions. StatusOf and LinkStatusOf differ only in following a link or not, and share
 * FromStat. It reads errno itself, so nothing that could change errno may come between the call
 * and it.
 */
#include "FileStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

FileStatus FromStat(int status, const struct stat& st)
{
    FileStatus result;
    if (status != 0) {
        result.errorNumber = errno;
        return result;
    }
    result.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
    // One write bit of any class is enough for false: mode 0444 gives true, 0464 false.
    result.writeMarksClear = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return result;
}

} // namespace

FileStatus StatusOf(const std::filesystem::path& file)
{
    struct stat st {};
    const int status = ::stat(file.c_str(), &st);
    return FromStat(status, st);
}

FileStatus LinkStatusOf(const std::filesystem::path& file)
{
    struct stat st {};
    const int status = ::lstat(file.c_str(), &st);
    return FromStat(status, st);
}

int WriteAccessError(const std::filesystem::path& file)
{
    // access judges by the real user and group ids, not the effective ones.
    return ::access(file.c_str(), W_OK) == 0 ? 0 : errno;
}

int NewFileAccessError(const std::filesystem::path& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int RemoveFile(const std::filesystem::path& file)
{
    return ::unlink(file.c_str()) == 0 ? 0 : errno;
}

void CreateEmptyFileIfAbsent(const std::filesystem::path& file)
{
    const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0)
        ::close(handle);
}

} // namespace platform
