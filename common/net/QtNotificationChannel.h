#pragma once

#include "NotificationChannel.h"

#include <QObject>
#include <unordered_map>

class QSocketNotifier;

namespace net {

// The notification channel of the programs: a QSocketNotifier per watched
// socket and direction, and posted calls queued to the Qt event loop, so
// every socket event runs on the thread that created the channel (the
// user-interface thread).
//
// A program creates one after its QApplication and keeps it until the event
// loop has ended, destroying it after every CSocket:
//
//     QApplication app(argc, argv);
//     net::QtNotificationChannel socketChannel;
//     frmMain window;
//     window.show();
//     return app.exec();
class QtNotificationChannel : public NotificationChannel {
public:
    QtNotificationChannel();
    ~QtNotificationChannel() override;
    QtNotificationChannel(const QtNotificationChannel&) = delete;
    QtNotificationChannel& operator=(const QtNotificationChannel&) = delete;

    void Watch(int socketHandle, bool read, bool write) override;
    void Unwatch(int socketHandle) override;
    void Post(std::function<void()> call) override;

private:
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    QSocketNotifier* MakeNotifier(int socketHandle, bool forRead);
    static void Retire(QSocketNotifier* notifier);

    QObject m_context;
    std::unordered_map<int, Notifiers> m_notifiers;
};

} // namespace net
