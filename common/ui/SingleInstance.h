#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace ui {

// One running copy of a program per user: a later start hands its request
// (say, a map to show) to the running copy and ends. The copies meet on a
// local socket in the user's runtime folder ($XDG_RUNTIME_DIR), or in the
// temporary folder under a name holding the user's id; only a socket owned
// by this user is trusted, and it is created for this user alone. On
// Windows they meet on a named pipe whose name holds the user's security
// identifier, trusted only when its server runs as this user.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // name: the program's name, e.g. "orvane".
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The local socket's path for `name` (on Windows, the pipe's name).
    static QString SocketPath(const QString& name);

    // Gives `message` to a running copy; true when one took it within
    // `timeoutMs`.
    static bool HandOver(const QString& name, const QByteArray& message, int timeoutMs = 3000);

    // Starts taking requests of later starts. False when another copy
    // already listens or the socket can't be made; the program then runs
    // on its own.
    bool Listen();

    // The most a request may hold.
    static constexpr int kMaxMessage = 64 * 1024;

signals:
    void messageReceived(const QByteArray& message);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace ui
