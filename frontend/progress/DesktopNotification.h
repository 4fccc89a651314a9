#pragma once

#include <QString>

#include <functional>

// Desktop notifications through the freedesktop notification service
// ("org.freedesktop.Notifications" on the session bus).
namespace progress {

// Shows a notification when a session bus offers the service; does nothing,
// silently, when there is no session bus or no such service. Never waits
// for the service's answer.
void NotifyDesktop(const QString& summary, const QString& body);

// The freedesktop sender itself: false when there is no session bus to send
// it to.
bool SendFreedesktopNotification(const QString& summary, const QString& body);

// Replaces what NotifyDesktop does (tests record the notifications); an
// empty function restores the freedesktop sender.
using DesktopNotifier = std::function<void(const QString& summary, const QString& body)>;
void SetDesktopNotifier(DesktopNotifier notifier);

} // namespace progress
