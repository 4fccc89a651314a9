// Desktop notifications on Linux: the freedesktop notification service on
// the session bus.
#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace progress {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

} // namespace

bool SendFreedesktopNotification(const QString& summary, const QString& body)
{
    // Without an address or the user's bus socket there is no session bus;
    // libdbus would otherwise try to start one through X11.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists())
            return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                         kService, QStringLiteral("Notify"));
    notify << QStringLiteral("Orvane") // application name
           << uint(0)                  // replaces no earlier notification
           << QStringLiteral("orvane") // icon
           << summary << body << QStringList() // no actions
           << QVariantMap()                    // no hints
           << int(-1);                         // the server's own timeout
    // Sent without waiting for the reply: the window never waits on the bus.
    // Where no notification service runs (nor can be started), the bus
    // answers with an error that nobody needs to read.
    return bus.send(notify);
}

bool SendSystemNotification(const QString& summary, const QString& body)
{
    return SendFreedesktopNotification(summary, body);
}

} // namespace progress
