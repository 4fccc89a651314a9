#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// Helpers shared by every window: geometry in twips, the program font and
// closing all windows.
namespace ui {

// Makes a control as a child of `parent` whose objectName is its own name.
template <typename T>
T* Named(QWidget* parent, const char* name)
{
    T* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// 15 twips to a pixel at 96 dots per inch, rounded to the nearest pixel.
constexpr int TwipsToPixels(int twips)
{
    return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15);
}

QRect TwipsRect(int left, int top, int width, int height);

// Places a widget at a position and size given in twips, relative to its parent.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);

// Moves a widget (sized to its contents) to a position given in twips.
void MoveTwips(QWidget* widget, int left, int top);

// Gives a fixed window a client area of the given twips.
void SetClientSizeTwips(QWidget* window, int width, int height);

// Tahoma 8.25 pt when the font is installed, else the default sans font.
QFont ProgramFont();

// A caption as this platform shows it: file names ending ".exe" (any
// letter case) lose that ending where programs have none.
QString ShownFileNames(const QString& caption);

// Shows a modal error box with an OK button over `parent`; tests find it
// by `objectName`.
void ShowErrorBox(QWidget* parent, const QString& title, const QString& text, const QString& objectName = {});

// Closes every top-level window of the program, the main window last.
void UnloadAllForms();

// Opens a web address in the default browser; an empty address opens
// nothing. The outcome is not checked.
void OpenWebSite(const QString& address);

// Replaces what OpenWebSite does (tests record the address instead of
// starting a browser). An empty function restores the default.
void SetWebSiteOpener(std::function<void(const QString&)> opener);

} // namespace ui
