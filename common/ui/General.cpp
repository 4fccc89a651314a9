/*
 * Turns layouts given in twips into pixel geometry and holds services that windows share, such as
 * the font, error boxes and closing. The functions mostly stand alone. Two statics last for the
 * run: the font family, found once, and the replaceable opener that OpenWebSite asks before the
 * desktop.
 */
#include "General.h"

#include <QApplication>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QWidget>

namespace ui {

namespace {
std::function<void(const QString&)>& WebSiteOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}
} // namespace

QRect TwipsRect(int left, int top, int width, int height)
{
    // Position and size are rounded separately, so a right edge can be a pixel off the rounded
    // sum: left 100 and width 100 give 7 + 7 = 14 pixels, while 200 twips give 13.
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(TwipsRect(left, top, width, height));
}

QString ShownFileNames(const QString& caption)
{
#ifdef _WIN32
    return caption;
#else
    // The ending must follow a word character, which the replacement puts back, and stop at a word
    // boundary: "Tool.EXE" becomes "Tool", while "tool.exec" stays.
    static const QRegularExpression exeEnding(QStringLiteral("(\\w)\\.exe\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString shown = caption;
    shown.replace(exeEnding, QStringLiteral("\\1"));
    return shown;
#endif
}

void MoveTwips(QWidget* widget, int left, int top)
{
    widget->adjustSize();
    widget->move(TwipsToPixels(left), TwipsToPixels(top));
}

void SetClientSizeTwips(QWidget* window, int width, int height)
{
    window->setFixedSize(TwipsToPixels(width), TwipsToPixels(height));
}

QFont ProgramFont()
{
    // Found on the first call and kept, so a font file is not registered again. The application
    // object must exist by then, as QFontDatabase needs it.
    static const QString family = [] {
#ifdef _WIN32
        // Windows has Tahoma among its own fonts.
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
#endif
        const char* candidates[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf"};
        for (const char* path : candidates) {
            if (!QFile::exists(path))
                continue;
            // A negative id means the file could not be loaded; the next path is tried, and the
            // system's general font comes last.
            int id = QFontDatabase::addApplicationFont(path);
            if (id >= 0) {
                QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty())
                    return families.front();
            }
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family);
    font.setPointSizeF(8.25);
    return font;
}

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text, const QString& objectName)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    if (!objectName.isEmpty())
        box.setObjectName(objectName);
    box.exec();
}

void UnloadAllForms()
{
    // Only remembered during the loop and closed after it. Without a visible, parentless window
    // named frmMain it stays null.
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->parentWidget() == nullptr && w->objectName() == QLatin1String("frmMain")) {
            main = w;
            continue;
        }
        w->close();
    }
    if (main)
        main->close();
}

} // namespace ui

namespace ui {

void OpenWebSite(const QString& address)
{
    // An address of blanks alone also counts as empty.
    if (address.trimmed().isEmpty())
        return;
    if (WebSiteOpener())
        WebSiteOpener()(address);
    else
        QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

void SetWebSiteOpener(std::function<void(const QString&)> opener)
{
    WebSiteOpener() = std::move(opener);
}

} // namespace ui
