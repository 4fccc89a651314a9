// MSocketSupport: the service, the socket table with its channel, and
// resolutions, driven by the poll pump.

#include "CSocket.h"
#include "LoopbackPeer.h"
#include "MSocketSupport.h"
#include "PollPump.h"

#include <gtest/gtest.h>

#include <memory>

using namespace net;
using namespace std::chrono_literals;

// Exercises the counted service, the socket table and the host lookups of MSocketSupport with real
// handles and the system resolver. Registering needs a channel, so a test that expects it to
// succeed creates its PollPump first, and as the earliest local the pump also outlives the sockets
// declared after it. Lookup results reach the handlers while RunUntil turns the pump, which lets a
// test look at the pending state before it.
TEST(SocketService, StartsOnceAndIsReleasedByItsLastUser)
{
    EXPECT_FALSE(MSocketSupport::ServiceStarted());
    EXPECT_EQ(MSocketSupport::InitWinsockService(), 65507);
    EXPECT_EQ(MSocketSupport::InitWinsockService(), 65507);
    EXPECT_TRUE(MSocketSupport::ServiceStarted());
    MSocketSupport::FinalizeWinsockService();
    EXPECT_TRUE(MSocketSupport::ServiceStarted());
    MSocketSupport::FinalizeWinsockService();
    EXPECT_FALSE(MSocketSupport::ServiceStarted());

    // A registered socket keeps it even after its last user.
    PollPump pump;
    MSocketSupport::InitWinsockService();
    const int handle = loopback::FreshTcpSocket();
    ASSERT_TRUE(MSocketSupport::RegisterSocket(handle, nullptr));
    MSocketSupport::FinalizeWinsockService();
    EXPECT_TRUE(MSocketSupport::ServiceStarted());
    MSocketSupport::UnregisterSocket(handle);
    loopback::Close(handle);
    // Whether the service still runs after the unregistration is left open; one more start and
    // release must end with it stopped in either case.
    MSocketSupport::InitWinsockService();
    MSocketSupport::FinalizeWinsockService();
    EXPECT_FALSE(MSocketSupport::ServiceStarted());
}

TEST(SocketService, AnObjectOutlivingTheOneThatStartedItStillListens)
{
    PollPump pump;
    auto older = std::make_unique<CSocket>();
    ASSERT_TRUE(older->Listen(0));
    // Built while the older object still has its listener registered, so the service is already
    // running at this point and is then taken away before the newer one first listens.
    auto newer = std::make_unique<CSocket>();
    older.reset();  // unregisters the last socket and finalizes
    EXPECT_TRUE(newer->Listen(0));
    EXPECT_EQ(newer->State(), sckListening);
}

TEST(SocketTable, WindowLivesFromFirstRegistrationToLastUnregistration)
{
    PollPump pump;
    MSocketSupport::InitWinsockService();
    EXPECT_FALSE(MSocketSupport::UnregisterSocket(-1));
    EXPECT_FALSE(MSocketSupport::UnregisterSocket(5));
    EXPECT_FALSE(MSocketSupport::SocketWindowExists());

    const int first = loopback::FreshTcpSocket();
    const int second = loopback::FreshTcpSocket();
    ASSERT_TRUE(MSocketSupport::RegisterSocket(first, nullptr));
    ASSERT_TRUE(MSocketSupport::RegisterSocket(second, nullptr));
    EXPECT_TRUE(MSocketSupport::SocketWindowExists());
    // A handle of -1 is refused with entries in the table just as it was with none, and it takes
    // nothing out.
    EXPECT_FALSE(MSocketSupport::UnregisterSocket(-1));
    EXPECT_TRUE(MSocketSupport::UnregisterSocket(first));
    EXPECT_TRUE(MSocketSupport::SocketWindowExists());
    EXPECT_TRUE(MSocketSupport::UnregisterSocket(second));  // the window's destruction
    EXPECT_FALSE(MSocketSupport::SocketWindowExists());
    EXPECT_FALSE(MSocketSupport::SocketTableExists());
    EXPECT_FALSE(MSocketSupport::UnregisterSocket(second));

    // Unregistering left the handle open, so it can be registered again, and the window must come
    // back after its destruction.
    ASSERT_TRUE(MSocketSupport::RegisterSocket(first, nullptr));
    EXPECT_TRUE(MSocketSupport::SocketWindowExists());
    MSocketSupport::UnregisterSocket(first);
    loopback::Close(first);
    loopback::Close(second);
    MSocketSupport::FinalizeWinsockService();
}

