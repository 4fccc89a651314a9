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

// A text of a file as it is shown: FromLocal, except that bytes that are no
// text in the system's code page (an 8-bit "caf\xE9" on a UTF-8 system) are
// shown as the Windows-1252 characters they stand for instead of a
// replacement character. ToLocal does not give those bytes back: a caller
// that must write an unchanged text byte for byte keeps the bytes it showed.
QString FromLocalShown(const std::string& text);

} // namespace ui
