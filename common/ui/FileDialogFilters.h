#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// The filter of a file dialog as Qt takes it.
struct FileDialogFilters {
    QStringList descriptions; // the descriptions as given, one per filter
    QStringList nameFilters;  // "description (patterns)", for QFileDialog::setNameFilters
};

// Reads a filter given as pairs of description and pattern, each ended by a
// NUL character ("Maps\0*.map;*.bsp\0"); several patterns in one pair are
// separated by ';', and "*.*" matches every file. An unfinished last pair is
// ignored; an empty filter gives all files. Show the result with
// QFileDialog::HideNameFilterDetails so each description reads as given.
FileDialogFilters ParseFileDialogFilter(const QString& filter);

} // namespace ui
