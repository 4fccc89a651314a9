#pragma once

// Answering modal windows from a widget test: the test schedules the answer,
// then does what opens the window. The answer waits for the window to show,
// however long the machine takes to get there.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testsupport {

// Calls `answer` once, with the active modal widget, as soon as one of type
// T (named `objectName`, when one is given) is showing. Looks every 10 ms and
// gives up after `limitMs`; the test then fails on what it expected the
// answer to do.
template <class T>
void WhenModalShows(std::function<void(T*)> answer, const QString& objectName = {}, int limitMs = 20000)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, answer = std::move(answer), objectName, limitMs] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool found = widget && widget->isVisible() && (objectName.isEmpty() || widget->objectName() == objectName);
        if (!found && clock->elapsed() < limitMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (found)
            answer(widget);
    });
    timer->start(10);
}

// What a message box showed.
struct ShownMessage {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Clicks the button as a user does and answers the message box that the
// click opens with its OK button.
inline ShownMessage ClickAndAnswer(QPushButton* button)
{
    ShownMessage seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    return seen;
}

// Answers every message box that shows while it exists with its OK button
// (clicked on the button, not sent to the focus) and records what each
// showed. Ending its scope stops it, so no answer outlives the test.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes.append({true, box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(10);
    }

    QList<ShownMessage> boxes;

private:
    QTimer m_timer;
};

} // namespace testsupport
