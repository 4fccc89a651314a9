// The data folder on Windows: Kestrova in the user's roaming application
// data folder. The APPDATA variable names it as the user's session gives
// it (and lets a test move it); the shell's known folder serves when the
// variable is missing.
#include "DataFolder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::filesystem::path DataFolder()
{
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (length > 1) {
        std::wstring value(length, L'\0');
        const DWORD got = ::GetEnvironmentVariableW(L"APPDATA", value.data(), length);
        if (got > 0 && got < length) {
            value.resize(got);
            return std::filesystem::path(value) / L"Kestrova";
        }
    }
    PWSTR known = nullptr;
    std::filesystem::path folder;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK && known)
        folder = std::filesystem::path(known) / L"Kestrova";
    ::CoTaskMemFree(known);
    // Without either, the folder the program was started in, as Linux does
    // without HOME.
    return folder.empty() ? std::filesystem::path(L".") / L"Kestrova" : folder;
}

} // namespace platform
