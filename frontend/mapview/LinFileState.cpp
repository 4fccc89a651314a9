/*
 * Fills a LinFileState from stat; a failed call or anything but a regular file gives the default
 * state.
 */
#include "LeakTrailFile.h"

#include <sys/stat.h>

namespace mapview {

LinFileState LinFileStateOf(const std::string& path)
{
    LinFileState state;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return state;
    state.exists = true;
    // Cast first, so the product is 64 bits wide even where time_t is narrower.
    state.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.inode = static_cast<std::uint64_t>(info.st_ino);
    state.device = static_cast<std::uint64_t>(info.st_dev);
    return state;
}

} // namespace mapview
