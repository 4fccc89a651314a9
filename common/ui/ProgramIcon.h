#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The programs' own icons, drawn at 16, 24, 32, 48, 64, 128 and 256 pixels
// and built into the program.
namespace ui {

// The icon of a program by its name ("orvane" or "harkpost"); a null icon
// for any other name.
QIcon ProgramIcon(const QString& program);

// Gives a window the icon of the program.
void SetProgramIcon(QWidget* window, const QString& program);

} // namespace ui
