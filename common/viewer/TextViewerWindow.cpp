#include "TextViewerWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString NormalizedLineEnds(const QByteArray& bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TextViewerWindow::TextViewerWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_path(path)
    , m_text(new QPlainTextEdit(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmTextViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" (read-only)"));
    m_text->setObjectName(QStringLiteral("txtContent"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(720, 480);

    Reload();
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TextViewerWindow::Reload);
    m_timer->start();
}

void TextViewerWindow::Reload()
{
    QByteArray bytes;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    QString text = NormalizedLineEnds(bytes);
    if (text == m_shown)
        return;

    QScrollBar* bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    if (!m_shown.isEmpty() && text.startsWith(m_shown)) {
        QTextCursor cursor(m_text->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(m_shown.size()));
    } else {
        const int position = bar->value();
        m_text->setPlainText(text);
        bar->setValue(position);
    }
    m_shown = text;
    if (atEnd)
        bar->setValue(bar->maximum());
}
