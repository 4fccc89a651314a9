/*
 * Picks one way to show a text file: the replacement opener if one is set, else a desktop editor
 * started on its own, else the built-in window.
 */
#include "OpenInTextEditor.h"

#include "TextViewerWindow.h"

#include <optional>
#include <string>

namespace viewer {
namespace {

TextEditorOpener& Opener()
{
    static TextEditorOpener opener;
    return opener;
}

} // namespace

platform::StartResult OpenInTextEditor(const QString& path, QWidget* parent)
{
    if (Opener())
        return Opener()(path, parent);
    if (std::optional<std::string> editor = platform::FindTextEditor())
        return platform::StartDetached({*editor, path.toLocal8Bit().toStdString()});
    ShowTextViewer(path, parent);
    // The built-in window starts no process, so its result is filled in here as a success.
    platform::StartResult shown;
    shown.ok = true;
    return shown;
}

TextViewerWindow* ShowTextViewer(const QString& path, QWidget* parent)
{
    auto* window = new TextViewerWindow(path, parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void SetTextEditorOpener(TextEditorOpener opener)
{
    Opener() = std::move(opener);
}

} // namespace viewer
