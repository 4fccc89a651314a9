// What is at a path on Windows: the file's attributes, errors given as the
// errno values callers compare with; removing and making plain files.
#include "FileStatus.h"
#include "WindowsErrors.h"

#include <cerrno>
#include <windows.h>

namespace platform {
namespace {

FileStatus FromAttributes(DWORD attributes, bool linkIsOther)
{
    FileStatus result;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && linkIsOther)
        result.kind = FileKind::Other;
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        result.kind = FileKind::Directory;
    else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        result.kind = FileKind::Other;
    else
        result.kind = FileKind::Regular;
    result.writeMarksClear = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return result;
}

FileStatus Failed(DWORD error)
{
    FileStatus result;
    result.errorNumber = ErrnoOfWindowsError(error);
    return result;
}

} // namespace

FileStatus StatusOf(const std::filesystem::path& file)
{
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Failed(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return FromAttributes(attributes, false);
    // A link: the attributes of what it leads to, through a handle opened on
    // the target (opening follows the link).
    HANDLE handle = ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Failed(::GetLastError());
    BY_HANDLE_FILE_INFORMATION information {};
    const bool ok = ::GetFileInformationByHandle(handle, &information) != 0;
    const DWORD error = ok ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    if (!ok)
        return Failed(error);
    return FromAttributes(information.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), false);
}

FileStatus LinkStatusOf(const std::filesystem::path& file)
{
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Failed(::GetLastError());
    return FromAttributes(attributes, true);
}

int WriteAccessError(const std::filesystem::path& file)
{
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ErrnoOfWindowsError(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return EACCES;
    // The access list decides the rest: opening for writing asks it, and
    // changes nothing.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Another program holding the file open without sharing writes
        // doesn't make it unwritable for a rename over it.
        return error == ERROR_SHARING_VIOLATION ? 0 : ErrnoOfWindowsError(error);
    }
    ::CloseHandle(handle);
    return 0;
}

int NewFileAccessError(const std::filesystem::path& folder)
{
    // A folder's read-only attribute doesn't keep files out of it; its
    // access list does, which opening it for writing asks.
    return WriteAccessError(folder);
}

int RemoveFile(const std::filesystem::path& file)
{
    return ::DeleteFileW(file.c_str()) ? 0 : ErrnoOfWindowsError(::GetLastError());
}

void CreateEmptyFileIfAbsent(const std::filesystem::path& file)
{
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
}

} // namespace platform
