// CSocket over loopback, driven by the poll pump.

#include "CSocket.h"
#include "LoopbackPeer.h"
#include "MSocketSupport.h"
#include "PollPump.h"
#include "SocketCalls.h"

#include <gtest/gtest.h>

#include <thread>

using namespace net;
using namespace std::chrono_literals;

namespace {

// Runs a CSocket against plain loopback peers and checks the events, states and error numbers it
// gives back. In most tests a peer connects, sends, closes or resets, then the poll pump runs
// until a condition on the recorded results holds, and the expectations follow. The recording
// listener does the collecting: its handlers append to one event log and keep the values seen
// inside the event, since the socket's state may have moved on by the time a test looks. Handlers
// run while the pump turns, so a test that waits without pumping would not see them. After each
// fixture test the shared socket and resolve tables must be gone. The last test calls the lower
// socket functions directly and polls them by hand.
struct ErrorEvent {
    long number;
    std::string description;
    std::string source;
    long state;
};

// A CSocket used the way both programs use it: listen, take the connection
// into the same object, collect what arrives, and log every event.
class ProgramListener {
public:
    // With takeData false the arrival is logged but the bytes stay in the socket's buffer, so that
    // a test can peek at them and take them in portions itself.
    explicit ProgramListener(bool takeData = true)
    {
        // The handlers capture this, so the object has to stay where it was built; a copy or a
        // move would leave them writing to the old one.
        m_socket.OnConnectionRequest = [this](long requestID) {
            m_events.push_back("request");
            m_requestID = requestID;
            if (m_acceptAtOnce) {
                // The object still holds the listening socket here. It has to let go of it before
                // the accepted connection can move into the same object, and from then on further
                // clients are refused.
                m_socket.CloseSocket();
                m_socket.Accept(requestID);
            }
        };
        m_socket.OnDataArrival = [this, takeData](long bytesTotal) {
            m_events.push_back("data");
            m_lastBytesTotal = bytesTotal;
            if (takeData) {
                // A fresh empty string for each event matters: GetData leaves its argument alone
                // when nothing is buffered, so a reused string would append old bytes a second
                // time.
                std::string text;
                m_socket.GetData(text);
                m_received += text;
            }
        };
        m_socket.OnClose = [this] {
            m_events.push_back("close");
            // Read inside the handler to pin down that the socket already counts as closed when
            // OnClose is raised, which is what lets a program listen again right after.
            m_stateInClose = m_socket.State();
        };
        m_socket.OnError = [this](long number, std::string& description, long, const std::string& source,
                                  const std::string&, long, bool&) {
            m_events.push_back("error");
            // The state is taken during the event and the description copied, because both are
            // checked after the handler has returned.
            m_errors.push_back({number, description, source, m_socket.State()});
        };
    }

    // Listens on a free loopback port and returns it.
    long Listen()
    {
        // Port 0 lets the system choose. The chosen number is then read from the handle itself, so
        // it doesn't depend on what LocalPort reports.
        if (!m_socket.Listen(0))
            return -1;
        m_port = loopback::PortOf(m_socket.SocketHandle());
        return m_port;
    }

    bool Closed() const { return Count("close") > 0; }
    // Closed() reads the same log, so clearing m_events makes the listener forget an earlier close
    // as well.
    std::size_t Count(const std::string& event) const { return std::count(m_events.begin(), m_events.end(), event); }

