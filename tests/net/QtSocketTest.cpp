// CSocket driven by the Qt event loop, as the programs drive it.

#include "CSocket.h"
#include "LoopbackPeer.h"
#include "MSocketSupport.h"
#include "QtNotificationChannel.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <thread>

using namespace net;

// Runs CSocket against loopback peers and the system resolver while the QTRY macros turn the Qt
// event loop. Handlers that call Note count in m_offThread the calls made off the application's
// thread. Qt Test runs cleanup after each test function; it requires that count to be zero and
// both tables to be gone, so the sockets are locals that are destroyed before it looks.
class QtSocketTest : public QObject {
    Q_OBJECT

private slots:
    void listenerPathRunsOnTheUiThread();
    void resolutionsCompleteOnTheUiThread();
    void cleanup();

private:
    // Every event handler notes whether it ran on the thread of the loop.
    void Note() { m_offThread += QThread::currentThread() != qApp->thread(); }

    QtNotificationChannel m_channel;
    int m_offThread = 0;
};

void QtSocketTest::cleanup()
{
    QCOMPARE(m_offThread, 0);
    QVERIFY(!MSocketSupport::SocketTableExists());
    QVERIFY(!MSocketSupport::ResolveTableExists());
}

void QtSocketTest::listenerPathRunsOnTheUiThread()
{
    CSocket socket;
    std::string received;
    int closes = 0;
    long stateInClose = -1;
    socket.OnConnectionRequest = [&](long requestID) {
        Note();
        // The object that listened takes the connection itself, so its listening handle is closed
        // before Accept; the session loop must therefore listen again on the same port.
        socket.CloseSocket();
        socket.Accept(requestID);
    };
    socket.OnDataArrival = [&](long) {
        Note();
        std::string text;
        socket.GetData(text);
        received += text;
    };
    socket.OnClose = [&] {
        Note();
        ++closes;
        stateInClose = socket.State();
    };
    QVERIFY(socket.Listen(0));
    const long port = loopback::PortOf(socket.SocketHandle());

    // Two sessions on the same port, the second after listening again, as
    // the programs do for each compile stage.
    for (int session = 1; session <= 2; ++session) {
        const std::string stream = "<message>session " + std::to_string(session) + "</message>" + std::string(100000, 'x');
        // The peer's sockets block, so it has a thread of its own while this one keeps turning the
        // event loop.
        std::thread client([port, stream] {
            const int handle = loopback::Connect(port);
            // For session 1 the stream is 28 + 100000 bytes: 100 pieces of 999 and a last one of
            // 128, so the text has to be gathered over many arrivals.
            for (std::size_t at = 0; at < stream.size(); at += 999)
                loopback::SendAll(handle, stream.substr(at, 999));
            loopback::Close(handle);
        });
        QTRY_VERIFY_WITH_TIMEOUT(closes == session, 10000);
        client.join();
        QCOMPARE(stateInClose, long(sckClosed));
        QVERIFY(received == stream);
        received.clear();
        QVERIFY(socket.Listen(port));
    }
}

void QtSocketTest::resolutionsCompleteOnTheUiThread()
{
    CSocket server;
    QVERIFY(server.Listen(0));
    const long port = loopback::PortOf(server.SocketHandle());
    server.OnConnectionRequest = [&](long requestID) {
        server.CloseSocket();
        server.Accept(requestID);
    };

    CSocket client;
    bool connected = false;
    client.OnConnect = [&] {
        Note();
        connected = true;
    };
    client.Connect("localhost", port);
    // Checked before the event loop turns again, while the lookup is still pending.
    QCOMPARE(client.State(), long(sckResolvingHost));
    QTRY_VERIFY_WITH_TIMEOUT(connected && server.State() == sckConnected, 5000);
    QCOMPARE(client.RemoteHostIP(), std::string("127.0.0.1"));

    CSocket unknown;
    long errorNumber = 0;
    std::string errorText;
    unknown.OnError = [&](long number, std::string& description, long, const std::string&, const std::string&, long,
                          bool&) {
        Note();
        errorNumber = number;
        errorText = description;
    };
    unknown.Connect("no-such-host.invalid", 80);
    QTRY_VERIFY_WITH_TIMEOUT(errorNumber != 0, 5000);
    QCOMPARE(errorNumber, 11001L);
    QCOMPARE(errorText, std::string("Host not found."));
    QCOMPARE(unknown.State(), long(sckError));
    // Client and unknown still exist here, so the table went with the finished lookups and not
    // with the objects.
    QVERIFY(!MSocketSupport::ResolveTableExists());
}

// Creates a QCoreApplication, whose thread Note compares against, without needing a display.
QTEST_GUILESS_MAIN(QtSocketTest)
#include "QtSocketTest.moc"
