#pragma once

#include <QString>

#include <functional>

class QWidget;

// The folder browser.

// What the folder browser is asked to show, with the defaults applied.
struct FolderRequest {
    QWidget* owner = nullptr;  // the main window when none was given
    QString title;             // never empty
    QString initialFolder;     // where the browser opens; may be empty
};

// Lets the user pick a folder and returns its path, without a trailing '/'
// except for the root; empty when the user cancels or the choice is not a
// folder of the file system.
// - owner: null stands for the main window.
// - title: empty gives "Select Local Directory.".
// - initialFolder: the folder shown first; empty or missing leaves the
//   choice to the dialog.
QString BrowseForFolder(QWidget* owner, const QString& title, const QString& initialFolder = QString());

// Builds the request that BrowseForFolder hands to the dialog.
FolderRequest MakeFolderRequest(QWidget* owner, const QString& title, const QString& initialFolder);

// Replaces the dialog itself (tests answer the request instead of a user).
// An empty function restores the folder dialog.
using FolderChooser = std::function<QString(const FolderRequest&)>;
void SetFolderChooser(FolderChooser chooser);
