// The desktop notification: nothing, silently, without a session bus; with
// one, the notification service on it receives the build's outcome. The bus
// is a private dbus-daemon with a stand-in service on its own connection.
#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Stands in for the desktop's notification service.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One entry per call, its parts joined by bars, so a test compares a whole notification at
    // once.
    QStringList received;

public slots:
    // Qt D-Bus picks the slot by name and argument types, so the unused parameters have to stay
    // for the call to arrive here.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replaces);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        received << app + QLatin1Char('|') + icon + QLatin1Char('|') + summary + QLatin1Char('|') + body +
                        QLatin1Char('|') + QString::number(timeout);
        // The size after the append serves as the id, so the first call returns 1 and none returns
        // 0.
        return uint(received.size());
    }
};

// QtTest runs the slots in the order they are declared, and the environment the first one leaves
// behind is still in place for the second, which sets its own bus address.
class DesktopNotificationTest : public QObject {
    Q_OBJECT

private slots:
    void withoutASessionBusNothingIsSent()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Clearing the address is not enough, since D-Bus clients also look for a bus socket in
        // the runtime folder.
        qputenv("XDG_RUNTIME_DIR", QByteArray("/nonexistent-runtime-folder"));
        QVERIFY(!progress::SendFreedesktopNotification(QStringLiteral("Build succeeded"), QStringLiteral("Map box")));
        progress::NotifyDesktop(QStringLiteral("Build succeeded"), QStringLiteral("Map box"));
    }

    void theServiceOnTheSessionBusReceivesIt()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QProcess bus;
        // With --nofork the daemon stays the child process that kill() ends below; --print-address
        // writes the address read next.
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        {
            // A connection of its own makes the call really cross the bus. The block ends before
            // disconnectFromBus because Qt closes a connection only when its last handle is gone.
            QDBusConnection own = QDBusConnection::connectToBus(address, QStringLiteral("notification-service"));
            QVERIFY(own.isConnected());
            NotificationService service;
            // The object comes before the name, so whoever sees the service can already call it.
            QVERIFY(own.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(own.registerService(QStringLiteral("org.freedesktop.Notifications")));

            progress::SetDesktopNotifier({});
            progress::NotifyDesktop(QStringLiteral("Map leaked"), QStringLiteral("Map box\nFirst leak point (1 2 3)"));
            // The slot runs in this thread's event loop, which the retrying compare keeps going; a
            // plain compare would come too early.
            QTRY_COMPARE(service.received.size(), 1);
            QCOMPARE(service.received[0],
                     QStringLiteral("Orvane|orvane|Map leaked|Map box\nFirst leak point (1 2 3)|-1"));
            // Gives the name up so that the last send meets a bus without the service.
            own.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
        // A bus without the service takes it and answers with an error
        // nobody waits for.
        QVERIFY(progress::SendFreedesktopNotification(QStringLiteral("Build stopped"), QStringLiteral("Map box")));
        bus.kill();
        // Waits for the end, as a QProcess must not be destroyed while its program still runs.
        bus.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(DesktopNotificationTest)
#include "DesktopNotificationTest.moc"