    CSocket m_socket;
    long m_port = -1;
    // Set to false before the client connects to leave the request pending; the test then calls
    // CloseSocket and Accept itself with m_requestID.
    bool m_acceptAtOnce = true;
    long m_requestID = -1;
    // Keeps the count from the latest arrival and isn't lowered when data is taken, so waiting for
    // a particular value means waiting for that arrival.
    long m_lastBytesTotal = -1;
    long m_stateInClose = -1;
    std::string m_received;
    std::vector<std::string> m_events;
    std::vector<ErrorEvent> m_errors;
};

class CSocketTest : public ::testing::Test {
protected:
    // Gives false when the time runs out before the condition holds. Callers wrap it in
    // ASSERT_TRUE, so an event that never comes ends the test instead of hanging it.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        return m_pump.RunUntil(done, timeout);
    }
    // The condition is never true, so the pump runs for the whole time. This gives an unwanted
    // event, such as a second error or a late close, its chance to show before a test checks that
    // there was none.
    void PumpAWhile(std::chrono::milliseconds time = 100ms)
    {
        m_pump.RunUntil([] { return false; }, time);
    }
    // Every test leaves nothing registered once its objects are gone.
    void TearDown() override
    {
        // GoogleTest calls TearDown after the test body has returned, so sockets local to the body
        // are already destroyed. A CSocket made a member of this fixture would still be alive here
        // and might still be registered.
        EXPECT_FALSE(MSocketSupport::SocketTableExists());
        EXPECT_FALSE(MSocketSupport::ResolveTableExists());
    }

    PollPump m_pump;
};

// Makes text in which lost, repeated or swapped stretches show. The 7 steps through all 26
// letters: a, h, o, v, c and so on. That alone would repeat every 26 bytes, so i / 251 shifts the
// sequence by one letter per 251 bytes: index 251 gives (1757 + 1) % 26 = 16, a 'q', where it
// would have been a 'p'. The whole repeats after 251 * 26 = 6526 bytes.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

} // namespace

TEST_F(CSocketTest, PortInUseFailsAndAFreePortListensOnLoopbackOnly)
{
    // The holder keeps its port for the whole test, so both attempts below meet a port that is
    // really in use.
    const int holder = loopback::Listen();
    const long taken = loopback::PortOf(holder);

    CSocket socket;
    // The two calls report the same trouble differently: Listen returns false and leaves the state
    // closed, while Bind throws.
    EXPECT_FALSE(socket.Listen(taken));
    EXPECT_EQ(socket.State(), sckClosed);
    try {
        socket.Bind(taken, "127.0.0.1");
        ADD_FAILURE() << "Bind on a port in use succeeded";
    } catch (const SocketException& error) {
        // The expected numbers are Windows Sockets codes on every platform, here WSAEADDRINUSE,
        // and not the local errno values.
        EXPECT_EQ(error.Number(), 10048);
        EXPECT_EQ(error.Description(), "Address already in use.");
        EXPECT_EQ(error.Source(), "CSocket.Bind");
    }
    socket.CloseSocket();
    EXPECT_EQ(socket.SocketHandle(), -1);

    const long freePort = loopback::UnusedPort();
    EXPECT_TRUE(socket.Listen(freePort));
    EXPECT_EQ(socket.State(), sckListening);
    EXPECT_EQ(socket.LocalPort(), freePort);
    // The port and address are asked of the system as well as of the object, so a CSocket that
    // merely echoed the requested port would not pass.
    EXPECT_EQ(loopback::PortOf(socket.SocketHandle()), freePort);
    EXPECT_EQ(loopback::AddressOf(socket.SocketHandle()), "127.0.0.1");
    EXPECT_EQ(socket.LocalIP(), "127.0.0.1");
    socket.CloseSocket();
    EXPECT_EQ(socket.State(), sckClosed);
    loopback::Close(holder);
}

