#include "modOpenFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

OpenFileChooser& Chooser()
{
    static OpenFileChooser chooser;
    return chooser;
}

QString ChooseWithFileDialog(const OpenFileRequest& request)
{
    QFileDialog dialog(request.owner, request.title, request.initialFolder);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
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

QString QtPatterns(const QString& pattern)
{
    QStringList patterns;
    for (const QString& part : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        // "*.*" stands for every file, names without a dot included.
        patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return patterns.isEmpty() ? QStringLiteral("*") : patterns.join(QLatin1Char(' '));
}

} // namespace

OpenFileRequest MakeOpenFileRequest(QWidget* owner, const QString& title, const QString& filter,
                                    const QString& initialFolder)
{
    OpenFileRequest request;
    request.owner = owner;
    request.title = title.isEmpty() ? QStringLiteral("Select a file") : title;
    request.initialFolder = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;

    const QStringList parts = filter.split(QChar(u'\0'));
    // Every complete pair is a description followed by its pattern; an
    // unfinished last pair is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        request.descriptions << parts[i];
        request.nameFilters << parts[i] + QStringLiteral(" (") + QtPatterns(parts[i + 1]) + QLatin1Char(')');
    }
    if (request.nameFilters.isEmpty()) {
        request.descriptions << QStringLiteral("All Files (*.*)");
        request.nameFilters << QStringLiteral("All Files (*.*) (*)");
    }
    return request;
}

QString ShowOpenFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder)
{
    const OpenFileRequest request = MakeOpenFileRequest(owner, title, filter, initialFolder);
    const QString chosen = Chooser() ? Chooser()(request) : ChooseWithFileDialog(request);
    if (!chosen.isEmpty())
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return chosen;
}

void SetOpenFileChooser(OpenFileChooser chooser)
{
    Chooser() = std::move(chooser);
}
