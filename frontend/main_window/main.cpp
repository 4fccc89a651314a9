#include "frmMain.h"

#include "General.h"
#include "Registry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    registry::SetSettingsProduct("Orvane");
    QApplication::setFont(ui::ProgramFont());
    frmMain window;
    window.show();
    return QApplication::exec();
}
