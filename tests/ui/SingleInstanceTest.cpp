// One running copy per user: a later start hands its request to the copy
// that listens, over the system's local channel (a socket file of this
// user's, or a named pipe whose name carries the user's identity).

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private:
    // A name of the test's own, so that a running program isn't disturbed.
    static QString Name()
    {
        return QStringLiteral("orvane-test-%1").arg(QCoreApplication::applicationPid());
    }

    // HandOver blocks while the listening copy answers from its event loop,
    // so it runs on a thread of its own.
    static bool HandOverWhileServing(const QString& name, const QByteArray& message)
    {
        bool taken = false;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            taken = ui::SingleInstance::HandOver(name, message, 5000);
            done = true;
        });
        // HandOver's own waits bound the thread's time.
        while (!done.load())
            QTest::qWait(10);
        sender.join();
        return taken;
    }

private slots:
    void theChannelNameCarriesTheUser()
    {
        const QString path = ui::SingleInstance::SocketPath(QStringLiteral("orvane"));
        QVERIFY(path.contains(QStringLiteral("orvane")));
        QCOMPARE(ui::SingleInstance::SocketPath(QStringLiteral("orvane")), path);
#ifdef _WIN32
        // The user's security identifier, e.g. S-1-5-21-...
        QVERIFY2(path.startsWith(QStringLiteral("orvane-S-1-")), qPrintable(path));
#endif
        QVERIFY(ui::SingleInstance::SocketPath(QStringLiteral("harkpost")) != path);
    }

    void aLaterStartHandsItsRequestToTheListeningCopy()
    {
        ui::SingleInstance first(Name());
        QVERIFY(first.Listen());
        QSignalSpy received(&first, &ui::SingleInstance::messageReceived);
        QVERIFY(HandOverWhileServing(Name(), QByteArray("open C:\\maps\\box.map")));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("open C:\\maps\\box.map"));

        // While it listens, no second copy can take the channel.
        ui::SingleInstance second(Name());
        QVERIFY(!second.Listen());
    }

    void requestsThatCantBeSentAreRefused()
    {
        ui::SingleInstance first(Name());
        QVERIFY(first.Listen());
        QSignalSpy received(&first, &ui::SingleInstance::messageReceived);
        // A line feed would end the request early; too long a request is cut.
        QVERIFY(!ui::SingleInstance::HandOver(Name(), QByteArray("two\nlines"), 2000));
        QVERIFY(!ui::SingleInstance::HandOver(Name(), QByteArray(ui::SingleInstance::kMaxMessage + 1, 'x'), 2000));
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 0);
    }

    void withNobodyListeningNothingIsHandedOverAndTheChannelIsFree()
    {
        QVERIFY(!ui::SingleInstance::HandOver(Name(), QByteArray("box.map"), 2000));
        {
            ui::SingleInstance ended(Name());
            QVERIFY(ended.Listen());
        }
        // The copy that ended let go of the channel.
        ui::SingleInstance next(Name());
        QVERIFY(next.Listen());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
