#pragma once

#include "FileStatus.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Walking folders: a folder's entries one at a time (so a search can yield
// after each), an entry's times and identity, and the programs' text for
// the system's names. One file per system.
namespace platform {

// The system's folder separator; Windows takes '/' as well.
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// What a listing knows of an entry without looking it up: Unknown and Link
// entries need a TimesOf to tell what they lead to.
enum class EntryType { Directory, Link, Other, Unknown };

struct FolderEntry {
    std::filesystem::path name; // the name alone; never "." or ".."
    EntryType type = EntryType::Unknown;
};

// The entries of one folder, fetched from the system one at a time while
// the listing lives.
class FolderListing {
public:
    explicit FolderListing(const std::filesystem::path& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // False when the folder can't be listed (missing, not a folder, denied).
    bool Open() const;
    // The next entry; false at the end.
    bool Next(FolderEntry& entry);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// An entry's size, times and identity as the system keeps them.
struct EntryTimes {
    int errorNumber = 0; // 0 when something is there
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    // Nanoseconds since 1970-01-01 UTC. `modified`: the content's last
    // write. `changed`: the entry's own last change (POSIX: the status
    // change; Windows: the later of the change time and the creation, so
    // a file copied or unpacked with an old write time counts as new).
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    // The same pair names the same file or folder (POSIX: device and inode;
    // Windows: volume serial number and file index).
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;

    bool Found() const { return errorNumber == 0; }
};

// The entry at `file`, following links to what they name.
EntryTimes TimesOf(const std::filesystem::path& file);
// The entry at `file` itself: a link is FileKind::Other, with its own times.
EntryTimes LinkTimesOf(const std::filesystem::path& file);

// The path a text of the programs (the system's code page, as settings and
// command lines hold them) names.
std::filesystem::path PathOfSystemText(const std::string& text);
// The programs' text for a system name; nothing when the code page can't
// write it (Windows names are UTF-16; a POSIX name is its bytes).
std::optional<std::string> SystemTextOfPath(const std::filesystem::path& path);

} // namespace platform
