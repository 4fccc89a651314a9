// Reading, appending and locking files on Windows: the system's own file
// calls, every sharing allowed (so a program renaming a new file over one
// we hold open isn't refused), a lock through LockFileEx.
#include "FileAccess.h"
#include "WindowsErrors.h"

#include <cerrno>
#include <windows.h>

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads from `offset` on until the end or `most` bytes; the error of a
// failed read, else 0.
DWORD ReadFrom(HANDLE handle, std::uint64_t offset, std::string& bytes, std::size_t most)
{
    char buffer[65536];
    while (bytes.size() < most) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, most - bytes.size()));
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, want, &got, &at)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_HANDLE_EOF ? 0 : error;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        offset += got;
    }
    return 0;
}

} // namespace

WholeFile ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    WholeFile result;
    auto failed = [&result](DWORD error) {
        result.errorNumber = ErrnoOfWindowsError(error);
        result.errorText = WindowsErrorText(error);
        return result;
    };
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(::GetLastError());
    result.opened = true;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        return failed(error);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        result.notAFile = true;
        return result;
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) {
        ::CloseHandle(handle);
        result.tooLarge = true;
        return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(size));
    const DWORD error = ReadFrom(handle, 0, result.bytes, static_cast<std::size_t>(size));
    ::CloseHandle(handle);
    if (error != 0)
        return failed(error);
    result.ok = true;
    return result;
}

struct AppendingFile::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

AppendingFile::AppendingFile(const std::filesystem::path& file, FileAccess, AppendMode mode)
    : m_state(std::make_unique<State>())
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the
    // end, as O_APPEND does. The folder's inherited list decides who else
    // may read (the user's own profile folders are the user's alone).
    const DWORD access = (mode == AppendMode::ReadAndWrite ? GENERIC_READ : 0) | FILE_APPEND_DATA | SYNCHRONIZE;
    m_state->handle = ::CreateFileW(file.c_str(), access, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_error = m_state->handle == INVALID_HANDLE_VALUE ? ErrnoOfWindowsError(::GetLastError()) : 0;
}

AppendingFile::~AppendingFile()
{
    if (m_state->handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_state->handle);
}

bool AppendingFile::Open() const
{
    return m_state->handle != INVALID_HANDLE_VALUE;
}

std::optional<std::uint64_t> AppendingFile::Size() const
{
    LARGE_INTEGER size {};
    if (m_state->handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(m_state->handle, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<char> AppendingFile::ByteAt(std::uint64_t offset) const
{
    std::string byte;
    if (m_state->handle == INVALID_HANDLE_VALUE || ReadFrom(m_state->handle, offset, byte, 1) != 0 || byte.size() != 1)
        return std::nullopt;
    return byte[0];
}

bool AppendingFile::ReadAll(std::string& bytes) const
{
    return m_state->handle != INVALID_HANDLE_VALUE && ReadFrom(m_state->handle, 0, bytes, std::string::npos) == 0;
}

bool AppendingFile::Append(const std::string& bytes)
{
    if (m_state->handle == INVALID_HANDLE_VALUE)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(m_state->handle, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool AppendingFile::Flush()
{
    return m_state->handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(m_state->handle) != 0;
}

struct FileLock::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

FileLock::FileLock(const std::filesystem::path& lockFile) : m_state(std::make_unique<State>())
{
    m_state->handle = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_state->handle == INVALID_HANDLE_VALUE) {
        m_error = ErrnoOfWindowsError(::GetLastError());
        return;
    }
    // The whole range a file can have, waiting until it is free. A file
    // system without locks leaves the holder to go on unlocked, as on POSIX.
    OVERLAPPED whole {};
    ::LockFileEx(m_state->handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

FileLock::~FileLock()
{
    if (m_state->handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED whole {};
    ::UnlockFileEx(m_state->handle, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(m_state->handle);
}

bool FileLock::Held() const
{
    return m_state->handle != INVALID_HANDLE_VALUE;
}

} // namespace platform
