#pragma once

// What the Windows suites need beside ScratchFolder.h: the process's
// environment as the system keeps it (which the programs started read), and
// bounded waits. Windows only.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

inline std::wstring WideText(const std::string& text)
{
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

inline std::string NarrowText(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

// A variable of the process's environment; nullopt when unset.
inline std::optional<std::string> Variable(const std::string& name)
{
    const std::wstring wide = WideText(name);
    const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring value(length, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), length);
    value.resize(got);
    return NarrowText(value);
}

// Sets (or, with nullopt, unsets) a variable of the process's environment
// for the scope.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, std::optional<std::string> value)
        : m_name(name)
        , m_old(Variable(name))
    {
        Set(value);
    }
    ~ScopedVariable() { Set(m_old); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        ::SetEnvironmentVariableW(WideText(m_name).c_str(), value ? WideText(*value).c_str() : nullptr);
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

// True when the program runs under Wine rather than on Windows (Wine's
// ntdll tells its version).
inline bool UnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Polls the condition every 20 ms until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace testsupport
