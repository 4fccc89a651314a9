// The running program's folders on Windows: the executable's (whose files
// an unpacked or installed copy keeps beside it), and the user's
// application data folder (%APPDATA%) for a copy whose folder is read-only.
#include "ProgramFolder.h"

#include "TextFile.h"

#include <windows.h>

#include <filesystem>
#include <random>

namespace platform {
namespace {

// Whether this user may make files in the folder: tried with a file that
// goes as soon as it is closed.
bool FolderWritable(const std::string& folder)
{
    std::random_device random;
    const std::filesystem::path probe =
        std::filesystem::path(folder) / (".orvane-write-check-" + std::to_string(random()));
    const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

std::string ApplicationData()
{
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            break;
        if (length < value.size()) {
            value.resize(length);
            return std::filesystem::path(value).string();
        }
        value.resize(length);
    }
    // Without APPDATA, the profile's usual place for it.
    std::wstring profile(MAX_PATH, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", profile.data(), MAX_PATH);
    profile.resize(length < MAX_PATH ? length : 0);
    return std::filesystem::path(profile).string() + "\\AppData\\Roaming";
}

} // namespace

ProgramFolderInput RunningProgramFolderInput(const std::string& product, std::vector<std::string> ownFiles)
{
    ProgramFolderInput input;
    input.executableFolder = ExecutableFolder();
    input.executableFolderWritable = FolderWritable(input.executableFolder);
    input.product = product;
    input.ownFiles = std::move(ownFiles);
    // The zip and the installer put the shipped files beside the programs.
    input.installedFilesFolder = input.executableFolder;
    input.dataHome = ApplicationData();
    return input;
}

} // namespace platform
