/*
 * Asks for a folder and accepts the answer only if it is an absolute path to an existing
 * directory. BrowseForFolder fills in defaults through MakeFolderRequest, passes the request to
 * the replacement chooser if one is set or else to a QFileDialog, and applies the same checks to
 * either answer. The replacement sits in one static for the whole process, so it stays in force
 * until SetFolderChooser is called again.
 */
#include "mdlFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace {

// Returns a reference so that SetFolderChooser can assign to the static itself.
FolderChooser& Chooser()
{
    static FolderChooser chooser;
    return chooser;
}

// Gives null when no top-level widget is named frmMain; the folder dialog then opens without a
// parent.
QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain"))
            return w;
    return nullptr;
}

QString ChooseWithFolderDialog(const FolderRequest& request)
{
    QFileDialog dialog(request.owner, request.title, request.initialFolder);
    dialog.setObjectName(QStringLiteral("BrowseForFolderDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace

FolderRequest MakeFolderRequest(QWidget* owner, const QString& title, const QString& initialFolder)
{
    FolderRequest request;
    request.owner = owner ? owner : MainWindow();
    request.title = title.isEmpty() ? QStringLiteral("Select Local Directory.") : title;
    // A path that names a plain file is dropped here just like a missing one.
    request.initialFolder = !initialFolder.isEmpty() && QFileInfo(initialFolder).isDir() ? initialFolder : QString();
    return request;
}

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& initialFolder)
{
    const FolderRequest request = MakeFolderRequest(owner, title, initialFolder);
    const QString chosen = Chooser() ? Chooser()(request) : ChooseWithFolderDialog(request);
    if (chosen.isEmpty())
        return QString();
    const QFileInfo info(chosen);
    if (!info.isAbsolute() || !info.isDir())
        return QString();
    // cleanPath drops a trailing separator, but keeps the root's.
    return QDir::cleanPath(chosen);
}

void SetFolderChooser(FolderChooser chooser)
{
    Chooser() = std::move(chooser);
}
