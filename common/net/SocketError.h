#pragma once

#include <stdexcept>
#include <string>

namespace net {

// One failure of the socket layer: the error number (a Winsock number for
// platform failures), its description and where it happened, written as
// "<class or module>.<operation>", e.g. "CSocket.Listen".
struct SocketError {
    long Number = 0;
    std::string Description;
    std::string Source;
};

// The socket layer raises its errors as this exception.
class SocketException : public std::runtime_error {
public:
    SocketException(long number, std::string description, std::string source);
    explicit SocketException(SocketError error);

    const SocketError& Error() const { return m_error; }
    long Number() const { return m_error.Number; }
    const std::string& Description() const { return m_error.Description; }
    const std::string& Source() const { return m_error.Source; }

    // The same number and description raised again from another operation.
    SocketException WithSource(std::string source) const;

private:
    SocketError m_error;
};

} // namespace net
