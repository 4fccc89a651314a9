/*
 * Turns a NUL-separated filter text into the name filters QFileDialog takes. ParseFileDialogFilter
 * walks the description and pattern pairs, and QtPatterns rewrites each pattern list from
 * semicolons to the spaces Qt expects.
 */
#include "FileDialogFilters.h"

namespace ui {

namespace {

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
    // A list with nothing usable in it, such as " ; ", matches every file.
    return patterns.isEmpty() ? QStringLiteral("*") : patterns.join(QLatin1Char(' '));
}

} // namespace

FileDialogFilters ParseFileDialogFilter(const QString& filter)
{
    FileDialogFilters result;
    const QStringList parts = filter.split(QChar(u'\0'));
    // "Maps\0*.map;*.bsp\0" splits into three parts, the last one empty; the bound drops that odd
    // part and the result is "Maps (*.map *.bsp)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A pair with both halves empty ends the list, so whatever follows extra closing NULs is
        // not read.
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        result.descriptions << parts[i];
        result.nameFilters << parts[i] + QStringLiteral(" (") + QtPatterns(parts[i + 1]) + QLatin1Char(')');
    }
    if (result.nameFilters.isEmpty()) {
        result.descriptions << QStringLiteral("All Files (*.*)");
        result.nameFilters << QStringLiteral("All Files (*.*) (*)");
    }
    return result;
}

} // namespace ui
