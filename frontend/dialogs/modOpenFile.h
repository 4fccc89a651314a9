#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The Open dialog used by the browse buttons.

// What the Open dialog is asked to show, with every default already applied.
struct OpenFileRequest {
    QWidget* owner = nullptr;
    QString title;           // never empty
    QStringList nameFilters; // "description (patterns)" entries, never empty
    QStringList descriptions; // the descriptions as given, one per filter
    QString initialFolder;   // never empty
};

// Shows the Open dialog and returns the full path of the chosen existing
// file, or empty text when the user cancels.
// - title: empty gives "Select a file".
// - filter: pairs of description and pattern, each ended by a NUL character
//   ("Maps\0*.map\0"); several patterns in one pair are separated by ';'.
//   Empty gives all files. The pattern "*.*" matches every file.
// - initialFolder: empty gives the program's current folder.
// Choosing a file makes its folder the program's current folder.
QString ShowOpenFileDialog(QWidget* owner, const QString& title, const QString& filter,
                           const QString& initialFolder);

// Builds the request that ShowOpenFileDialog hands to the dialog.
OpenFileRequest MakeOpenFileRequest(QWidget* owner, const QString& title, const QString& filter,
                                    const QString& initialFolder);

// Replaces the dialog itself (tests answer the request instead of a user).
// The chooser returns the chosen path or empty text; an empty function
// restores the QFileDialog.
using OpenFileChooser = std::function<QString(const OpenFileRequest&)>;
void SetOpenFileChooser(OpenFileChooser chooser);
