/*
 * Holds work back until a window gets its first paint event. A watcher object, child of the
 * window, filters the window's events, hands the callback to the next event loop turn and then
 * deletes itself.
 */
#include "FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace ui {

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the event before the window handles it, so work run right here would
        // come ahead of the painting.
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Gone with the window, should it close before the next turn.
            QTimer::singleShot(0, this, [this] {
                // Moved to a local so the callback outlives this watcher, should it delete the
                // window.
                const std::function<void()> then = std::move(m_then);
                deleteLater();
                then();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

void QuitWhenFirstPaintedIfAsked(QWidget* window)
{
    if (!qEnvironmentVariableIsSet("ORVANE_QUIT_WHEN_SHOWN"))
        return;
    AfterFirstPaint(window, [] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace ui
