/*
 * Implements the notification channel on the Qt event loop. Watch creates a notifier per direction
 * on first need and afterwards just switches it on or off, while Unwatch retires both. An
 * activated notifier reports its one direction to MSocketSupport::HandleReadiness. Notifiers and
 * posted calls hang on m_context, whose thread is the one that runs them.
 */
#include "QtNotificationChannel.h"

#include "MSocketSupport.h"

#include <QMetaObject>
#include <QSocketNotifier>

namespace net {

QtNotificationChannel::QtNotificationChannel()
{
    MSocketSupport::SetNotificationChannel(this);
}

QtNotificationChannel::~QtNotificationChannel()
{
    // Detaches while the notifier map is still whole. Notifiers whose deferred deletion has not
    // run by the end are deleted with m_context, their parent.
    MSocketSupport::SetNotificationChannel(nullptr);
    for (auto& [socketHandle, notifiers] : m_notifiers) {
        Retire(notifiers.read);
        Retire(notifiers.write);
    }
}

QSocketNotifier* QtNotificationChannel::MakeNotifier(int socketHandle, bool forRead)
{
    auto* notifier =
        new QSocketNotifier(socketHandle, forRead ? QSocketNotifier::Read : QSocketNotifier::Write, &m_context);
    // A new QSocketNotifier starts enabled; Watch decides its state once it is stored.
    notifier->setEnabled(false);
    QObject::connect(notifier, &QSocketNotifier::activated, &m_context, [socketHandle, forRead] {
        MSocketSupport::HandleReadiness(socketHandle, forRead, !forRead);
    });
    return notifier;
}

void QtNotificationChannel::Retire(QSocketNotifier* notifier)
{
    if (!notifier)
        return;
    // Disabling takes it out of the event dispatcher at once, pending
    // activations included; deleting waits, since this may run inside the
    // notifier's own signal.
    notifier->setEnabled(false);
    notifier->deleteLater();
}

void QtNotificationChannel::Watch(int socketHandle, bool read, bool write)
{
    Notifiers& notifiers = m_notifiers[socketHandle];
    if (read && !notifiers.read)
        notifiers.read = MakeNotifier(socketHandle, true);
    if (write && !notifiers.write)
        notifiers.write = MakeNotifier(socketHandle, false);
    if (notifiers.read)
        notifiers.read->setEnabled(read);
    if (notifiers.write)
        notifiers.write->setEnabled(write);
}

void QtNotificationChannel::Unwatch(int socketHandle)
{
    auto it = m_notifiers.find(socketHandle);
    if (it == m_notifiers.end())
        return;
    Retire(it->second.read);
    Retire(it->second.write);
    m_notifiers.erase(it);
}

void QtNotificationChannel::Post(std::function<void()> call)
{
    // The queued connection defers the call to a later turn of the loop even when posted from the
    // same thread.
    QMetaObject::invokeMethod(&m_context, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

} // namespace net
