// The followed file on Windows: a handle that lets others write, rename and
// delete the file while it is open (so a compiler or Harkpost can go on
// writing its log, and replace it), the volume's serial number and the
// file's index for what it is, and reads at an offset.
#include "ViewedFile.h"

#include <filesystem>
#include <windows.h>

namespace viewer {

namespace {

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

ViewedFile::ViewedFile(const std::string& localPath)
    : m_handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))
{
    if (localPath.empty())
        return;
    const std::filesystem::path file(localPath);
    m_handle = reinterpret_cast<std::intptr_t>(
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

ViewedFile::~ViewedFile()
{
    if (Handle(m_handle) != INVALID_HANDLE_VALUE)
        ::CloseHandle(Handle(m_handle));
}

bool ViewedFile::LookAt(Look& look) const
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (Handle(m_handle) == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(Handle(m_handle), &information))
        return false;
    look.device = information.dwVolumeSerialNumber;
    look.file = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    look.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                                          information.nFileSizeLow);
    return true;
}

std::string ViewedFile::ReadAt(std::int64_t offset, std::size_t size) const
{
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (Handle(m_handle) != INVALID_HANDLE_VALUE && got < size) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + got;
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(at & 0xffffffffu);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = size - got;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD read = 0;
        // The end of the file is a failed read (ERROR_HANDLE_EOF) or none.
        if (!::ReadFile(Handle(m_handle), bytes.data() + got, chunk, &read, &place) || read == 0)
            break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

} // namespace viewer
