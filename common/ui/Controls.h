#pragma once

#include <QString>

#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Controls made the way every window of the programs makes them: named
// after themselves (objectName), with their caption, placed in twips.
namespace ui {

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                        int height);
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                     int height);
QGroupBox* MakeFrame(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                     int height);
// A label sized to its caption.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top);
// A text box has no caption of its own: a screen reader reads `accessibleName`.
QLineEdit* MakeTextBox(QWidget* parent, const char* name, const char* accessibleName, int left, int top, int width,
                       int height);

// Texts in the system's code page, as files and settings hold them, to and
// from the window toolkit's text.
QString FromLocal(const std::string& text);
std::string ToLocal(const QString& text);

} // namespace ui
