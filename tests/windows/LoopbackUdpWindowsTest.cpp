// The loopback UDP socket on Windows Sockets: it talks with its port of
// 127.0.0.1 alone, tells when nothing listens there, and who holds a port
// is read from the system's UDP table.
#include "LoopbackUdp.h"

#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>

using namespace platform;
using testsupport::WaitUntil;

namespace {

// Peer calls Winsock directly, which needs a successful WSAStartup in the process first; each one
// is paired with a WSACleanup. Sockets are locals of the test bodies, so they are closed before
// TearDown runs.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data{};
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { ::WSACleanup(); }
};

// A plain UDP socket bound to 127.0.0.1 (port 0: one the system picks).
class Peer {
public:
    explicit Peer(int port = 0)
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<u_short>(port));
        local.sin_addr.s_addr = htonl(kLoopbackAddress);
        // A port that is taken leaves m_bound false instead of failing here; the caller checks
        // Bound().
        m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        // With port 0 the system picks the number during bind, so it is only known by reading the
        // address back.
        int length = sizeof local;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
        // Receive polls this socket, so recvfrom has to return at once when nothing waits instead
        // of holding up the test.
        u_long nonBlocking = 1;
        ::ioctlsocket(m_socket, FIONBIO, &nonBlocking);
    }
    ~Peer() { ::closesocket(m_socket); }
    // A copy would close the same socket a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Bound() const { return m_bound; }
    int Port() const { return m_port; }
    void SendTo(int port, const std::string& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<u_short>(port));
        to.sin_addr.s_addr = htonl(kLoopbackAddress);
        ::sendto(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    // The next datagram and the port it came from; nullopt when none came.
    std::optional<std::pair<std::string, int>> Receive() const
    {
        std::optional<std::pair<std::string, int>> got;
        WaitUntil([&] {
            char buffer[2048];
            sockaddr_in from{};
            int length = sizeof from;
            const int n = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Zero is a datagram without bytes and counts as received; a negative result means
            // nothing was read yet.
            if (n >= 0)
                got = std::make_pair(std::string(buffer, static_cast<size_t>(n)), static_cast<int>(ntohs(from.sin_port)));
            return got.has_value();
        });
        return got;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    bool m_bound = false;
    int m_port = 0;
};

// Polls until a datagram or an error comes, for three seconds. No datagram with error 0 means
// "nothing yet", so both have to be looked at. The assignment in the condition keeps the datagram
// that ended the wait.
std::optional<LoopbackUdp::Datagram> Wait(const LoopbackUdp& socket, int& error)
{
    std::optional<LoopbackUdp::Datagram> got;
    WaitUntil([&] { return (got = socket.Receive(error)).has_value() || error != 0; }, std::chrono::seconds(3));
    return got;
}

TEST_F(Sockets, TalksWithItsPortOf127001AndHearsNothingElse)
{
    Peer game;
    Peer stranger;
    LoopbackUdp socket;
    ASSERT_EQ(socket.Open(game.Port()), 0);
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_GE(socket.Descriptor(), 0);
    EXPECT_EQ(socket.Peer(), std::make_pair(kLoopbackAddress, game.Port()));

    ASSERT_EQ(socket.Send("rcon status"), 0);
    // The sender's port in this datagram is the only way the test learns which port the socket
    // under test uses; both replies below go there.
    const std::optional<std::pair<std::string, int>> heard = game.Receive();
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->first, "rcon status");

    // Only the game's datagrams are handed over.
    stranger.SendTo(heard->second, "not for you");
    // Sent after the stranger's, so a socket that let strangers in would hand over the wrong text
    // first.
    game.SendTo(heard->second, "print ok");
    int error = 0;
    const std::optional<LoopbackUdp::Datagram> got = Wait(socket, error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->bytes, "print ok");
    EXPECT_EQ(got->address, kLoopbackAddress);
    EXPECT_EQ(got->port, game.Port());
    // An empty queue is no error. This also shows that the stranger's datagram wasn't just waiting
    // behind the game's.
    EXPECT_FALSE(socket.Receive(error));
    EXPECT_EQ(error, 0);
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Send("x"), EBADF);
}

TEST_F(Sockets, RefusesPortsThatCantBe)
{
    // Valid ports run from 1 to 65535. Cut to 16 bits, 65536 would turn into 0 and -1 into 65535,
    // so the range must be checked before the number is narrowed.
    for (int bad : {0, -1, 65536}) {
        LoopbackUdp refused;
        EXPECT_EQ(refused.Open(bad), EINVAL) << bad;
        EXPECT_FALSE(refused.IsOpen());
        EXPECT_EQ(refused.Send("x"), EBADF);
    }
}

TEST_F(Sockets, TellsWhenNothingListens)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine's connected UDP sockets don't report the port unreachable (WSAECONNRESET)";
    // The inner scope closes the peer's socket, which leaves a port number that was just in use
    // and that nobody should be listening on now.
    int port = 0;
    {
        Peer gone;
        port = gone.Port();
    }
    LoopbackUdp socket;
    ASSERT_EQ(socket.Open(port), 0);
    // Sending succeeds because UDP waits for no answer; the refusal comes back later and shows up
    // when receiving.
    ASSERT_EQ(socket.Send("anyone?"), 0);
    int error = 0;
    EXPECT_FALSE(Wait(socket, error));
    EXPECT_EQ(error, ECONNREFUSED);
}

TEST_F(Sockets, AFreePortIsFreeUntilASocketOfOursHoldsIt)
{
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(UdpPortFree(port));
    EXPECT_EQ(UdpPortHolders(port), PortHolders::None);
    {
        const Peer held(port);
        // Another program could take the port between the query and this bind, hence the check.
        ASSERT_TRUE(held.Bound());
        EXPECT_FALSE(UdpPortFree(port));
        // Wine's UDP table names no owning process (pid 0), which is never
        // taken for ours.
        EXPECT_EQ(UdpPortHolders(port), testsupport::UnderWine() ? PortHolders::OtherUser : PortHolders::OurUser);
    }
    EXPECT_TRUE(UdpPortFree(port));
    EXPECT_EQ(UdpPortHolders(port), PortHolders::None);
    EXPECT_FALSE(UdpPortFree(0));
}

} // namespace
