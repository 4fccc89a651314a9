/*
 * Follows a file by looking at it again and again: each look opens it by path, checks whether it
 * still continues what was read before, and reads one piece from m_offset. The bytes pass through
 * m_lines, which bounds the lines, and then through the decoder to the end of the text box. Each
 * look ends by starting the timer for the next one, so reading, showing and waiting all happen in
 * turn on the event loop.
 */
#include "TextViewerWindow.h"

#include "ViewedFile.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How many of the last bytes read are compared with the file at each look.
constexpr std::size_t kCheckBytes = 64;

} // namespace

TextViewerWindow::TextViewerWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_path(path)
    , m_localPath(path.toLocal8Bit().toStdString())
    , m_text(new QPlainTextEdit(this))
    , m_timer(new QTimer(this))
    , m_lines({kMaxLines, kLineBytes})
    , m_decoder(QStringDecoder::System)
{
    setObjectName(QStringLiteral("frmTextViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setObjectName(QStringLiteral("txtContent"));
    m_text->setAccessibleName(QFileInfo(path).fileName());
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // One block more than the lines kept: text that ends in a line break has an empty block after
    // it.
    m_text->setMaximumBlockCount(static_cast<int>(kMaxLines) + 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(720, 480);
    UpdateTitle();

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TextViewerWindow::Reload);
    Reload();
}

// The offset, the remembered bytes, the waiting lines and the decoder's state all belong to one
// reading, so they go together; an old offset would skip the new file's beginning.
void TextViewerWindow::StartOver()
{
    m_text->clear();
    m_lines.Clear();
    m_decoder.resetState();
    m_offset = 0;
    m_lastBytes.clear();
}

void TextViewerWindow::Reload()
{
    // Opened afresh at each look, since a descriptor kept open would stay with the old file after
    // another took its path.
    const viewer::ViewedFile file(m_localPath);
    viewer::ViewedFile::Look status;
    if (!file.LookAt(status)) {
        // Gone, or not there yet: nothing to show until it comes.
        if (m_offset > 0 || !m_text->document()->isEmpty())
            StartOver();
        m_moreToRead = false;
    } else {
        const bool sameFile = status.device == m_device && status.file == m_inode;
        // With 1000 bytes read, bytes 936 to 999 must still be the remembered 64, and a size of
        // 900 means the file was cut. Nothing is compared at offset 0, where no file has been
        // noted yet.
        const bool rewritten = m_offset > 0 &&
            (!sameFile || status.size < m_offset ||
             file.ReadAt(m_offset - static_cast<std::int64_t>(m_lastBytes.size()), m_lastBytes.size()) != m_lastBytes);
        if (rewritten)
            StartOver();
        m_device = status.device;
        m_inode = status.file;
        // Read on only once the last piece is nearly shown, so that no more
        // than about one piece waits in memory.
        if (m_lines.PendingBytes() < kShowBytes) {
            const std::string bytes = file.ReadAt(m_offset, kReadBytes);
            // Advances by what was really read, so a short read leaves no gap.
            m_offset += static_cast<std::int64_t>(bytes.size());
            m_lastBytes += bytes;
            m_lastBytes.erase(0, m_lastBytes.size() - std::min(kCheckBytes, m_lastBytes.size()));
            m_lines.Append(bytes);
        }
        m_moreToRead = m_offset < status.size;
    }
    ShowWaiting();
    // Straight on while there is more; else look again in a while.
    m_timer->start(m_moreToRead || m_lines.Pending() ? 0 : kFollowMs);
}

void TextViewerWindow::ShowWaiting()
{
    if (!m_lines.Pending())
        return;
    QScrollBar* bar = m_text->verticalScrollBar();
    // Asked before the text goes in, because inserting moves the maximum; a reader who has
    // scrolled up is left there.
    const bool atEnd = bar->value() == bar->maximum();
    const viewer::BoundedLines::Piece piece = m_lines.Take(kShowBytes);
    if (piece.clearFirst) {
        m_text->clear();
        m_decoder.resetState();
    }
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    // Take cuts by bytes, so a piece may end inside a character; the decoder keeps those bytes for
    // the next call.
    cursor.insertText(m_decoder(QByteArrayView(piece.text.data(), static_cast<qsizetype>(piece.text.size()))));
    if (atEnd)
        bar->setValue(bar->maximum());
    UpdateTitle();
}

void TextViewerWindow::UpdateTitle()
{
    QString title = QFileInfo(m_path).fileName() + QStringLiteral(" (read-only");
    if (m_text->document()->blockCount() > static_cast<int>(kMaxLines))
        title += QStringLiteral(", the last %L1 lines").arg(kMaxLines);
    setWindowTitle(title + QLatin1Char(')'));
}
