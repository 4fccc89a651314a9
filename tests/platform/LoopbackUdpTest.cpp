// UDP on this machine alone: the socket that talks to one port of
// 127.0.0.1, free ports and their owners; and the private file the game's
// password goes into.
#include "LoopbackUdp.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WaitUntil;
using testsupport::WriteFile;

namespace {

// A plain UDP socket bound to 127.0.0.1 (port 0: one the system picks).
class Peer {
public:
    // The address is in host byte order and is converted here. The port stays 0 from the zeroed
    // structure, so the system picks one, and getsockname() reads it back for Port(). The socket
    // doesn't block, which lets Take() poll it.
    explicit Peer(std::uint32_t address = kLoopbackAddress)
    {
        m_handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        ::bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
    }
    ~Peer() { ::close(m_handle); }
    // The destructor closes the descriptor, so a copy would close it a second time, perhaps after
    // the number had gone to another socket.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int Port() const { return m_port; }
    void SendTo(int port, const std::string& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(kLoopbackAddress);
        ::sendto(m_handle, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The next datagram and the port it came from, waiting a while for it.
    std::optional<std::pair<std::string, int>> Take() const
    {
        std::optional<std::pair<std::string, int>> got;
        WaitUntil([&] {
            // Room for the short messages of these tests. recvfrom() cuts a longer datagram to the
            // buffer and drops the rest.
            char buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(m_handle, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n >= 0 && ntohl(from.sin_addr.s_addr) == kLoopbackAddress)
                got.emplace(std::string(buffer, static_cast<std::size_t>(n)), ntohs(from.sin_port));
            return got.has_value();
        }, std::chrono::milliseconds(5000));
        return got;
    }

private:
    int m_handle = -1;
    int m_port = 0;
};

// The port the socket is bound to on our side.
int LocalPort(const LoopbackUdp& socket)
{
    // The system chooses this port when the socket is opened, so the test has to ask for it before
    // a peer can send anything there.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

// Polls Receive() until a datagram or an error arrives, for up to five seconds. An empty result
// with a nonzero error is a failure the socket reported; with error 0 the time simply ran out.
std::optional<LoopbackUdp::Datagram> Wait(const LoopbackUdp& socket, int& error)
{
    std::optional<LoopbackUdp::Datagram> got;
    WaitUntil([&] {
        got = socket.Receive(error);
        return got.has_value() || error != 0;
    }, std::chrono::milliseconds(5000));
    return got;
}

} // namespace

TEST(LoopbackUdp, TalksWithItsPortOf127001AndHearsNothingElse)
{
    Peer game;
    Peer stranger;
    LoopbackUdp socket;
    ASSERT_EQ(socket.Open(game.Port()), 0);
    EXPECT_EQ(socket.Peer(), std::make_pair(kLoopbackAddress, game.Port()));

    // A hex escape takes in every hex digit that follows. It ends before the "r" here, but a text
    // starting with a letter from a to f would have to be a separate literal.
    ASSERT_EQ(socket.Send("\xff\xff\xff\xffrcon x echo"), 0);
    const auto sent = game.Take();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->first, "\xff\xff\xff\xffrcon x echo");
    EXPECT_EQ(sent->second, LocalPort(socket));

    // Another port's datagram comes first and is never handed over.
    stranger.SendTo(LocalPort(socket), "from another port");
    game.SendTo(LocalPort(socket), "from the game");
    int error = -1;
    const std::optional<LoopbackUdp::Datagram> got = Wait(socket, error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->bytes, "from the game");
    EXPECT_EQ(got->address, kLoopbackAddress);
    EXPECT_EQ(got->port, game.Port());
    // The stranger's datagram must not turn up late either. Error 0 says that nothing is waiting,
    // not that the socket has failed.
    EXPECT_FALSE(socket.Receive(error));
    EXPECT_EQ(error, 0);
}

TEST(LoopbackUdp, TellsWhenNothingListensAndRefusesPortsThatCantBe)
{
    int port = 0;
    {
        // The block closes this socket again, which leaves the number of a port that was just in
        // use and that nothing listens on now.
        Peer gone;
        port = gone.Port();
    }
    LoopbackUdp socket;
    ASSERT_EQ(socket.Open(port), 0);
    // Sending succeeds although nobody is there, because UDP learns of it only from the system's
    // answer. The refusal then shows at the receive that follows.
    ASSERT_EQ(socket.Send("anyone?"), 0);
    int error = 0;
    EXPECT_FALSE(Wait(socket, error));
    EXPECT_EQ(error, ECONNREFUSED);

    // 65536 is one past the largest port and would become 0 if cut to 16 bits. All three must be
    // refused before a socket is opened, so Send() afterwards finds no descriptor and returns
    // EBADF.
    for (int bad : {0, -1, 65536}) {
        LoopbackUdp refused;
        EXPECT_EQ(refused.Open(bad), EINVAL) << bad;
        EXPECT_FALSE(refused.IsOpen());
        EXPECT_EQ(refused.Send("x"), EBADF);
    }
}

TEST(UdpPorts, AFreePortIsFreeUntilASocketHoldsItOnAnyAddress)
{
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(UdpPortFree(port));
    EXPECT_EQ(UdpPortOwners(port), std::vector<unsigned>{});
    EXPECT_EQ(UdpPortHolders(port), PortHolders::None);
    {
        const int held = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(kLoopbackAddress);
        ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_FALSE(UdpPortFree(port));
        // The socket belongs to this process, so the one owner listed is the user who runs the
        // test.
        EXPECT_EQ(UdpPortOwners(port), std::vector<unsigned>{static_cast<unsigned>(::getuid())});
        EXPECT_EQ(UdpPortHolders(port), PortHolders::OurUser);
        ::close(held);
    }
    // UDP keeps no waiting state after a close, so the port is free again at once.
    EXPECT_TRUE(UdpPortFree(port));
    EXPECT_FALSE(UdpPortFree(0));
}

TEST(UdpPorts, TheSystemsTablesAreRead)
{
    // As /proc/net/udp and /proc/net/udp6 show them.
    const std::string table =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref "
        "pointer drops\n"
        "  123: 0100007F:A0F2 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 4242 2 "
        "0000000000000000 0\n"
        "  124: 00000000:6D38 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4243 2 "
        "0000000000000000 0\n"
        "  125: 00000000000000000000000000000000:6D38 00000000000000000000000000000000:0000 07 "
        "00000000:00000000 00:00000000 00000000   105        0 4244 2 0000000000000000 0\n"
        "  126: 0100007F:ZZZZ 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1 2\n"
        "  127: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000  x1        0 1 2\n"
        "  128: 0100007F 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1 2\n"
        "not a line of the table\n"
        "\n";
    const std::vector<UdpTableEntry> entries = ParseUdpTable(table);
    // Of the rows only the first three count. The heading, a port that isn't hex, a user id with a
    // letter in it, an address without a port, a stray line and an empty one are passed over, and
    // none of them stops the parsing.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].localPort, 0xA0F2);
    EXPECT_EQ(entries[0].uid, 1000u);
    // The table writes ports in hex and user ids in decimal: 6D38 is 27960, while 1000 is read as
    // it stands. The third row has the longer IPv6 address and goes through the same parser.
    EXPECT_EQ(entries[1].localPort, 27960);
    EXPECT_EQ(entries[1].uid, 0u);
    EXPECT_EQ(entries[2].localPort, 27960);
    EXPECT_EQ(entries[2].uid, 105u);
}

TEST(WritePrivateFileAtomically, TheUserAloneCanReadItWhateverWasThere)
{
    TempFolder folder;
    // With no mask, a file made with a wider mode would keep it. The 0600 checked below must then
    // come from the function and not from the user's settings.
    const mode_t oldMask = ::umask(0);
    const std::filesystem::path file = folder / "orvane-rcon.cfg";
    WriteFile(file, "old, for everyone");
    ::chmod(file.c_str(), 0666);
    // The mask belongs to the whole process, so it is put back before the first ASSERT, which
    // would leave the test and skip the line.
    WriteResult written = WritePrivateFileAtomically(file, "set rconpassword \"secret\"\n");
    ::umask(oldMask);
    ASSERT_TRUE(written.ok) << written.errorText;
    struct stat st {};
    // lstat() looks at the entry itself, so a link at this path couldn't pass for a regular file.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // 07777 drops the file type and keeps the permission, set-id and sticky bits. The 0666 of the
    // file that was there before must not carry over.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(file), "set rconpassword \"secret\"\n");

    // A link in its place is replaced, and what it led to is left alone.
    const std::filesystem::path elsewhere = folder / "elsewhere";
    WriteFile(elsewhere, "untouched");
    std::filesystem::remove(file);
    std::filesystem::create_symlink(elsewhere, file);
    written = WritePrivateFileAtomically(file, "new");
    ASSERT_TRUE(written.ok) << written.errorText;
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadFile(file), "new");
    // Writing through the link would have put the new text here, in a file whose mode may let
    // others read it.
    EXPECT_EQ(ReadFile(elsewhere), "untouched");

    // No folder: the failure, and nothing left behind.
    written = WritePrivateFileAtomically(folder / "missing/orvane-rcon.cfg", "x");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.errorNumber, ENOENT);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // The two are the written file and "elsewhere". A temporary file left by the failed write, or
    // a newly made "missing" folder, would be a third entry.
    EXPECT_EQ(files, 2u);
}
