#include "WindowsText.h"

#include <windows.h>

namespace platform {

std::wstring WideOfSystemText(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::string> SystemTextOfWide(std::wstring_view wide)
{
    if (wide.empty())
        return std::string();
    const int size = static_cast<int>(wide.size());
    // A UTF-8 code page has a byte sequence for every character but a lone
    // surrogate; it takes no "default character" to tell a loss.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL lost = FALSE;
    BOOL* lostOut = utf8 ? nullptr : &lost;
    const int length = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, lostOut);
    if (length <= 0 || lost)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), length, nullptr, lostOut) != length ||
        lost)
        return std::nullopt;
    return text;
}

} // namespace platform
