/*
 * Passes a one-line request from a newly started program to a copy already running, over a local
 * socket. HandOver is the sender: it connects, writes the message with a line feed and waits for
 * the answer. Listen is the receiver: it claims the socket path, then answers complete requests
 * and emits their messages. Both take the path from SocketPath, so they meet only when name and
 * environment agree.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace ui {

namespace {

// A request is the message followed by a line feed; the answer is "ok\n".
constexpr char kEnd = '\n';

// True when nothing is at `path`, or what is there belongs to this user.
bool OursOrMissing(const QString& path)
{
    // lstat looks at a symbolic link itself, so a link counts by its own owner and not by its
    // target's.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return true;
    return info.st_uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketPath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && OursOrMissing(runtime))
        return runtime + QLatin1Char('/') + name + QStringLiteral(".sock");
    return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid()) +
           QStringLiteral(".sock");
}

bool SingleInstance::HandOver(const QString& name, const QByteArray& message, int timeoutMs)
{
    const QString path = SocketPath(name);
    // A line feed inside the message would end the request early, so such a message is refused
    // before connecting.
    if (!QFileInfo::exists(path) || !OursOrMissing(path) || message.contains(kEnd) || message.size() > kMaxMessage)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message + kEnd);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == "ok\n";
}

bool SingleInstance::Listen()
{
    const QString path = SocketPath(m_name);
    if (!OursOrMissing(path))
        return false;
    // A socket left behind by a copy that ended without removing it.
    if (QFileInfo::exists(path)) {
        // A connection means a living copy, whose socket must stay; otherwise the old file is
        // removed, since listening on an existing path fails.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(path);
    }
    m_server = new QLocalServer(this);
    // Has to be set before listen, which creates the socket with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine()) {
                    if (client->bytesAvailable() > kMaxMessage)
                        client->abort();
                    return;
                }
                // The limit has one byte more for the line feed, which chop then removes: a
                // message of 65536 bytes arrives as 65537.
                QByteArray message = client->readLine(kMaxMessage + 1);
                message.chop(1);
                // Answered before the signal, so the sender need not wait for whatever the
                // receivers do.
                client->write("ok\n");
                client->flush();
                client->disconnectFromServer();
                emit messageReceived(message);
            });
        }
    });
    return true;
}

} // namespace ui