TEST(SocketTable, RegistrationFailuresSetTheErrorWithoutRaising)
{
    // Opened before any pump exists, so the first registration fails for want of a channel and not
    // because of the handle.
    const int handle = loopback::FreshTcpSocket();
    // No channel: nothing can deliver notifications.
    EXPECT_FALSE(MSocketSupport::RegisterSocket(handle, nullptr));
    EXPECT_EQ(MSocketSupport::LastError().Number, 10004);
    EXPECT_EQ(MSocketSupport::LastError().Description, "The operation was canceled.");
    EXPECT_EQ(MSocketSupport::LastError().Source, "MSocketSupport.RegisterSocket");
    EXPECT_FALSE(MSocketSupport::SocketTableExists());
    loopback::Close(handle);

    // From here on there is a channel, so the next failure comes from the handle itself.
    PollPump pump;
    const int nonSocket = loopback::OpenNonSocket();
    ASSERT_NE(nonSocket, -1);
    EXPECT_FALSE(MSocketSupport::RegisterSocket(nonSocket, nullptr));
    EXPECT_EQ(MSocketSupport::LastError().Number, 10038);
    EXPECT_EQ(MSocketSupport::LastError().Description, "Socket operation on nonsocket.");
    EXPECT_EQ(MSocketSupport::LastError().Source, "MSocketSupport.RegisterSocket");
    // The entry stays until it is unregistered.
    EXPECT_TRUE(MSocketSupport::SocketTableExists());
    // Unlike the failure without a channel, which left no table, this one needs an unregistration
    // before the table goes.
    EXPECT_TRUE(MSocketSupport::UnregisterSocket(nonSocket));
    EXPECT_FALSE(MSocketSupport::SocketTableExists());
    loopback::CloseNonSocket(nonSocket);
}

TEST(Resolution, FailedLookupReachesItsObjectAndLeavesNoTables)
{
    PollPump pump;
    CSocket socket;
    std::vector<long> errors;
    socket.OnError = [&](long number, std::string&, long, const std::string&, const std::string&, long, bool&) {
        errors.push_back(number);
    };
    // Starts the lookup directly, without Connect; the error still has to arrive at the object
    // passed in. Names under .invalid are reserved and never resolve.
    const long request = MSocketSupport::ResolveHost("nothing-here.invalid", &socket);
    ASSERT_NE(request, 0);
    EXPECT_TRUE(MSocketSupport::ResolveTableExists());
    EXPECT_TRUE(MSocketSupport::HostBufferTableExists());
    ASSERT_TRUE(pump.RunUntil([&] { return !errors.empty(); }, 5s));
    EXPECT_EQ(errors, std::vector<long>{11001});
    EXPECT_EQ(socket.State(), sckError);
    // The socket is still alive, so it is the delivery of the result that empties both tables.
    EXPECT_FALSE(MSocketSupport::ResolveTableExists());
    EXPECT_FALSE(MSocketSupport::HostBufferTableExists());
}

TEST(Resolution, CompletionForADestroyedObjectIsDropped)
{
    PollPump pump;
    auto socket = std::make_unique<CSocket>();
    bool called = false;
    socket->OnError = [&](long, std::string&, long, const std::string&, const std::string&, long, bool&) {
        called = true;
    };
    socket->OnConnect = [&] { called = true; };
    // If the completion were still delivered, the connection would be refused on this unused port
    // and OnError would set the flag; a success would set it through OnConnect.
    socket->Connect("localhost", loopback::UnusedPort());
    EXPECT_EQ(socket->State(), sckResolvingHost);
    socket.reset();
    EXPECT_FALSE(MSocketSupport::ResolveTableExists());
    // The condition is never met, so the pump turns for the full 300 ms and a stray completion has
    // time to show up.
    pump.RunUntil([] { return false; }, 300ms);
    EXPECT_FALSE(called);
}

TEST(Resolution, OnlyTheLatestRequestOfAnObjectCounts)
{
    PollPump pump;
    CSocket server;
    ASSERT_TRUE(server.Listen(0));
    const long port = loopback::PortOf(server.SocketHandle());
    server.OnConnectionRequest = [&](long id) {
        server.CloseSocket();
        server.Accept(id);
    };

    CSocket client;
    std::vector<long> errors;
    bool connected = false;
    client.OnError = [&](long number, std::string&, long, const std::string&, const std::string&, long, bool&) {
        errors.push_back(number);
    };
    client.OnConnect = [&] { connected = true; };
    // Both calls are made before the pump turns, so the second replaces the first while that
    // lookup is still undelivered.
    client.Connect("first.invalid", port);
    client.Connect("localhost", port);
    // The two ends finish at different moments, so the wait is for both the client's event and the
    // server's state.
    ASSERT_TRUE(pump.RunUntil([&] { return connected && server.State() == sckConnected; }, 5s));
    // The failed first lookup was superseded and never reached the object.
    pump.RunUntil([] { return false; }, 100ms);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(client.State(), sckConnected);
    EXPECT_FALSE(MSocketSupport::ResolveTableExists());
}
