#pragma once

#include <optional>
#include <string>
#include <utility>

namespace build {

// A numbered failure with its description, as the command message boxes
// show it: "#" number ": " description. File failures carry errno and the
// system's text; checks of the map entry carry EINVAL and their own text.
struct BuildError {
    int number = 0;
    std::string description;
};

// A value or the failure that prevented it.
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(BuildError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }

    // Meaningful only when !ok().
    const BuildError& error() const { return m_error; }

private:
    std::optional<T> m_value;
    BuildError m_error;
};

} // namespace build
