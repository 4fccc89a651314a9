#pragma once

// Checks that every control of a window draws inside its fixed place with
// the programs' style: whole check boxes and option buttons, nothing on a
// frame's line or caption, labels clear of the text box above them.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace testsupport {

// Every fault found in the window, one line each.
inline QStringList ControlFitFaults(QWidget* window)
{
    QStringList faults;
    QStyle* style = window->style();

    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        if (!check && !qobject_cast<QRadioButton*>(button))
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        option.text = button->text();
        const QRect indicator =
            style->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
        if (!button->rect().contains(indicator))
            faults << QStringLiteral("%1: indicator %2x%3 at %4,%5 leaves its %6x%7 place")
                          .arg(button->objectName())
                          .arg(indicator.width())
                          .arg(indicator.height())
                          .arg(indicator.x())
                          .arg(indicator.y())
                          .arg(button->width())
                          .arg(button->height());
    }

    for (QGroupBox* frame : window->findChildren<QGroupBox*>()) {
        if (frame->title().isEmpty())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const int line = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame).top();
        const QRect caption = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            if (child->y() <= line + 2)
                faults << QStringLiteral("%1 touches the line of %2").arg(child->objectName(), frame->objectName());
            if (child->geometry().intersects(caption))
                faults << QStringLiteral("%1 covers the caption of %2").arg(child->objectName(), frame->objectName());
        }
    }

    for (QLabel* label : window->findChildren<QLabel*>()) {
        for (QLineEdit* field : label->parentWidget()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect box = field->geometry();
            const int textTop = label->y() + label->contentsMargins().top();
            const bool below = label->y() >= box.bottom() && label->y() <= box.bottom() + 4;
            const bool overlapping = label->x() < box.right() && label->geometry().right() > box.left();
            if (below && overlapping && textTop < box.bottom() + 3)
                faults << QStringLiteral("%1 sits against %2").arg(label->objectName(), field->objectName());
        }
    }
    return faults;
}

} // namespace testsupport

#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace testsupport {

// Every control a user can reach must have a name a screen reader can read:
// its caption, a buddy label, or an accessible name. A caption made only of
// punctuation ("..") says nothing.
inline QStringList AccessibilityFaults(QWidget* window)
{
    QStringList faults;
    static const QRegularExpression wordless(QStringLiteral("^[^\\w]*$"));
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const bool reachable = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractItemView*>(control) ||
                               qobject_cast<QPlainTextEdit*>(control);
        if (!reachable || !control->isVisibleTo(window) || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<QLineEdit*>(control) && qobject_cast<QComboBox*>(control->parentWidget()))
            continue; // the combo box's own text field: the combo box speaks for it
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.contains(wordless))
            faults << QStringLiteral("%1 (%2) has no readable name: \"%3\"")
                          .arg(control->objectName(), QString::fromLatin1(control->metaObject()->className()), name);
    }
    return faults;
}

// The named controls a screen reader can't name: shown buttons without a
// caption and other controls (labels aside) without an accessible name.
// Qt's own parts of a control (its viewport, scroll bars) are read with it.
inline QStringList UnreadableControls(QWidget* window)
{
    QStringList unread;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || control->objectName().isEmpty() ||
            control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            if (button->text().isEmpty())
                unread << control->objectName();
        } else if (!qobject_cast<QLabel*>(control) && control->accessibleName().isEmpty()) {
            unread << control->objectName();
        }
    }
    return unread;
}

} // namespace testsupport
