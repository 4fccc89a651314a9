// The text file services on Windows: the system's own file calls, errors
// given as the errno values callers compare with, texts in the system's words.
#define _CRT_RAND_S
#include "TextFile.h"
#include "WindowsErrors.h"

#include <cerrno>
#include <cstdlib>
#include <windows.h>
#include <sddl.h>

namespace platform {

namespace {

// Callers pass the code in as a value, read before any cleanup, because a later system call may
// change what GetLastError returns.
WriteResult WriteFailure(DWORD error)
{
    WriteResult result;
    result.errorNumber = ErrnoOfWindowsError(error);
    result.errorText = WindowsErrorText(error);
    return result;
}

// Writes the bytes into the open new file `tmp`, flushes and closes it and
// moves it over `file`; on failure the new file goes.
WriteResult FillAndReplace(HANDLE handle, const std::filesystem::path& tmp, const std::filesystem::path& file,
                           const std::string& bytes)
{
    auto fail = [&tmp](DWORD error) {
        ::DeleteFileW(tmp.c_str());
        return WriteFailure(error);
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // WriteFile counts in 32 bits while size_t may be wider, so at most 1 GiB goes in one
        // call: 2.5 GiB takes chunks of 1, 1 and 0.5 GiB. The loop advances by what was really
        // written.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(handle, p, chunk, &written, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            return fail(error);
        }
        p += written;
        left -= written;
    }
    // On the disk before the move, so a crash never leaves an empty file in
    // place of the old one.
    if (!::FlushFileBuffers(handle)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        return fail(error);
    }
    // Once CloseHandle has been called the handle isn't touched again, so this failure goes
    // straight to the delete.
    if (!::CloseHandle(handle))
        return fail(::GetLastError());
    // Without the replace flag the move would fail whenever `file` exists. Write-through makes the
    // call return only when the move has reached the disk.
    if (!::MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(::GetLastError());
    WriteResult result;
    result.ok = true;
    return result;
}

// A security descriptor whose list grants the user running us, and nobody
// else, every right; it inherits nothing from the folder. Freed with
// LocalFree; null (with the error in GetLastError) when it can't be made.
PSECURITY_DESCRIPTOR UserAloneDescriptor()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    // The first call has no buffer and is expected to fail; it only reports the size needed. The
    // second fills a buffer of that size, since a user's SID varies in length.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    const bool known = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    // Kept across CloseHandle and set again below, because the caller learns the reason from
    // GetLastError.
    DWORD error = ::GetLastError();
    ::CloseHandle(token);
    if (!known) {
        ::SetLastError(error);
        return nullptr;
    }
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
        return nullptr;
    // In the descriptor language, D: starts the access list, P protects it from inherited entries,
    // and the one entry allows (A) full file access (FA) to the user's SID. An account that isn't
    // listed gets no access through this list.
    const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

} // namespace

TextLines ReadTextLines(const std::filesystem::path& file)
{
    TextLines result;
    // Fills the shared result and returns a copy of it, with `ok` still false and no lines.
    auto fail = [&result](DWORD error) {
        result.errorNumber = ErrnoOfWindowsError(error);
        result.errorText = WindowsErrorText(error);
        return result;
    };
    // CreateFileW refuses a folder with "access denied", which would turn into EACCES. Asking
    // first gives callers EISDIR, as reading a folder does on POSIX. If the attributes can't be
    // had, the open below reports the reason.
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.errorNumber = EISDIR;
        result.errorText = "Is a directory";
        return result;
    }
    // Sharing read, write and delete lets others write, rename or replace the file while it's
    // being read.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(::GetLastError());
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            return fail(error);
        }
        // A successful read of 0 bytes marks the end of the file.
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::CloseHandle(handle);
    result.ok = true;
    result.lines = SplitLines(bytes);
    return result;
}

// The process id separates processes, not calls within one, so writes to the same file mustn't
// overlap there. CREATE_ALWAYS empties a leftover of the same name. Passing no security attributes
// gives the new file the folder's default rights.
WriteResult WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::path tmp = file;
    tmp += ".tmp." + std::to_string(::GetCurrentProcessId());
    HANDLE handle = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return WriteFailure(::GetLastError());
    return FillAndReplace(handle, tmp, file, bytes);
}

// The descriptor is attached as the file is created, so there is no moment when the file exists
// with wider rights. It is only needed for that call and is freed on each way out, after the error
// code has been saved.
WriteResult WritePrivateFileAtomically(const std::filesystem::path& file, const std::string& bytes)
{
    PSECURITY_DESCRIPTOR descriptor = UserAloneDescriptor();
    if (!descriptor)
        return WriteFailure(::GetLastError());
    SECURITY_ATTRIBUTES security {};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = descriptor;
    security.bInheritHandle = FALSE;
    // A name nobody can have prepared: a file, or a link leading elsewhere,
    // already there under it is never opened.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string suffix = ".new.";
        // rand_s gives 32 bits a call, so two calls make 16 hex digits. It needs _CRT_RAND_S
        // defined before the first include.
        for (int word = 0; word < 2; ++word) {
            unsigned int random = 0;
            if (rand_s(&random) != 0) {
                ::LocalFree(descriptor);
                WriteResult failed;
                failed.errorNumber = EIO;
                failed.errorText = "No random numbers from the system";
                return failed;
            }
            // From the highest four bits down: 0x1A2B3C4D adds "1a2b3c4d", leading zeros included,
            // so the suffix keeps its length.
            for (int shift = 28; shift >= 0; shift -= 4)
                suffix += "0123456789abcdef"[(random >> shift) & 15];
        }
        std::filesystem::path tmp = file;
        tmp += suffix;
        // CREATE_NEW fails when the name is taken, which leads to another draw below. With the
        // reparse flag a link is opened as itself and not followed.
        HANDLE handle = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            ::LocalFree(descriptor);
            return WriteFailure(error);
        }
        ::LocalFree(descriptor);
        return FillAndReplace(handle, tmp, file, bytes);
    }
    ::LocalFree(descriptor);
    return WriteFailure(ERROR_FILE_EXISTS);
}

std::string ExecutableFolder()
{
    std::wstring buffer(MAX_PATH, L'\0');
    // A path that doesn't fit is cut and the returned length equals the buffer's size, so only a
    // smaller length proves it whole. Otherwise the buffer doubles, 260 to 520 and on.
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            std::error_code ec;
            std::string folder = std::filesystem::current_path(ec).string();
            if (folder.empty() || folder.back() != '\\')
                folder += '\\';
            return folder;
        }
        if (length < buffer.size()) {
            // Drops the unused null characters, which would otherwise become part of the path.
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // A program in a drive's root has a parent such as "C:\", which already ends in the separator
    // and gets no second one.
    std::string folder = std::filesystem::path(buffer).parent_path().string();
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

} // namespace platform
