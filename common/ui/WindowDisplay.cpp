/*
 * Tells whether a display is named before the toolkit starts, and words the line to print when
 * none is or it can't be opened. DisplayNamed looks only at variables and arguments, so a display
 * it accepts may still fail to open. DisplayFailureGuard covers that case: while it lives, a fatal
 * toolkit message prints the prepared line and ends the program with code 1. The line and the
 * earlier handler are file-level statics shared with the handler function, so guards must not
 * overlap.
 */
#include "WindowDisplay.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {
namespace {

std::string g_failureLine;
QtMessageHandler g_previousHandler = nullptr;

bool Set(const char* name)
{
    // A variable set to an empty text counts as not set.
    return !qEnvironmentVariableIsEmpty(name);
}

void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    std::fputs(g_failureLine.c_str(), stderr);
    std::fputc('\n', stderr);
    // _Exit need not flush the streams, so output still buffered could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    // The toolkit is half started; nothing of it is safe to tear down.
    std::_Exit(1);
}

// What the user can do, after the reason.
std::string Remedy(const std::string& hint)
{
    std::string remedy = "run it in a desktop session, or over ssh with X forwarding (ssh -X)";
    if (!hint.empty())
        remedy += "; " + hint;
    return remedy;
}

} // namespace

bool DisplayNamed(int argc, char* argv[])
{
#ifdef _WIN32
    // A Windows program always has its desktop to show windows on.
    (void)argc;
    (void)argv;
    return true;
#else
    if (Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return true;
    // Wayland clients fall back to a default socket name, so such a session counts even without
    // WAYLAND_DISPLAY.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return true;
    // The toolkit takes its options with one dash or two.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        // Skipping one dash lets "--platform" match "-platform" below.
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (std::strcmp(arg, "-platform") == 0 || std::strcmp(arg, "-display") == 0)
            return true;
    }
    return false;
#endif
}

std::string NoDisplayLine(const std::string& program, const std::string& hint)
{
    return program + " needs a display to show its window, and none is set (DISPLAY and WAYLAND_DISPLAY are empty): " +
           Remedy(hint) + ".";
}

std::string DisplayNotOpenedLine(const std::string& program, const std::string& hint)
{
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!Set(name))
            continue;
        // The first name opens the bracket and later ones follow a comma, as in " (DISPLAY=:0,
        // QT_QPA_PLATFORM=xcb)"; with none set, nothing is added.
        named += named.empty() ? " (" : ", ";
        named += std::string(name) + "=" + qEnvironmentVariable(name).toStdString();
    }
    if (!named.empty())
        named += ")";
    return program + " needs a display to show its window, and the display could not be opened" + named + ": " +
           Remedy(hint) + ".";
}

DisplayFailureGuard::DisplayFailureGuard(std::string line)
{
    // Stored before the handler goes in, so a fatal message finds its text.
    g_failureLine = std::move(line);
    g_previousHandler = qInstallMessageHandler(EndOnFatal);
}

DisplayFailureGuard::~DisplayFailureGuard()
{
    // Must come before the pointer is cleared: installing null would bring back Qt's default
    // handler instead of the earlier one.
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

} // namespace ui
