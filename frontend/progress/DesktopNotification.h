#pragma once

#include <QString>

#include <functional>

// Desktop notifications: on Linux through the freedesktop notification
// service ("org.freedesktop.Notifications" on the session bus), on Windows
// as a balloon of the program's icon in the notification area (the tray).
// One file per system (DesktopNotificationDBus.cpp,
// DesktopNotificationWindows.cpp).
namespace progress {

// Shows a notification when the desktop offers a way to (a session bus with
// the service, or a notification area); does nothing, silently, when it
// doesn't. Never waits for an answer.
void NotifyDesktop(const QString& summary, const QString& body);

// The system's sender itself: false when there is nothing to send it to.
bool SendSystemNotification(const QString& summary, const QString& body);

#ifndef _WIN32
// The freedesktop sender: false when there is no session bus to send it to.
bool SendFreedesktopNotification(const QString& summary, const QString& body);
#endif

// Replaces what NotifyDesktop does (tests record the notifications); an
// empty function restores the freedesktop sender.
using DesktopNotifier = std::function<void(const QString& summary, const QString& body)>;
void SetDesktopNotifier(DesktopNotifier notifier);

} // namespace progress