TEST_F(CSocketTest, ConnectionIsAcceptedIntoTheSameObjectAndASecondClientIsRefused)
{
    ProgramListener listener;
    const long port = listener.Listen();
    ASSERT_GT(port, 0);

    const int client = loopback::Connect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(Pump([&] { return listener.Count("request") == 1; }));
    CSocket& socket = listener.m_socket;
    EXPECT_GT(listener.m_requestID, 0);
    // The request ID is the handle of the accepted connection itself, and Accept takes it over
    // unchanged.
    EXPECT_EQ(socket.SocketHandle(), listener.m_requestID);
    EXPECT_EQ(socket.State(), sckConnected);
    EXPECT_EQ(socket.RemoteHostIP(), "127.0.0.1");
    // An accepted connection has no host name to report, so RemoteHost gives the address.
    EXPECT_EQ(socket.RemoteHost(), socket.RemoteHostIP());
    EXPECT_EQ(socket.RemotePort(), loopback::PortOf(client));
    EXPECT_EQ(socket.LocalPort(), port);
    EXPECT_EQ(socket.LocalIP(), "127.0.0.1");
    EXPECT_EQ(socket.LocalHostName(), socket.LocalIP());
    EXPECT_EQ(socket.Protocol(), 0);

    // The listening socket was closed for the accept.
    EXPECT_EQ(loopback::Connect(port), -1);
    // loopback::Connect restores errno after closing its handle, so this is still the error of the
    // failed connect.
    EXPECT_EQ(errno, ECONNREFUSED);

    loopback::Close(client);
    ASSERT_TRUE(Pump([&] { return listener.Closed(); }));
    EXPECT_EQ(listener.m_stateInClose, sckClosed);
}

TEST_F(CSocketTest, DataInManySmallPiecesRaisesOneEventPerReceive)
{
    ProgramListener listener;
    const int client = loopback::Connect(listener.Listen());
    ASSERT_TRUE(Pump([&] { return listener.m_socket.State() == sckConnected; }));

    std::string sent;
    for (int i = 0; i < 40; ++i) {
        const std::string piece = "<message>" + std::to_string(i) + "</message>";
        ASSERT_TRUE(loopback::SendAll(client, piece));
        sent += piece;
        // Waiting for each piece before sending the next is what makes the count of 40 exact. TCP
        // keeps no message boundaries, so pieces sent back to back could arrive together and raise
        // fewer events.
        ASSERT_TRUE(Pump([&] { return listener.m_received.size() == sent.size(); })) << i;
    }
    EXPECT_EQ(listener.m_received, sent);
    EXPECT_EQ(listener.Count("data"), 40u);
    EXPECT_EQ(listener.m_socket.BytesReceived(), 0);
    loopback::Close(client);
    ASSERT_TRUE(Pump([&] { return listener.Closed(); }));
}

TEST_F(CSocketTest, EveryByteArrivesBeforeOnCloseWhenTheClientSendsAndClosesAtOnce)
{
    ProgramListener listener;
    const long port = listener.Listen();
    const std::string payload = Pattern(3 << 20);
    // The client needs its own thread: 3 << 20 is 3145728 bytes, and its blocking send can stall
    // when the buffers fill, while this thread has to pump to empty them.
    std::thread client([&] {
        const int handle = loopback::Connect(port);
        loopback::SendAll(handle, payload);
        loopback::Close(handle);
    });
    // The result is kept and checked after the join. A failing ASSERT returns at once, and
    // destroying a std::thread that is still joinable ends the process.
    const bool closed = Pump([&] { return listener.Closed(); }, 10s);
    client.join();
    ASSERT_TRUE(closed);
    EXPECT_EQ(listener.m_received.size(), payload.size());
    // Compared as a bool so that a failure doesn't print megabytes of text.
    EXPECT_TRUE(listener.m_received == payload);
    EXPECT_EQ(listener.m_events.back(), "close");
    EXPECT_EQ(listener.Count("close"), 1u);
    EXPECT_EQ(listener.m_stateInClose, sckClosed);
    EXPECT_EQ(listener.m_socket.SocketHandle(), -1);

    // The programs listen again on the same port from OnClose's aftermath.
    EXPECT_TRUE(listener.m_socket.Listen(port));
}

