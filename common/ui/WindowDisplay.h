#pragma once

#include <string>

// Whether a program that shows a window has a display to show it on, and
// the one line it says when it has none, in place of the window toolkit's
// abort.
namespace ui {

// True when the window toolkit may find a display: QT_QPA_PLATFORM or a
// -platform argument names its window system, DISPLAY, WAYLAND_DISPLAY or
// a -display argument names a display, or the session is a Wayland one
// (whose display the toolkit finds by itself). False when nothing does:
// the toolkit would then fail to start.
bool DisplayNamed(int argc, char* argv[]);

// "Orvane needs a display to show its window, and none is set ...", with
// what to do about it; `hint`, when not empty, ends the line.
std::string NoDisplayLine(const std::string& program, const std::string& hint);

// The same for a display that is named but could not be opened (a DISPLAY
// left over from another session, a display server that has ended).
std::string DisplayNotOpenedLine(const std::string& program, const std::string& hint);

// While it lives, a fatal failure of the window toolkit (its start, when it
// can't open the display) writes `line` and a line break to standard error
// and ends the program with exit status 1, rather than aborting it. Other
// messages go on to the handler that was installed before. One at a time.
class DisplayFailureGuard {
public:
    explicit DisplayFailureGuard(std::string line);
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

} // namespace ui
