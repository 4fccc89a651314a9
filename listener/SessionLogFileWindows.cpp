// Appending to the session log on Windows: the system's own append access,
// so that every write lands at the file's end even while an editor or a
// second reader has the file open; the path is in the system's code page,
// as the window gives it.
#include "SessionLog.h"

#include <filesystem>
#include <windows.h>

namespace harkpost {

bool AppendToLog(const std::string& path, std::string_view text)
{
    if (path.empty())
        return false;
    const std::filesystem::path file(path);
    const HANDLE handle = ::CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t left = text.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) {
            ok = false;
            break;
        }
        done += written;
    }
    if (!::CloseHandle(handle))
        ok = false;
    return ok;
}

} // namespace harkpost
