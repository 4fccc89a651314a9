/*
 * Builds the exception's what() text, such as "CSocket.Listen: #5: text", and keeps the separate
 * fields beside it.
 */
#include "SocketError.h"

#include <utility>

namespace net {

namespace {

std::string Message(const SocketError& error)
{
    return error.Source + ": #" + std::to_string(error.Number) + ": " + error.Description;
}

} // namespace

SocketException::SocketException(long number, std::string description, std::string source)
    : SocketException(SocketError{number, std::move(description), std::move(source)})
{
}

// The base class is initialised first, so Message reads the error before it is moved into the
// member.
SocketException::SocketException(SocketError error)
    : std::runtime_error(Message(error)), m_error(std::move(error))
{
}

SocketException SocketException::WithSource(std::string source) const
{
    return SocketException(m_error.Number, m_error.Description, std::move(source));
}

} // namespace net
