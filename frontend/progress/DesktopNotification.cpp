/*
 * Sends a desktop notification through a replaceable function held for the whole process, or
 * through the system's sender while that function is empty.
 */
#include "DesktopNotification.h"

namespace progress {
namespace {

DesktopNotifier& Notifier()
{
    static DesktopNotifier notifier;
    return notifier;
}

} // namespace

void NotifyDesktop(const QString& summary, const QString& body)
{
    if (Notifier())
        Notifier()(summary, body);
    else
        SendSystemNotification(summary, body);
}

void SetDesktopNotifier(DesktopNotifier notifier)
{
    Notifier() = std::move(notifier);
}

} // namespace progress
