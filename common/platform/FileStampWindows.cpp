// The stamp of a file on Windows: its volume and index, its size and its
// last write time (in the system's 100 ns steps), read without opening the
// file for anything but its attributes, and letting others write, rename and
// delete it meanwhile.
#include "FileStamp.h"

#include <cstdint>
#include <windows.h>

namespace platform {

std::string FileStamp(const std::filesystem::path& file)
{
    const HANDLE handle =
        ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool looked = ::GetFileInformationByHandle(handle, &information);
    ::CloseHandle(handle);
    if (!looked)
        return {};
    auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return std::to_string(information.dwVolumeSerialNumber) + "-" +
           std::to_string(wide(information.nFileIndexHigh, information.nFileIndexLow)) + ":" +
           std::to_string(wide(information.nFileSizeHigh, information.nFileSizeLow)) + ":" +
           std::to_string(wide(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime));
}

} // namespace platform
