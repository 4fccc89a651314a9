#pragma once

// Sets (or, with nothing, removes) an environment variable for the length
// of a scope; plain C++, for the suites that run on every system. On
// Windows the C runtime's copy and the process's own are both changed, so
// getenv and GetEnvironmentVariable agree.

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~ScopedVariable() { Set(m_old); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) const
    {
#ifdef _WIN32
        // An empty value removes the variable.
        ::_putenv_s(m_name.c_str(), value ? value->c_str() : "");
#else
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
#endif
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace testsupport
