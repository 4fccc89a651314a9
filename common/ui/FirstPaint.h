#pragma once

#include <functional>

class QWidget;

namespace ui {

// Runs `then` once `window` has been painted for the first time, on the
// next turn of the event loop (so after that paint is on the screen): work
// that can wait until the window shows. Never, for a window that is never
// painted; `then` is dropped with the window.
void AfterFirstPaint(QWidget* window, std::function<void()> then);

// For timing a program's start: when the environment variable
// ORVANE_QUIT_WHEN_SHOWN is set, the first time `window` has been painted
// the program writes "shown" and a line break to standard output and its
// event loop ends. Without the variable it does nothing.
void QuitWhenFirstPaintedIfAsked(QWidget* window);

} // namespace ui
