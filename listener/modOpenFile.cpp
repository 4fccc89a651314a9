#include "modOpenFile.h"

#include "FileDialogFilters.h"

#include <QDir>
#include <QFileDialog>

QString ShowSaveFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder)
{
    const ui::FileDialogFilters filters = ui::ParseFileDialogFilter(filter);
    return QFileDialog::getSaveFileName(owner, title.isEmpty() ? QStringLiteral("Select a filename") : title,
                                        initialFolder.isEmpty() ? QDir::currentPath() : initialFolder,
                                        filters.nameFilters.join(QStringLiteral(";;")), nullptr,
                                        QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
}
