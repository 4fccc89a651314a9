#pragma once

// Answering modal windows from a widget test: the test schedules the answer,
// then does what opens the window. The answer waits for the window to show,
// however long the machine takes to get there.

#include <QApplication>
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

} // namespace testsupport
