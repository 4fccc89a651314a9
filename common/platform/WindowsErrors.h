#pragma once

// Windows error codes as the platform layer's callers take them: the errno
// value they compare with, and the system's own words. Windows only.

#include <string>
#include <windows.h>

namespace platform {

// The errno value that stands for a Windows error code (EIO for codes
// without one).
int ErrnoOfWindowsError(DWORD error);

// The system's text for the error, without the line end it comes with;
// "Windows error N" when the system has none.
std::string WindowsErrorText(DWORD error);

} // namespace platform
