/*
 * Shows a styled label as the tooltip of one control, driven by that control's own events. The
 * setters only store values; Create turns them into a hidden label and installs this object as an
 * event filter on the control. From then on eventFilter passes tooltip requests to ShowTip, and
 * HideTip runs when the pointer leaves, the user acts or the timer ends. DestroyTip undoes Create,
 * so Create and the destructor both go through it. The control with the filter is remembered apart
 * from the one last set, so the filter comes off the right widget.
 */
#include "CTooltip.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QToolTip>

namespace {

// Milliseconds a shown tip stays up; ShowTip restarts the count when another tooltip request
// comes.
constexpr int kAutoPopMs = 10000;

bool IsSystemColor(std::uint32_t value)
{
    // 0x80000017 has the top bit set and so counts as a system colour; 0x00FFFFFF does not.
    return (value & 0x80000000u) != 0;
}

QColor FromColorRef(std::uint32_t value)
{
    // Red is the low byte and blue the third: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

// Line breaks that don't break the tip become spaces.
QString OneLine(QString text)
{
    // The pair has to go first, or a CR LF would turn into two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

CTooltip::CTooltip()
{
    m_autoPop.setSingleShot(true);
    connect(&m_autoPop, &QTimer::timeout, this, &CTooltip::HideTip);
}

CTooltip::~CTooltip()
{
    DestroyTip();
}

QWidget* CTooltip::HwndParentControl() const
{
    return m_control.data();
}

void CTooltip::SetHwndParentControl(QWidget* lHwnd)
{
    // An existing tip stays with the earlier control until Create runs again or this object is
    // destroyed.
    m_control = lHwnd;
}

QString CTooltip::TipHtml(const QString& title, const QString& text, bool multiLine)
{
    QString body;
    if (multiLine) {
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // Lines are escaped before they are joined, so the break tags added afterwards still work
        // as markup. A lone CR or LF inside a line becomes a space: "a\r\nb\nc" shows as the two
        // lines "a" and "b c".
        for (QString& line : lines)
            line = OneLine(line).toHtmlEscaped();
        body = lines.join(QStringLiteral("<br>"));
    } else {
        body = OneLine(text).toHtmlEscaped();
    }
    // Preformatted white space keeps runs of spaces and stops wrapping. It would also honour raw
    // line breaks, which is why the texts go through OneLine.
    QString html = QStringLiteral("<p style=\"white-space:pre\">");
    if (!title.isEmpty())
        html += QStringLiteral("<b>") + OneLine(title).toHtmlEscaped() + QStringLiteral("</b><br>");
    html += body + QStringLiteral("</p>");
    return html;
}

bool CTooltip::Create()
{
    // The old tip goes even when there is no control now, so Create without a control also serves
    // to remove a tip.
    DestroyTip();
    if (!m_control)
        return true;

    // A tooltip-type window is a top-level window above the others; as the
    // control's child it is destroyed together with the control.
    QLabel* tip = new QLabel(m_control, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    tip->setObjectName(QStringLiteral("CTooltipWindow"));
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setTextFormat(Qt::RichText);
    tip->setTextInteractionFlags(Qt::NoTextInteraction);
    tip->setWordWrap(false);
    tip->setFont(QToolTip::font());
    tip->setForegroundRole(QPalette::ToolTipText);
    tip->setBackgroundRole(QPalette::ToolTipBase);
    tip->setAutoFillBackground(true);
    tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip->setMargin(2);

    // Starting from the toolkit's tooltip palette means a system colour value needs no lookup: the
    // palette's own colour simply stays.
    QPalette palette = QToolTip::palette();
    if (m_foreColor != kSystemForeColor && !IsSystemColor(m_foreColor)) {
        palette.setColor(QPalette::ToolTipText, FromColorRef(m_foreColor));
        palette.setColor(QPalette::WindowText, FromColorRef(m_foreColor));
    }
    if (m_backColor != kSystemBackColor && !IsSystemColor(m_backColor)) {
        palette.setColor(QPalette::ToolTipBase, FromColorRef(m_backColor));
        palette.setColor(QPalette::Window, FromColorRef(m_backColor));
    }
    tip->setPalette(palette);

    tip->setText(TipHtml(m_title, m_text, m_multiLine));
    // The style changes margins when it polishes the window; size it after.
    tip->ensurePolished();
    tip->adjustSize();
    // The rounded mask is cut from the label's present rectangle, so this has to follow the sizing
    // above.
    if (m_style == 1) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(tip->rect()), 6, 6);
        tip->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
    tip->hide();

    m_tip = tip;
    m_watched = m_control;
    m_watched->installEventFilter(this);
    ShowOverInactiveWindow();
    return true;
}

void CTooltip::ShowOverInactiveWindow()
{
    // The toolkit sends a control its tooltip request only while the window
    // is active, unless the window asks for tips at all times; a titled tip
    // shows whether the window is active or not.
    if (m_watched)
        m_watched->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
}

QWidget* CTooltip::TipWindow() const
{
    return m_tip.data();
}

QString CTooltip::ShownHtml() const
{
    // This is the text built by the last Create; a title or text set since then does not appear
    // here.
    return m_tip ? m_tip->text() : QString();
}

void CTooltip::DestroyTip()
{
    m_autoPop.stop();
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = nullptr;
    // The control deletes the label as its child. If that has happened, the guarded pointer is
    // null and the delete does nothing.
    delete m_tip.data();
    m_tip = nullptr;
}

bool CTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        // Returning true ends the event here, so the control does not also show its own toolkit
        // tooltip.
        ShowTip(static_cast<QHelpEvent*>(event)->globalPos());
        return true;
    case QEvent::ParentChange:
        // The attribute sits on the top-level window, and a control with a new parent may now be
        // in a different one.
        ShowOverInactiveWindow();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        // The tip hides but the event goes on, so a click or key still reaches the control.
        HideTip();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CTooltip::ShowTip(const QPoint& pointerGlobal)
{
    // An empty text suppresses the tip even when there is a title. The text and the centring are
    // read here at each showing, so changes to them count without a new Create.
    if (!m_tip || !m_watched || m_text.isEmpty())
        return;
    QToolTip::hideText();

    const QSize size = m_tip->size();
    QPoint pos;
    if (m_centered) {
        // With a control 100 pixels wide and a tip 60 wide, the tip starts 20 pixels in from the
        // control's left edge, 2 pixels below it.
        const QPoint below = m_watched->mapToGlobal(QPoint(m_watched->width() / 2, m_watched->height()));
        pos = QPoint(below.x() - size.width() / 2, below.y() + 2);
    } else {
        // Below and right of the pointer, clear of the cursor's own picture.
        pos = pointerGlobal + QPoint(2, 16);
    }
    if (QScreen* screen = m_watched->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right is the last pixel inside, hence the + 1: on an area from 0 to 1919 a tip
        // 200 wide starts at 1720 at most. The qMax keeps the upper bound from falling below the
        // lower one when the tip is larger than the screen; the tip then starts at the left or top
        // edge.
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - size.width() + 1)));
        pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - size.height() + 1)));
    }
    m_tip->move(pos);
    m_tip->show();
    m_autoPop.start(kAutoPopMs);
}

void CTooltip::HideTip()
{
    m_autoPop.stop();
    if (m_tip)
        m_tip->hide();
}

namespace ui {

bool AddTooltip(std::unique_ptr<CTooltip>& slot, QWidget* control, const QString& text,
                const QString& title, bool multiLine)
{
    // The new object is built first, then the assignment destroys the former one together with its
    // tip and event filter.
    slot = std::make_unique<CTooltip>();
    slot->SetHwndParentControl(control);
    slot->SetMultiLine(multiLine);
    slot->SetText(text);
    slot->SetTitle(title);
    // Create comes last because it builds the label from the values set above.
    return slot->Create();
}

} // namespace ui
