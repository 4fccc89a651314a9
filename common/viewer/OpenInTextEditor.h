#pragma once

#include "Process.h"

#include <QString>

#include <functional>

class QWidget;
class TextViewerWindow;

// What stands in for "notepad": viewing a text file without waiting.
namespace viewer {

// Opens the file in the first desktop text editor found on PATH (see
// platform::TextEditorNames), started detached; with none installed, in a
// read-only TextViewerWindow owned by `parent`. A batch file is never handed
// to a generic opener that might run it. Fails only when the editor found
// can't be started; the caller reports that.
platform::StartResult OpenInTextEditor(const QString& path, QWidget* parent = nullptr);

// Opens the built-in viewer on the file and shows it.
TextViewerWindow* ShowTextViewer(const QString& path, QWidget* parent = nullptr);

// Replaces what OpenInTextEditor does (tests record the path instead). An
// empty function restores the default.
using TextEditorOpener = std::function<platform::StartResult(const QString& path, QWidget* parent)>;
void SetTextEditorOpener(TextEditorOpener opener);

} // namespace viewer
