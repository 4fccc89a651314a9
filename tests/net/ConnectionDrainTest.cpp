// Connections that nobody serves any more are read to their end: the peer
// can send as much as it likes, and is closed on only after it closed.

#include "ConnectionDrain.h"
#include "CSocket.h"
#include "LoopbackPeer.h"
#include "PollPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
// Whether the far end has closed (or reset) the client's connection, within
// `waitMs`: Windows Sockets tell that by a read of nothing, looked at
// without taking it.
bool ClosedByFarEnd(int client, int waitMs = 0)
{
    WSAPOLLFD probe{static_cast<SOCKET>(client), POLLRDNORM, 0};
    if (::WSAPoll(&probe, 1, waitMs) != 1)
        return false;
    if ((probe.revents & (POLLHUP | POLLERR)) != 0)
        return true;
    char byte;
    return ::recv(static_cast<SOCKET>(client), &byte, 1, MSG_PEEK) <= 0;
}

void ShutdownSend(int client)
{
    ::shutdown(static_cast<SOCKET>(client), SD_SEND);
}

int ReceiveOne(int client)
{
    char byte;
    return ::recv(static_cast<SOCKET>(client), &byte, 1, 0);
}
#else
bool ClosedByFarEnd(int client, int waitMs = 0)
{
    pollfd probe{client, POLLRDHUP, 0};
    return ::poll(&probe, 1, waitMs) == 1 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ShutdownSend(int client)
{
    ::shutdown(client, SHUT_WR);
}

int ReceiveOne(int client)
{
    char byte;
    return static_cast<int>(::recv(client, &byte, 1, 0));
}
#endif

class Drain : public ::testing::Test {
protected:
    net::PollPump m_pump;
    net::ConnectionDrain m_drain;
    net::CSocket m_listener;
    std::vector<long> m_accepted;
    long m_port = loopback::UnusedPort();

    void SetUp() override
    {
        m_listener.OnConnectionRequest = [this](long id) { m_accepted.push_back(id); };
        ASSERT_TRUE(m_listener.Listen(m_port));
    }

    // A client and the handle the listener accepted for it.
    std::pair<int, long> Connection()
    {
        const std::size_t before = m_accepted.size();
        const int client = loopback::Connect(m_port);
        EXPECT_GE(client, 0);
        EXPECT_TRUE(m_pump.RunUntil([&] { return m_accepted.size() > before; }, 5000ms));
        return {client, m_accepted.empty() ? -1 : m_accepted.back()};
    }
};

TEST_F(Drain, ReadsEverythingAndClosesOnlyAfterThePeer)
{
    auto [client, handle] = Connection();
    // A served socket with data not yet taken, handed over as it is.
    net::CSocket served;
    served.Accept(handle);
    ASSERT_TRUE(loopback::SendAll(client, std::string(1000, 'a')));
    m_drain.Take(served);
    EXPECT_EQ(served.State(), net::sckClosed);
    EXPECT_EQ(served.SocketHandle(), -1);
    EXPECT_EQ(m_drain.Count(), 1u);

    const std::string block(65536, 'b');
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(loopback::SendAll(client, block)) << i;
        m_pump.RunOnce(0ms);
    }
    m_pump.RunUntil([] { return false; }, 20ms);
    EXPECT_FALSE(ClosedByFarEnd(client));
    ShutdownSend(client);
    EXPECT_TRUE(m_pump.RunUntil([this] { return m_drain.Count() == 0; }, 5000ms));
    EXPECT_EQ(ReceiveOne(client), 0) << "an orderly close, not a reset";
    loopback::Close(client);
}

TEST_F(Drain, APeerThatResetsIsLetGo)
{
    auto [client, handle] = Connection();
    m_drain.TakeHandle(handle);
    loopback::Reset(client);
    EXPECT_TRUE(m_pump.RunUntil([this] { return m_drain.Count() == 0; }, 5000ms));
}

TEST_F(Drain, TakesAtMostItsLimitAndLetsTheOldestGo)
{
    std::vector<int> clients;
    for (std::size_t i = 0; i <= net::ConnectionDrain::kMostConnections; ++i) {
        auto [client, handle] = Connection();
        clients.push_back(client);
        m_drain.TakeHandle(handle);
    }
    EXPECT_EQ(m_drain.Count(), net::ConnectionDrain::kMostConnections);
    EXPECT_TRUE(ClosedByFarEnd(clients.front(), 5000));
    EXPECT_FALSE(ClosedByFarEnd(clients.back()));
    for (int client : clients)
        loopback::Close(client);
    EXPECT_TRUE(m_pump.RunUntil([this] { return m_drain.Count() == 0; }, 5000ms));
}

// When the program ends, what is still being drained goes on in the
// background; the program's other sockets don't go with it.
TEST_F(Drain, GoesOnInTheBackgroundWhenTheProgramEnds)
{
    auto [client, handle] = Connection();
    m_drain.TakeHandle(handle);
    m_drain.ContinueInBackground();
    EXPECT_EQ(m_drain.Count(), 0u);
    m_listener.CloseSocket();

    const std::string block(65536, 'b');
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(loopback::SendAll(client, block)) << i;
    EXPECT_FALSE(ClosedByFarEnd(client));
    // The listening port is free again: the background drain doesn't hold it.
    net::CSocket again;
    EXPECT_TRUE(again.Listen(m_port));
    again.CloseSocket();

    ShutdownSend(client);
    EXPECT_EQ(ReceiveOne(client), 0) << "an orderly close, not a reset";
    loopback::Close(client);
}

TEST_F(Drain, ConnectionsNotYetAcceptedAreTakenBeforeTheirListenerCloses)
{
    // Nobody accepts: the clients wait in the listener's queue, where
    // closing the listener would reset them.
    m_listener.OnConnectionRequest = nullptr;
    net::CSocket quiet;
    ASSERT_TRUE(quiet.Listen(loopback::UnusedPort()));
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(loopback::Connect(quiet.LocalPort()));
    m_drain.TakeWaiting(quiet);
    quiet.CloseSocket();
    EXPECT_EQ(m_drain.Count(), 3u);
    for (int client : clients) {
        ASSERT_TRUE(loopback::SendAll(client, std::string(65536, 'c')));
        m_pump.RunOnce(0ms);
        EXPECT_FALSE(ClosedByFarEnd(client));
        loopback::Close(client);
    }
    EXPECT_TRUE(m_pump.RunUntil([this] { return m_drain.Count() == 0; }, 5000ms));
}

TEST_F(Drain, ASocketWithoutAConnectionIsJustClosed)
{
    net::CSocket listening;
    ASSERT_TRUE(listening.Listen(loopback::UnusedPort()));
    m_drain.Take(listening);
    EXPECT_EQ(listening.State(), net::sckClosed);
    EXPECT_EQ(m_drain.Count(), 0u);
}

} // namespace
