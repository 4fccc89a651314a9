#pragma once

#include <QString>

class QWidget;

// Shows the Save dialog and returns the full path the user chose, or empty
// text when the user cancels. Choosing an existing file asks nothing: the
// file is appended to, not overwritten.
// - title: empty gives "Select a filename".
// - filter: pairs of description and pattern, each ended by a NUL character
//   ("Log Files (*.log)\0*.log\0"); empty gives all files.
// - initialFolder: empty gives the program's current folder.
QString ShowSaveFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder);
