/*
 * Passes one line of text from a later copy of a program to the one already running, over a local
 * socket both find by the same name. HandOver is the client side: it writes the message and waits
 * for the answer. Listen is the server side: it claims the path, then answers requests and emits
 * messageReceived for them.
 */
#include "SingleInstance.h"

#include "SingleInstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace ui {

namespace {

// A request is the message followed by a line feed; the answer is "ok\n".
constexpr char kEnd = '\n';

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::HandOver(const QString& name, const QByteArray& message, int timeoutMs)
{
    const QString path = SocketPath(name);
    // A line feed ends a request, so a message holding one would be cut there and is refused
    // before connecting.
    if (!channel::MayBeListening(path) || !channel::OursOrMissing(path) || message.contains(kEnd) ||
        message.size() > kMaxMessage)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    // ServedByUs comes before the write, so a server it rejects gets no part of the message.
    if (!socket.waitForConnected(timeoutMs) || !channel::ServedByUs(socket))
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
    if (!channel::OursOrMissing(path))
        return false;
    // A socket left behind by a copy that ended without removing it.
    if (channel::MayBeListening(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        // A connection means a live copy holds the path, which must then stay in place.
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(path);
    }
    m_server = new QLocalServer(this);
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
                // Data can arrive in pieces: without a line feed yet, the handler waits for the
                // next readyRead, but drops a client that has sent over 65536 bytes.
                if (!client->canReadLine()) {
                    if (client->bytesAvailable() > kMaxMessage)
                        client->abort();
                    return;
                }
                // Leaves room for the longest message, 65536 bytes, plus its line feed, which chop
                // removes.
                QByteArray message = client->readLine(kMaxMessage + 1);
                message.chop(1);
                // Answered before the signal, since its slots may take long while the other copy
                // waits.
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
