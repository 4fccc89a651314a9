#pragma once

#include <QString>

#include <functional>

class QWidget;

// Looks at the path the user chose when Save is pressed, while the Save
// dialog is still open (it is the parent for any message). True lets the
// dialog close; false keeps it open with what was entered, after the check
// has told the user why.
using SaveFileCheck = std::function<bool(QWidget* dialog, const QString& chosen)>;

// Shows the Save dialog and returns the full path the user chose, or empty
// text when the user cancels. Choosing an existing file asks nothing: the
// file is appended to, not overwritten.
// - title: empty gives "Select a filename".
// - filter: pairs of description and pattern, each ended by a NUL character
//   ("Log Files (*.log)\0*.log\0"); empty gives all files.
// - initialFolder: empty gives the program's current folder.
// - check: when given, a Save it refuses leaves the dialog open.
QString ShowSaveFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder, const SaveFileCheck& check = {});
