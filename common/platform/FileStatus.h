#pragma once

#include <filesystem>

// What is at a path, looked at the way the system's own calls look: the
// kind of entry, whether its own marks forbid writing, and why a lookup
// failed, as the errno values callers compare with; and removing or making
// a plain file there. One file per system.
namespace platform {

enum class FileKind { Regular, Directory, Other };

struct FileStatus {
    int errorNumber = 0;          // 0 when something is there; ENOENT when nothing is
    FileKind kind = FileKind::Other;
    bool writeMarksClear = false; // no write permission bit set (Windows: the read-only attribute)

    bool Found() const { return errorNumber == 0; }
};

// The entry at `file`, following a symbolic link to what it names.
FileStatus StatusOf(const std::filesystem::path& file);

// The entry at `file` itself: a symbolic link is FileKind::Other.
FileStatus LinkStatusOf(const std::filesystem::path& file);

// 0 when this process may write `file`, else the errno that says why not
// (EACCES, EROFS, EPERM, ENOENT, ...).
int WriteAccessError(const std::filesystem::path& file);

// 0 when this process may make new files in `folder` (POSIX: write and
// search it), else the errno that says why not.
int NewFileAccessError(const std::filesystem::path& folder);

// Removes the file (or link) at `file`: 0, or the errno that says why not.
int RemoveFile(const std::filesystem::path& file);

// Makes an empty file at `file` when nothing is there (never through a
// link); whatever is there is left alone, and the outcome isn't told.
void CreateEmptyFileIfAbsent(const std::filesystem::path& file);

} // namespace platform
