#pragma once

// The programs' text (std::string) is in the system's code page (the ANSI
// code page on Windows, as the registry's A calls and Qt's local 8-bit
// conversion take it); the system's names are UTF-16. Windows only.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::wstring WideOfSystemText(std::string_view text);
// Nothing when the name holds a character the code page has no byte for.
std::optional<std::string> SystemTextOfWide(std::wstring_view wide);

} // namespace platform
