#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QTimer;

// A read-only window that shows a text file and follows it while it grows,
// for when no desktop text editor is installed. Not modal; deletes itself
// when closed.
class TextViewerWindow : public QWidget {
    Q_OBJECT

public:
    explicit TextViewerWindow(const QString& path, QWidget* parent = nullptr);

    const QString& Path() const { return m_path; }
    QPlainTextEdit* TextBox() const { return m_text; }

    // Reads the file again and shows any change; a growing file only has its
    // new end appended, so the reader's place is kept.
    void Reload();

private:
    QString m_path;
    QPlainTextEdit* m_text;
    QTimer* m_timer;
    QString m_shown; // the text as shown, line ends made single LF
};
