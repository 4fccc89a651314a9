// The single-instance channel on Windows: a named pipe (QLocalServer's form
// of a local socket) whose name carries the user's security identifier, so
// that each user's copies meet only each other. Pipe names are one space for
// the whole machine: a later start trusts the pipe only when the process
// serving it runs as the same user, and a pipe held by someone else leaves
// the program to run on its own.
#include "SingleInstance.h"
#include "SingleInstanceChannel.h"

#include <QLocalSocket>

#include <vector>
#include <windows.h>
#include <sddl.h>

namespace ui {

namespace {

// The user a process runs as, from its token (its TOKEN_USER record), or
// empty when it can't be read.
std::vector<unsigned char> TokenUserOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    ::CloseHandle(token);
    return user;
}

PSID SidOf(std::vector<unsigned char>& tokenUser)
{
    return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

// "S-1-5-21-...": this user's identifier as text; the user name when the
// token can't be read.
QString UserIdentity()
{
    std::vector<unsigned char> user = TokenUserOf(::GetCurrentProcess());
    if (!user.empty()) {
        LPWSTR text = nullptr;
        if (::ConvertSidToStringSidW(SidOf(user), &text)) {
            const QString sid = QString::fromWCharArray(text);
            ::LocalFree(text);
            return sid;
        }
    }
    wchar_t name[256 + 1] = {};
    DWORD length = 256 + 1;
    if (::GetUserNameW(name, &length))
        return QString::fromWCharArray(name);
    return QStringLiteral("unknown");
}

} // namespace

namespace channel {

// A pipe name is no file: who holds it is seen once connected.
bool OursOrMissing(const QString&)
{
    return true;
}

// Connecting tells at once when no pipe of that name is there.
bool MayBeListening(const QString&)
{
    return true;
}

bool ServedByUs(QLocalSocket& socket)
{
    const HANDLE pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG serverId = 0;
    if (pipe == nullptr || pipe == INVALID_HANDLE_VALUE || !::GetNamedPipeServerProcessId(pipe, &serverId))
        return false;
    const HANDLE server = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId);
    if (server == nullptr)
        return false;
    std::vector<unsigned char> theirs = TokenUserOf(server);
    ::CloseHandle(server);
    std::vector<unsigned char> ours = TokenUserOf(::GetCurrentProcess());
    return !theirs.empty() && !ours.empty() && ::EqualSid(SidOf(theirs), SidOf(ours));
}

} // namespace channel

QString SingleInstance::SocketPath(const QString& name)
{
    return name + QLatin1Char('-') + UserIdentity();
}

} // namespace ui
