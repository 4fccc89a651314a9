// Desktop notifications on Windows: a balloon from Orvane's icon in the
// notification area, the icon put there on the first notification and kept
// while the program runs.
#include "DesktopNotification.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace progress {

bool SendSystemNotification(const QString& summary, const QString& body)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    // Owned by the application, so it goes with the program's windows.
    static QSystemTrayIcon* tray = [] {
        auto* icon = new QSystemTrayIcon(QApplication::windowIcon(), QCoreApplication::instance());
        icon->setToolTip(QStringLiteral("Orvane"));
        icon->show();
        return icon;
    }();
    tray->showMessage(summary, body, QSystemTrayIcon::Information);
    return true;
}

} // namespace progress
