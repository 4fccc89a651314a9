// The windows place their controls at fixed sizes; with the programs' style
// every control draws inside its place: whole check boxes and option
// buttons, nothing on a frame's line, labels clear of the box above them.

#include "frmAbout.h"
#include "frmDirOptions.h"
#include "frmMain.h"
#include "General.h"
#include "ProgramStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Every fault found in the window, one line each.
QStringList Faults(QWidget* window)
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

} // namespace

class ControlsFitTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        ui::InstallProgramStyle();
        QApplication::setFont(ui::ProgramFont());
    }

    void everyControlDrawsInsideItsPlace_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << QStringLiteral("frmMain");
        QTest::newRow("Directory Options") << QStringLiteral("frmDirOptions");
        QTest::newRow("About") << QStringLiteral("frmAbout");
    }

    void everyControlDrawsInsideItsPlace()
    {
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w;
        if (window == QLatin1String("frmMain"))
            w = std::make_unique<frmMain>(m_config.path().toStdString() + "/");
        else if (window == QLatin1String("frmDirOptions"))
            w = std::make_unique<frmDirOptions>();
        else
            w = std::make_unique<frmAbout>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QStringList faults = Faults(w.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(ControlsFitTest)
#include "ControlsFitTest.moc"
