#pragma once

#include "BoundedLines.h"

#include <QString>
#include <QStringDecoder>
#include <QWidget>

#include <cstdint>
#include <string>

class QPlainTextEdit;
class QTimer;

// A read-only window that shows a text file and follows it while it grows,
// for when no desktop text editor is installed. Not modal; deletes itself
// when closed.
//
// It reads only what the file gained since the last look, a bounded piece
// per event, and shows at most kMaxLines lines of at most kLineBytes bytes,
// so that a log of any size never freezes the window. A file that was
// replaced, cut shorter or rewritten is read again from its start.
class TextViewerWindow : public QWidget {
    Q_OBJECT

public:
    explicit TextViewerWindow(const QString& path, QWidget* parent = nullptr);

    const QString& Path() const { return m_path; }
    QPlainTextEdit* TextBox() const { return m_text; }

    // Looks at the file now: reads one piece of what is new and shows it; a
    // growing file only has its new end appended, so the reader's place is
    // kept. The rest follows in later events.
    void Reload();

    static constexpr std::size_t kMaxLines = 200000;
    static constexpr std::size_t kLineBytes = 2000;
    // Read from the file, and shown, per event.
    static constexpr std::size_t kReadBytes = 1 << 20;
    static constexpr std::size_t kShowBytes = 256 << 10;
    // How often the file is looked at while nothing is left to read.
    static constexpr int kFollowMs = 500;

private:
    void StartOver();
    void ShowWaiting();
    void UpdateTitle();

    QString m_path;
    std::string m_localPath;
    QPlainTextEdit* m_text;
    QTimer* m_timer;
    viewer::BoundedLines m_lines;
    QStringDecoder m_decoder;
    // What has been read of which file.
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_offset = 0;
    std::string m_lastBytes; // the last bytes read, to notice a rewrite
    bool m_moreToRead = false;
};
