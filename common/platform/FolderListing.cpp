/*
 * Walks a folder entry by entry and looks up the size, times and identity of single paths. The
 * constructor opens the directory stream, each Next moves it on, and the destructor closes it; a
 * folder that couldn't be opened lists nothing. The lookups need no listing: TimesOf and
 * LinkTimesOf pass their result straight to FromStat, which reads errno.
 */
#include "FolderListing.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

struct FolderListing::State {
    DIR* dir = nullptr;
};

FolderListing::FolderListing(const std::filesystem::path& folder) : m_state(std::make_unique<State>())
{
    m_state->dir = ::opendir(folder.c_str());
}

FolderListing::~FolderListing()
{
    if (m_state->dir)
        ::closedir(m_state->dir);
}

bool FolderListing::Open() const
{
    return m_state->dir != nullptr;
}

// `entry` is written only when true is returned.
bool FolderListing::Next(FolderEntry& entry)
{
    if (!m_state->dir)
        return false;
    while (const dirent* found = ::readdir(m_state->dir)) {
        const std::string_view name = found->d_name;
        if (name == "." || name == "..")
            continue;
        entry.name = std::filesystem::path(std::string(name));
        // The type comes from the directory record, without a stat for each entry. Regular files
        // fall under Other, and a file system that doesn't record types gives Unknown.
        switch (found->d_type) {
        case DT_DIR: entry.type = EntryType::Directory; break;
        case DT_LNK: entry.type = EntryType::Link; break;
        case DT_UNKNOWN: entry.type = EntryType::Unknown; break;
        default: entry.type = EntryType::Other; break;
        }
        return true;
    }
    return false;
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time)
{
    // Widened before multiplying, so the product is 64-bit; 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

EntryTimes FromStat(int status, const struct stat& st)
{
    EntryTimes times;
    if (status != 0) {
        times.errorNumber = errno;
        return times;
    }
    times.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
    times.size = static_cast<std::uint64_t>(st.st_size);
    times.modified = Nanoseconds(st.st_mtim);
    // The inode's change time, which also moves on a chmod.
    times.changed = Nanoseconds(st.st_ctim);
    times.device = static_cast<std::uint64_t>(st.st_dev);
    times.fileId = static_cast<std::uint64_t>(st.st_ino);
    return times;
}

} // namespace

EntryTimes TimesOf(const std::filesystem::path& file)
{
    struct stat st {};
    const int status = ::stat(file.c_str(), &st);
    return FromStat(status, st);
}

EntryTimes LinkTimesOf(const std::filesystem::path& file)
{
    struct stat st {};
    const int status = ::lstat(file.c_str(), &st);
    return FromStat(status, st);
}

std::filesystem::path PathOfSystemText(const std::string& text)
{
    return std::filesystem::path(text);
}

// Always filled here, since a POSIX path is already stored as a std::string.
std::optional<std::string> SystemTextOfPath(const std::filesystem::path& path)
{
    return path.native();
}

} // namespace platform