TEST_F(CSocketTest, DataThatArrivedBeforeTheAcceptIsStillDelivered)
{
    ProgramListener listener;
    listener.m_acceptAtOnce = false;
    const int client = loopback::Connect(listener.Listen());
    ASSERT_TRUE(Pump([&] { return listener.Count("request") == 1; }));
    // Gives up the listening socket but not the pending connection, whose handle is held in
    // m_requestID.
    listener.m_socket.CloseSocket();
    ASSERT_TRUE(loopback::SendAll(client, "early bytes"));
    loopback::Close(client);
    // The bytes and the peer's close arrive while no CSocket has taken the connection, so both
    // must wait for the Accept.
    PumpAWhile(50ms);

    listener.m_socket.Accept(listener.m_requestID);
    ASSERT_TRUE(Pump([&] { return listener.Closed(); }));
    EXPECT_EQ(listener.m_received, "early bytes");
    // The whole log is compared, which also rules out a second data or close event and a close
    // ahead of the data.
    EXPECT_EQ(listener.m_events, (std::vector<std::string>{"request", "data", "close"}));
}

TEST_F(CSocketTest, AResetGivesOnErrorAndNoOnClose)
{
    ProgramListener listener;
    const int client = loopback::Connect(listener.Listen());
    ASSERT_TRUE(Pump([&] { return listener.m_socket.State() == sckConnected; }));
    loopback::Reset(client);
    ASSERT_TRUE(Pump([&] { return !listener.m_errors.empty(); }));
    // Time for a second error or a late OnClose to turn up; the counts below would catch either.
    PumpAWhile(50ms);

    ASSERT_EQ(listener.m_errors.size(), 1u);
    EXPECT_EQ(listener.m_errors[0].number, 10054);
    EXPECT_EQ(listener.m_errors[0].description, "Connection reset by peer.");
    // Unlike an orderly close, a reset leaves the state at sckError, already set when OnError
    // runs, though the handle is released just the same.
    EXPECT_EQ(listener.m_errors[0].state, sckError);
    EXPECT_EQ(listener.m_socket.State(), sckError);
    EXPECT_EQ(listener.m_socket.SocketHandle(), -1);
    EXPECT_EQ(listener.Count("close"), 0u);
}

TEST_F(CSocketTest, AResetBeforeTheAcceptStillGivesOnError)
{
    ProgramListener listener;
    listener.m_acceptAtOnce = false;
    const int client = loopback::Connect(listener.Listen());
    ASSERT_TRUE(Pump([&] { return listener.Count("request") == 1; }));
    listener.m_socket.CloseSocket();
    loopback::Reset(client);
    PumpAWhile(50ms);

    // Accept itself must not throw for a connection that is already reset; the failure comes later
    // through OnError, as for one reset after the accept.
    listener.m_socket.Accept(listener.m_requestID);
    ASSERT_TRUE(Pump([&] { return !listener.m_errors.empty(); }));
    EXPECT_EQ(listener.m_errors[0].number, 10054);
    EXPECT_EQ(listener.Count("close"), 0u);
}

TEST_F(CSocketTest, LocalCloseEndsWithOnCloseAfterThePeerClosesAndThePortListensAgain)
{
    ProgramListener listener;
    const long port = listener.Listen();
    const int client = loopback::Connect(port);
    ASSERT_TRUE(Pump([&] { return listener.m_socket.State() == sckConnected; }));

    listener.m_socket.CloseSocket();
    // Closing a connected socket only begins the close. The object stays in sckClosing and goes on
    // receiving until the peer has closed too, and OnClose comes then.
    EXPECT_EQ(listener.m_socket.State(), sckClosing);
    EXPECT_EQ(loopback::Receive(client, 1), "");  // the sending side is shut
    ASSERT_TRUE(loopback::SendAll(client, "last words"));
    loopback::Close(client);
    ASSERT_TRUE(Pump([&] { return listener.Closed(); }));
    EXPECT_EQ(listener.m_received, "last words");
    EXPECT_EQ(listener.m_stateInClose, sckClosed);

    // Our side of that connection now waits out TIME_WAIT on the port.
    EXPECT_TRUE(listener.m_socket.Listen(port));
}

