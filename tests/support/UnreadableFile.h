#pragma once

// A file that is there but that nobody, root included, can open, for the
// length of a scope; plain C++, for the suites that run on every system.
// POSIX: a symbolic link that names itself (opening it fails with ELOOP; the
// link stays when the scope ends). Windows: a file this process holds open
// without sharing it (opening it fails with a sharing violation, which the
// platform layer gives as EACCES); the hold ends with the scope.

#include <cerrno>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

class UnreadableFile {
public:
    // Replaces whatever file is at `file`.
    explicit UnreadableFile(const std::filesystem::path& file)
    {
        std::error_code ec;
        std::filesystem::remove(file, ec);
#ifdef _WIN32
        { std::ofstream(file, std::ios::binary) << "held"; }
        m_handle = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        std::filesystem::create_symlink(file.filename(), file, ec);
#endif
    }
    ~UnreadableFile()
    {
#ifdef _WIN32
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
#endif
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // The errno a reader of the file gets.
    static int ErrorNumber()
    {
#ifdef _WIN32
        return EACCES;
#else
        return ELOOP;
#endif
    }

private:
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#endif
};

} // namespace testsupport
