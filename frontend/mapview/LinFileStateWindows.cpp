#include "LeakTrailFile.h"

#include <filesystem>
#include <windows.h>

namespace mapview {

namespace {

// 100-nanosecond ticks since 1601-01-01 to nanoseconds since 1970-01-01.
std::int64_t UnixNanoseconds(const FILETIME& time)
{
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - kTicksFrom1601To1970) * 100;
}

} // namespace

LinFileState LinFileStateOf(const std::string& path)
{
    LinFileState state;
    std::filesystem::path file;
    try {
        file = std::filesystem::path(path);
    } catch (const std::exception&) {
        return state; // not a name in the system's code page
    }
    // Opened for its attributes alone, so a file the compiler is writing
    // is never held up; a folder doesn't open this way.
    HANDLE handle = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return state;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    if (!known || !disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return state;
    state.exists = true;
    state.modified = UnixNanoseconds(info.ftLastWriteTime);
    state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The file's index on its volume and the volume: what inode and device
    // are on POSIX, so a file renamed over it counts as another.
    state.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.device = info.dwVolumeSerialNumber;
    return state;
}

} // namespace mapview
