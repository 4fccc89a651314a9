/*
 * Draws a label's text shortened to the room it has while text() stays whole. ShownText is worked
 * out anew from the current width and font at each paint and each tooltip request, so no shortened
 * copy is stored that could go stale.
 */
#include "ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

} // namespace

QString ElideAfterWord(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Tries the spaces from the last to the first. The loop has to end at position 0: the next
    // search would start at -1, which lastIndexOf takes as the last character, and begin again.
    for (qsizetype space = text.lastIndexOf(QLatin1Char(' ')); space > 0;
         space = text.lastIndexOf(QLatin1Char(' '), space - 1)) {
        QString start = text.left(space);
        while (start.endsWith(QLatin1Char(' ')))
            start.chop(1);
        if (!start.isEmpty() && metrics.horizontalAdvance(start + kEllipsis) <= width)
            return start + kEllipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

ElidedLabel::ElidedLabel(QWidget* parent, Cut cut)
    : QLabel(parent)
    , m_cut(cut)
{
    // Keeps QLabel from reading markup in the text, which is measured and drawn here as plain
    // characters.
    setTextFormat(Qt::PlainText);
}

int ElidedLabel::TextWidth() const
{
    // Has to take off the same margins and indent as paintEvent; a negative indent counts as none
    // in both.
    return contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
}

QString ElidedLabel::ShownText() const
{
    const QString whole = text();
    if (m_cut == Cut::Middle)
        return fontMetrics().elidedText(whole, Qt::ElideMiddle, TextWidth());
    return ElideAfterWord(whole, fontMetrics(), TextWidth());
}

QString ElidedLabel::ShownToolTip() const
{
    const QString own = toolTip();
    const QString whole = text();
    if (ShownText() == whole || own.contains(whole))
        return own;
    return own.isEmpty() ? whole : whole + QLatin1Char('\n') + own;
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    // QLabel's own painting isn't called, since it would draw the whole text; the frame is
    // therefore drawn here too.
    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (indent() > 0)
        area.setLeft(area.left() + indent());
    style()->drawItemText(&painter, area, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = ShownToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}
