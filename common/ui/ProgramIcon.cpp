/*
 * Collects a program's built-in PNG files, one per pixel size, into one icon; a size without a
 * file is skipped, since its existence is checked first.
 */
#include "ProgramIcon.h"

#include <QFile>
#include <QWidget>

namespace ui {

QIcon ProgramIcon(const QString& program)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/%1-%2.png").arg(program).arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}

void SetProgramIcon(QWidget* window, const QString& program)
{
    window->setWindowIcon(ProgramIcon(program));
}

} // namespace ui
