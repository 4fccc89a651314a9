/*
 * Adjusts the Fusion style in two places: check box and option button indicators get a fixed size,
 * and group boxes get a frame line running through their caption. The group box geometry comes
 * from subControlRect, and drawComplexControl asks it for the same rectangles, so what is painted
 * agrees with the layout. Flat and checkable group boxes, and other complex controls, pass through
 * to Fusion.
 */
#include "ProgramStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

ProgramStyle::ProgramStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int ProgramStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ProgramStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl subControl, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // The cast gives null for another control's option. drawComplexControl tests the same
    // conditions; if the two differ, a box mixes one style's geometry with the other's drawing.
    if (control != CC_GroupBox || !box || (box->features & QStyleOptionFrame::Flat) ||
        (box->subControls & SC_GroupBoxCheckBox))
        return QProxyStyle::subControlRect(control, option, subControl, widget);

    // The caption sits on the frame's top line, as on the classic desktop.
    const QRect rect = box->rect;
    const int textHeight = box->fontMetrics.height();
    // With a 14-pixel text height the line lies 7 pixels down and the contents start at 14, just
    // below the caption; without a caption the line is at the top and the contents start at 2.
    const int lineTop = box->text.isEmpty() ? 0 : textHeight / 2;
    switch (subControl) {
    case SC_GroupBoxFrame:
        return rect.adjusted(0, lineTop, 0, 0);
    case SC_GroupBoxLabel: {
        if (box->text.isEmpty())
            return {};
        // The 4 extra pixels leave a gap of 2 on each side of the centred caption.
        const int width = box->fontMetrics.horizontalAdvance(box->text, Qt::TextShowMnemonic) + 4;
        return QRect(rect.left() + kCaptionIndent, rect.top(), width, textHeight);
    }
    case SC_GroupBoxContents:
        return rect.adjusted(2, std::max(lineTop * 2, 2), -2, -2);
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

void ProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || (box->features & QStyleOptionFrame::Flat) ||
        (box->subControls & SC_GroupBoxCheckBox)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }

    const QRect label = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
    painter->save();
    if (label.isValid()) {
        // The line stops on both sides of the caption.
        QRegion visible(box->rect);
        visible -= label;
        painter->setClipRegion(visible);
    }
    // An etched line: grey, with a white one inside it and below it.
    const QRect frame = subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget).adjusted(0, 0, -2, -2);
    painter->setPen(box->palette.color(QPalette::Mid));
    painter->drawRect(frame);
    painter->setPen(box->palette.color(QPalette::Light));
    // drawRect covers one pixel more than the given width and height, and this second line is
    // shifted by one, so the frame was made 2 smaller to stay inside the box.
    painter->drawRect(frame.translated(1, 1));
    // Ends the clipping, which would otherwise cut away the caption drawn next.
    painter->restore();

    if (label.isValid()) {
        const QPalette::ColorRole role = QPalette::WindowText;
        proxy()->drawItemText(painter, label, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextShowMnemonic,
                              box->palette, box->state & State_Enabled, box->text, role);
    }
}

namespace ui {

void InstallProgramStyle()
{
    if (qobject_cast<ProgramStyle*>(QApplication::style()))
        return;
    // The application takes ownership of the style.
    QApplication::setStyle(new ProgramStyle);
}

} // namespace ui
