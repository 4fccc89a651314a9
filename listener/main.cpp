#include "frmMain.h"

#include "General.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "SessionLog.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Socket notifications reach their objects through the event loop; the
    // channel outlives every socket of the program.
    net::QtNotificationChannel socketChannel;
    registry::SetSettingsProduct(harkpost::kProductName);
    QApplication::setFont(ui::ProgramFont());
    // ICON: QApplication::setWindowIcon(ui::ProgramIcon(QStringLiteral("harkpost"))); once common/ui has ProgramIcon.h
    frmMain window;
    window.show();
    return QApplication::exec();
}
