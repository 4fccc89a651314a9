#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Reading a whole file, appending to one, and a lock that two programs take
// in turn. Errors are the errno values callers compare with, with the
// system's text. Files are opened so that other programs may go on reading,
// writing, renaming and removing them. One file per system.
namespace platform {

struct WholeFile {
    bool ok = false;
    int errorNumber = 0;     // of the failure, 0 when ok or when it isn't a file
    std::string errorText;   // the system's text for it
    bool opened = false;     // false: the failure was in opening the file
    bool notAFile = false;   // a folder or a device, not read
    bool tooLarge = false;   // larger than the limit, not read
    std::string bytes;
};

// The bytes of a plain file of at most `maxBytes` bytes. A file that
// shrinks while it is read gives what was there.
WholeFile ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

enum class FileAccess { Everyone, UserAlone };
enum class AppendMode { WriteOnly, ReadAndWrite };

// A file opened for appending at its end (and, ReadAndWrite, for reading),
// created when it is missing (UserAlone: readable by the user alone, POSIX
// mode 0600; Everyone: 0666 less the umask). Every write goes to the end
// of the file, even when another program appended meanwhile.
class AppendingFile {
public:
    AppendingFile(const std::filesystem::path& file, FileAccess access, AppendMode mode);
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool Open() const;
    // errno of the failed open.
    int Error() const { return m_error; }

    std::optional<std::uint64_t> Size() const;
    // The byte at `offset`; nothing past the end or on failure.
    std::optional<char> ByteAt(std::uint64_t offset) const;
    // The whole content from its start.
    bool ReadAll(std::string& bytes) const;
    // All the bytes at the end of the file; false when not all went.
    bool Append(const std::string& bytes);
    // What was written, on the disk.
    bool Flush();

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_error = 0;
};

// An exclusive lock on `lockFile` (created when missing, mode 0600), held
// while the object lives: a second program, or a second lock in this one,
// waits until it is let go. Released with the process too.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file can't be opened. On a file system that has
    // no locks the holder goes on unlocked.
    bool Held() const;
    // errno of the failed open when it isn't held.
    int Error() const { return m_error; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_error = 0;
};

} // namespace platform
