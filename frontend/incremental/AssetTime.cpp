#include "AssetTime.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace incremental {
namespace {

// Deeper folders are not looked into: no game's assets go this deep.
constexpr int kMostDepth = 64;

std::int64_t Nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::int64_t ChangeTime(const struct stat& info)
{
    return std::max(Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim));
}

class AssetScan {
public:
    std::int64_t Newest() const { return m_newest; }

    // A folder and everything under it.
    void Folder(const std::filesystem::path& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !m_visited.emplace(info.st_dev, info.st_ino).second) {
            ::close(fd);
            return;
        }
        Take(info);
        Walk(fd, 0);
    }

    // The .pk3 files directly in a folder.
    void Packages(const std::filesystem::path& path)
    {
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.size() < 4 || !IsPk3(name.substr(name.size() - 4)))
                continue;
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
                Take(info);
        }
        ::closedir(dir);
    }

private:
    static bool IsPk3(std::string_view ending)
    {
        constexpr std::string_view kPk3 = ".pk3";
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = ending[i] >= 'A' && ending[i] <= 'Z' ? static_cast<char>(ending[i] - 'A' + 'a') : ending[i];
            if (c != kPk3[i])
                return false;
        }
        return true;
    }

    void Take(const struct stat& info) { m_newest = std::max(m_newest, ChangeTime(info)); }

    // Takes the folder open at `fd` (and closes it).
    void Walk(int fd, int depth)
    {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            struct stat info {};
            const bool link = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
            if (link && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                Take(info); // the link itself: pointed elsewhere is a change too
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0)
                continue;
            Take(info);
            if (!S_ISDIR(info.st_mode) || depth + 1 >= kMostDepth || !m_visited.emplace(info.st_dev, info.st_ino).second)
                continue;
            const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                Walk(sub, depth + 1);
        }
        ::closedir(dir);
    }

    std::int64_t m_newest = 0;
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

} // namespace

std::int64_t NewestAssetTime(const std::vector<std::filesystem::path>& gameFolders)
{
    AssetScan scan;
    for (const std::filesystem::path& folder : gameFolders) {
        for (const char* assets : {"scripts", "textures", "models"})
            scan.Folder(folder / assets);
        scan.Packages(folder);
    }
    return scan.Newest();
}

} // namespace incremental
