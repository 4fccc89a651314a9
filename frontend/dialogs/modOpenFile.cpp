/*
 * A request is first completed with defaults, then answered by the replacement chooser when one is
 * set, otherwise by a modal QFileDialog. The chosen path comes back with the system's separators,
 * and its folder becomes the current one, where the next request without a folder of its own
 * starts. The replacement is shared by the whole process and stays in force until it is set again.
 */
#include "modOpenFile.h"

#include "FileDialogFilters.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

OpenFileChooser& Chooser()
{
    // Built on first use, so it exists whenever it is first called for; it starts empty, which
    // selects QFileDialog.
    static OpenFileChooser chooser;
    return chooser;
}

QString ChooseWithFileDialog(const OpenFileRequest& request)
{
    QFileDialog dialog(request.owner, request.title, request.initialFolder);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // One existing file at most can be accepted, so the first entry of the selection is the whole
    // answer.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The combo box shows each description exactly as given; the patterns
    // appended in parentheses only drive the matching.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(request.nameFilters);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace

OpenFileRequest MakeOpenFileRequest(QWidget* owner, const QString& title, const QString& filter,
                                    const QString& initialFolder)
{
    OpenFileRequest request;
    request.owner = owner;
    request.title = title.isEmpty() ? QStringLiteral("Select a file") : title;
    request.initialFolder = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;

    const ui::FileDialogFilters filters = ui::ParseFileDialogFilter(filter);
    request.descriptions = filters.descriptions;
    request.nameFilters = filters.nameFilters;
    return request;
}

QString ShowOpenFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder)
{
    const OpenFileRequest request = MakeOpenFileRequest(owner, title, filter, initialFolder);
    // Qt's dialog gives "/" on every system; the boxes show the system's own.
    const QString chosen = QDir::toNativeSeparators(Chooser() ? Chooser()(request) : ChooseWithFileDialog(request));
    // Empty text means a cancel, which must leave the current folder as it was.
    if (!chosen.isEmpty())
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return chosen;
}

void SetOpenFileChooser(OpenFileChooser chooser)
{
    Chooser() = std::move(chooser);
}
