/*
 * Runs a modal Save dialog and hands back one path, putting the caller's check between the press
 * of Save and the closing of the dialog. The check runs inside exec(), so a path that comes back
 * has already passed it.
 */
#include "modOpenFile.h"

#include "FileDialogFilters.h"

#include <QDir>
#include <QFileDialog>

namespace {

// A Save dialog that asks its check before it closes on Save.
class CheckedSaveDialog : public QFileDialog {
public:
    CheckedSaveDialog(QWidget* owner, const QString& title, const QString& folder, const SaveFileCheck& check)
        : QFileDialog(owner, title, folder)
        , m_check(check)
    {
    }

    // Cancel arrives here too, with another result, and skips the check. Returning without calling
    // the base class is what keeps the dialog open: exec() goes on waiting and the user can choose
    // again.
    void done(int result) override
    {
        if (result == QDialog::Accepted && m_check) {
            const QStringList chosen = selectedFiles();
            if (!chosen.isEmpty() && !m_check(this, chosen.front()))
                return;
        }
        QFileDialog::done(result);
    }

private:
    // Held by reference, so the function must outlive the dialog; even the default empty one lasts
    // until ShowSaveFileDialog returns.
    const SaveFileCheck& m_check;
};

} // namespace

QString ShowSaveFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder, const SaveFileCheck& check)
{
    const ui::FileDialogFilters filters = ui::ParseFileDialogFilter(filter);
    CheckedSaveDialog dialog(owner, title.isEmpty() ? QStringLiteral("Select a filename") : title,
                             initialFolder.isEmpty() ? QDir::currentPath() : initialFolder, check);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A native dialog closes itself on Save, and a refused Save has to
    // leave the dialog open with the user's entry.
    QFileDialog::Options options = QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails;
    if (check)
        options |= QFileDialog::DontUseNativeDialog;
    dialog.setOptions(options);
    if (!filters.nameFilters.isEmpty())
        dialog.setNameFilters(filters.nameFilters);
    // A refused Save never gets this far; empty text means the user gave up.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
}
