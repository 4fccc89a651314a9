#include "frmMain.h"

#include "General.h"
#include "ProgramIcon.h"
#include "ProgramStyle.h"
#include "QtNotificationChannel.h"
#include "Registry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Socket notifications reach their objects through the event loop; the
    // channel outlives every socket of the program.
    net::QtNotificationChannel socketChannel;
    registry::SetSettingsProduct("Orvane");
    ui::InstallProgramStyle();
    QApplication::setFont(ui::ProgramFont());
    QApplication::setWindowIcon(ui::ProgramIcon(QStringLiteral("orvane")));
    frmMain window;
    window.show();
    return QApplication::exec();
}