TEST_F(CSocketTest, GetDataAndPeekDataTakeWhatTheyAreAskedFor)
{
    ProgramListener listener(false);
    const int client = loopback::Connect(listener.Listen());
    ASSERT_TRUE(Pump([&] { return listener.m_socket.State() == sckConnected; }));
    ASSERT_TRUE(loopback::SendAll(client, "0123456789"));
    CSocket& socket = listener.m_socket;
    ASSERT_TRUE(Pump([&] { return listener.m_lastBytesTotal == 10; }));
    EXPECT_EQ(socket.BytesReceived(), 10);

    // The buffer holds ten bytes and the calls go through it in turn. Both peeks leave all ten.
    // Taking 3 gives "012" and leaves 7, taking 2 as bytes gives '3' and '4' and leaves 5, and
    // asking for 20 gives the remaining "56789" without an error.
    Variant data;
    socket.PeekData(data);
    EXPECT_EQ(data, Variant{std::string("0123456789")});
    socket.PeekData(data, vbString, 4);
    EXPECT_EQ(data, Variant{std::string("0123")});
    socket.GetData(data, std::nullopt, 3);
    EXPECT_EQ(data, Variant{std::string("012")});
    EXPECT_EQ(socket.BytesReceived(), 7);
    socket.GetData(data, vbByteArray, 2);
    EXPECT_EQ(data, (Variant{std::vector<std::uint8_t>{'3', '4'}}));
    socket.GetData(data, std::nullopt, 20);
    EXPECT_EQ(data, Variant{std::string("56789")});
    EXPECT_EQ(socket.BytesReceived(), 0);

    // With an empty buffer GetData neither throws nor clears: the variable keeps its value and its
    // type, for a Variant and for a string alike.
    data = std::int32_t{42};
    socket.GetData(data);
    EXPECT_EQ(data, Variant{std::int32_t{42}});
    std::string text = "unchanged";
    socket.GetData(text);
    EXPECT_EQ(text, "unchanged");

    // Numbers come from the first bytes of what is taken.
    ASSERT_TRUE(loopback::SendAll(client, std::string("\x2a\x00\x00\x00\x01", 5)));
    ASSERT_TRUE(Pump([&] { return listener.m_lastBytesTotal == 5; }));
    // The first four bytes, 2a 00 00 00, are read lowest byte first and make 42. The fifth is
    // taken along and dropped, so nothing stays buffered.
    socket.GetData(data, vbLong);
    EXPECT_EQ(data, Variant{std::int32_t{42}});
    EXPECT_EQ(socket.BytesReceived(), 0);
    loopback::Close(client);
    ASSERT_TRUE(Pump([&] { return listener.Closed(); }));
}

TEST_F(CSocketTest, SendDataWithoutASocketAndProtocolWithASocket)
{
    CSocket socket;
    try {
        socket.SendData(std::string("x"));
        ADD_FAILURE() << "SendData without a socket succeeded";
    } catch (const SocketException& error) {
        EXPECT_EQ(error.Number(), 40006);
        EXPECT_EQ(error.Description(), "Wrong protocol or connection state for the requested transaction or request.");
        EXPECT_EQ(error.Source(), "CSocket.SendData");
    }

    socket.SetProtocol(1);
    EXPECT_EQ(socket.Protocol(), 1);
    socket.SetProtocol(0);
    ASSERT_TRUE(socket.Listen(0));
    // Once a socket exists the protocol is fixed: the call is ignored without an exception, and
    // the old value stays.
    socket.SetProtocol(1);
    EXPECT_EQ(socket.Protocol(), 0);
}

