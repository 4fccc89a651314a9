/*
 * Inode, size and write time are joined with separators, as in 12:340:1700000000.5, so
 * neighbouring numbers can't run together.
 */
#include "FileStamp.h"

#include <sys/stat.h>

namespace platform {

std::string FileStamp(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

} // namespace platform
