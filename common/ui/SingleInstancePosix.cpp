// The single-instance channel on POSIX systems: a local socket in the
// user's runtime folder ($XDG_RUNTIME_DIR), or in the temporary folder under
// a name holding the user's id; only a socket file owned by this user is
// trusted.
#include "SingleInstance.h"
#include "SingleInstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace ui {

namespace channel {

bool OursOrMissing(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true;
    return info.st_uid == ::getuid();
}

bool MayBeListening(const QString& path)
{
    return QFileInfo::exists(path);
}

// The socket file's owner was checked before connecting.
bool ServedByUs(QLocalSocket&)
{
    return true;
}

} // namespace channel

QString SingleInstance::SocketPath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && channel::OursOrMissing(runtime))
        return runtime + QLatin1Char('/') + name + QStringLiteral(".sock");
    return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid()) +
           QStringLiteral(".sock");
}

} // namespace ui