TEST_F(CSocketTest, ConnectByAddressAndByNameThenSend)
{
    ProgramListener server;
    const long port = server.Listen();

    CSocket client;
    int connects = 0;
    std::vector<std::pair<long, long>> progress;
    int completes = 0;
    client.OnConnect = [&] { ++connects; };
    client.OnSendProgress = [&](long sent, long left) { progress.emplace_back(sent, left); };
    client.OnSendComplete = [&] { ++completes; };

    client.Connect("127.0.0.1", port);
    EXPECT_EQ(client.State(), sckConnecting);
    // Both ends are awaited because the system can complete a connection before the listener has
    // accepted it, so OnConnect alone doesn't show that the server is ready.
    ASSERT_TRUE(Pump([&] { return connects == 1 && server.m_socket.State() == sckConnected; }));
    EXPECT_EQ(client.State(), sckConnected);
    EXPECT_EQ(client.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(client.LocalIP(), "127.0.0.1");
    EXPECT_EQ(client.LocalPort(), server.m_socket.RemotePort());
    EXPECT_FALSE(client.LocalHostName().empty());

    client.SendData(std::string("hello"));
    // Checked before the pump runs again: progress is reported from inside SendData, with 5 bytes
    // gone and 0 left.
    EXPECT_EQ(progress, (std::vector<std::pair<long, long>>{{5, 0}}));
    EXPECT_EQ(completes, 0);  // queued, not raised from inside SendData
    ASSERT_TRUE(Pump([&] { return server.m_received == "hello" && completes == 1; }));

    client.CloseSocket();
    ASSERT_TRUE(Pump([&] { return server.Closed(); }));
    server.m_socket.CloseSocket();

    // By name: resolved in the background, then connected.
    server.m_events.clear();
    ASSERT_TRUE(server.m_socket.Listen(port));
    CSocket named;
    bool namedConnected = false;
    named.OnConnect = [&] { namedConnected = true; };
    named.Connect("localhost", port);
    EXPECT_EQ(named.State(), sckResolvingHost);
    ASSERT_TRUE(Pump([&] { return namedConnected; }));
    EXPECT_EQ(named.State(), sckConnected);
    EXPECT_EQ(named.RemoteHostIP(), "127.0.0.1");
    // RemoteHost keeps the name that was asked for, while RemoteHostIP holds the address it
    // resolved to.
    EXPECT_EQ(named.RemoteHost(), "localhost");
}

TEST_F(CSocketTest, ConnectFailuresReachOnError)
{
    CSocket refused;
    std::vector<long> errors;
    auto record = [&](long number, std::string&, long, const std::string&, const std::string&, long, bool&) {
        errors.push_back(number);
    };
    refused.OnError = record;
    refused.Connect("127.0.0.1", loopback::UnusedPort());
    ASSERT_TRUE(Pump([&] { return !errors.empty(); }));
    // 10061 is the Windows Sockets code for a refused connection.
    EXPECT_EQ(errors, std::vector<long>{10061});
    EXPECT_EQ(refused.State(), sckError);

    errors.clear();
    CSocket unknown;
    unknown.OnError = record;
    // The .invalid domain is reserved and never resolves, so the lookup must fail. Connect still
    // returns normally, and the failure reaches OnError as 11001, host not found.
    unknown.Connect("no-such-host.invalid", 80);
    EXPECT_EQ(unknown.State(), sckResolvingHost);
    ASSERT_TRUE(Pump([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<long>{11001});
    EXPECT_EQ(unknown.State(), sckError);
    // Checked while the socket is still alive: a finished lookup must leave the tables by itself,
    // without waiting for the object to go.
    EXPECT_FALSE(MSocketSupport::ResolveTableExists());
    EXPECT_FALSE(MSocketSupport::HostBufferTableExists());

    CSocket nobody;
    try {
        // With no host set there is nothing to start, so this failure is thrown at once instead of
        // going through OnError.
        nobody.Connect();
        ADD_FAILURE() << "Connect without a host succeeded";
    } catch (const SocketException& error) {
        EXPECT_EQ(error.Number(), 10049);
        EXPECT_EQ(error.Source(), "CSocket.Connect");
    }
}

TEST_F(CSocketTest, LargeSendsQueueBehindEachOtherAndAllArrive)
{
    ProgramListener server;
    const long port = server.Listen();
    CSocket client;
    bool connected = false;
    long progressTotal = 0;
    long lastRemaining = -1;
    int completes = 0;
    client.OnConnect = [&] { connected = true; };
    client.OnSendProgress = [&](long sent, long left) {
        // Each report carries the bytes sent since the one before, so they have to be added up;
        // the remaining count is already a total.
        progressTotal += sent;
        lastRemaining = left;
    };
    client.OnSendComplete = [&] { ++completes; };
    client.Connect("127.0.0.1", port);
    ASSERT_TRUE(Pump([&] { return connected && server.m_socket.State() == sckConnected; }));

    // 16 << 20 is 16777216 bytes, meant to be more than the system takes at once, so that part of
    // it is still queued when the second send is made.
    const std::string first = Pattern(16 << 20);
    const std::string second = "and then the rest";
    client.SendData(first);
    EXPECT_GT(lastRemaining, 0) << "the loopback took 16 MB at once; the test shows nothing";
    client.SendData(second);
    const std::size_t total = first.size() + second.size();
    // The number of completions isn't pinned down: it is enough that one came and that all
    // 16777216 + 17 bytes arrived in order.
    ASSERT_TRUE(Pump([&] { return server.m_received.size() == total && completes > 0; }, 20s));
    EXPECT_TRUE(server.m_received == first + second);
    EXPECT_EQ(progressTotal, static_cast<long>(total));
    EXPECT_EQ(lastRemaining, 0);
}

TEST_F(CSocketTest, SendingToAClosedPeerRaisesInsteadOfKillingTheProcess)
{
    ProgramListener listener;
    const int client = loopback::Connect(listener.Listen());
    ASSERT_TRUE(Pump([&] { return listener.m_socket.State() == sckConnected; }));
    loopback::Reset(client);

    // The first send meets the reset, the next ones a broken pipe, which
    // would end the process with SIGPIPE if a send ever let it through.
    std::vector<long> numbers;
    // The pump doesn't run between these sends, so SendData itself meets the reset and no OnError
    // comes first.
    for (int i = 0; i < 5; ++i) {
        try {
            listener.m_socket.SendData(std::string(1000, 'x'));
        } catch (const SocketException& error) {
            numbers.push_back(error.Number());
        }
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), 10054);
    // 10058 is the Windows Sockets code for sending after a shutdown, which is how a broken pipe
    // is reported here.
    for (long number : numbers)
        EXPECT_TRUE(number == 10054 || number == 10058) << number;
}

TEST_F(CSocketTest, DatagramsTravelBothWaysWithTheSenderRecorded)
{
    CSocket receiver;
    receiver.SetProtocol(1);
    receiver.Bind(0, "127.0.0.1");
    const long port = loopback::PortOf(receiver.SocketHandle());
    std::vector<std::string> received;
    receiver.OnDataArrival = [&](long) {
        std::string text;
        // Takes one datagram per event. Datagrams keep their boundaries, so two sends give two
        // entries and are not joined as stream data could be.
        receiver.GetData(text);
        received.push_back(text);
    };

    CSocket sender;
    sender.SetProtocol(1);
    sender.SetRemoteHost("127.0.0.1");
    sender.SetRemotePort(port);
    int completes = 0;
    sender.OnSendComplete = [&] { ++completes; };
    // The sender was neither bound nor connected; a remote host and port are enough for a
    // datagram.
    sender.SendData(std::string("first datagram"));
    sender.SendData(std::int32_t{0x0A0B0C0D});
    ASSERT_TRUE(Pump([&] { return received.size() == 2 && completes == 2; }));
    EXPECT_EQ(received[0], "first datagram");
    // The number travels lowest byte first, so 0x0A0B0C0D arrives as 0D 0C 0B 0A. None of its
    // bytes is zero, so a plain literal can hold them.
    EXPECT_EQ(received[1], std::string("\x0D\x0C\x0B\x0A"));
    EXPECT_EQ(receiver.RemoteHostIP(), "127.0.0.1");
    EXPECT_EQ(receiver.RemotePort(), loopback::PortOf(sender.SocketHandle()));
    EXPECT_FALSE(receiver.RemoteHost().empty());

    // A name is resolved before the datagram goes.
    sender.SetRemoteHost("localhost");
    // Setting a new host drops the address of the old one, and it stays empty until the name is
    // resolved for the send.
    EXPECT_EQ(sender.RemoteHostIP(), "");
    sender.SendData(std::string("by name"));
    ASSERT_TRUE(Pump([&] { return received.size() == 3; }));
    EXPECT_EQ(received[2], "by name");
    EXPECT_EQ(sender.RemoteHostIP(), "127.0.0.1");

    // A connected datagram socket still hears from its peer.
    bool connected = false;
    std::string reply;
    sender.OnConnect = [&] { connected = true; };
    sender.OnDataArrival = [&](long) { sender.GetData(reply); };
    sender.Connect("127.0.0.1", port);
    ASSERT_TRUE(Pump([&] { return connected; }));
    receiver.SetRemoteHost("127.0.0.1");
    receiver.SetRemotePort(loopback::PortOf(sender.SocketHandle()));
    receiver.SendData(std::string("reply"));
    ASSERT_TRUE(Pump([&] { return reply == "reply"; }));
}

TEST_F(CSocketTest, BroadcastFollowsTheRemoteAddress)
{
    auto broadcastOn = [](const CSocket& socket) { return loopback::OptionOn(socket.SocketHandle(), SO_BROADCAST); };
    CSocket socket;
    socket.SetProtocol(1);
    socket.SetRemoteHost("127.255.255.255");
    ASSERT_NE(socket.SocketHandle(), -1);
    EXPECT_TRUE(broadcastOn(socket));
    socket.SetRemoteHost("127.0.0.1");
    EXPECT_FALSE(broadcastOn(socket));
}

TEST_F(CSocketTest, AnObjectMayDestroyItselfInItsOwnEvent)
{
    auto listener = std::make_unique<ProgramListener>();
    const int client = loopback::Connect(listener->Listen());
    ASSERT_TRUE(Pump([&] { return listener->m_socket.State() == sckConnected; }));
    bool gone = false;
    listener->m_socket.OnDataArrival = [&](long) {
        // Destroys the CSocket whose handler is running. The handler still writes to gone
        // afterwards, so it has to outlive the object that held it.
        listener.reset();
        gone = true;
    };
    ASSERT_TRUE(loopback::SendAll(client, "bye"));
    loopback::Close(client);
    ASSERT_TRUE(Pump([&] { return gone; }));
    // The client's close is still to be dealt with after the object has gone; pumping on shows
    // that nothing reaches for it.
    PumpAWhile(50ms);
}

// The build log listener holds the next stage's connection back only once
// the current one's peer has ended: that end must show while the bytes it
// sent before still wait, and a reset shows too.
TEST(SocketCalls, ThePeersEndShowsWhileItsBytesStillWait)
{
    const int listener = loopback::Listen();
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        const int client = loopback::Connect(loopback::PortOf(listener));
        long error = 0;
        int accepted = -1;
        // Set anew in each round, so the reset round has its full time however long the orderly
        // one took.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (accepted < 0 && error == 0 && std::chrono::steady_clock::now() < deadline) {
            accepted = calls::Accept(listener, error);
            std::this_thread::yield();
        }
        ASSERT_GE(accepted, 0) << error;
        EXPECT_FALSE(calls::PeerHasClosed(accepted));
        ASSERT_TRUE(loopback::SendAll(client, "last words"));
        // Waiting bytes alone must not count as an end, or a busy peer would look closed.
        EXPECT_FALSE(calls::PeerHasClosed(accepted));
        if (reset)
            loopback::Reset(client);
        else
            loopback::Close(client);
        bool closed = false;
        // The close or reset takes a moment to reach this side, so the question is repeated until
        // it shows or the time is up.
        while (!closed && std::chrono::steady_clock::now() < deadline + 5s) {
            closed = calls::PeerHasClosed(accepted);
            std::this_thread::yield();
        }
        EXPECT_TRUE(closed);
        // Checked for the orderly close alone, since a reset may discard bytes that were not yet
        // read.
        if (!reset) {
            EXPECT_GT(calls::PeekStream(accepted), 0); // the bytes wait all the same
        }
        calls::Close(accepted);
    }
    loopback::Close(listener);
}
