#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// UDP on this machine alone: a socket that talks to one port of 127.0.0.1,
// free ports, and who holds a port.
namespace platform {

// A non-blocking UDP socket bound to a port of 127.0.0.1 that the system
// picks, and connected to one port of 127.0.0.1: the system sends only there
// and hands over only datagrams that come from there. Nothing can make it
// send anywhere else: the far end is always the loopback address, and Send
// checks that before every datagram.
class LoopbackUdp {
public:
    LoopbackUdp() = default;
    ~LoopbackUdp();
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    // Opens the socket towards 127.0.0.1:port (1..65535); 0, or the errno
    // of the failure. An open socket is closed first.
    int Open(int port);
    void Close();
    bool IsOpen() const { return m_handle >= 0; }
    // For an event loop to watch for datagrams; -1 when closed.
    int Descriptor() const { return m_handle; }

    // Sends one datagram; 0, or the errno of the failure (EDESTADDRREQ when
    // the far end is not 127.0.0.1, which can't happen).
    int Send(std::string_view bytes) const;

    // A datagram and where it came from (address in host order).
    struct Datagram {
        std::string bytes;
        std::uint32_t address = 0;
        int port = 0;
    };
    // The next datagram waiting, without waiting for one; nullopt when none
    // waits or on an error, whose errno goes to `error` (0 when none
    // waits; ECONNREFUSED when nothing listens at the far end).
    std::optional<Datagram> Receive(int& error) const;

    // The far end as the system has it: the address (host order) and port;
    // {0, 0} when closed.
    std::pair<std::uint32_t, int> Peer() const;

private:
    int m_handle = -1;
};

// 127.0.0.1 in host order.
inline constexpr std::uint32_t kLoopbackAddress = 0x7f000001;

// A UDP port that no socket of this machine holds at this moment, on any
// address; 0 when none could be had.
int FreeUdpPort();
// True when a UDP socket could be bound to the port on every address now.
bool UdpPortFree(int port);

// Who holds a UDP port: nothing, only programs of our own user, or (also)
// a program of another user's, or one whose owner can't be told.
enum class PortHolders { None, OurUser, OtherUser };

// The holders of every UDP socket of this machine bound to the port, on any
// address, IPv4 or IPv6; nullopt when the system's tables can't be read.
// On Windows from the system's UDP table (GetExtendedUdpTable) and the user
// of each owning process's token.
std::optional<PortHolders> UdpPortHolders(int port);

#ifndef _WIN32
// One line of the system's table of UDP sockets (/proc/net/udp and udp6).
struct UdpTableEntry {
    int localPort = 0;
    unsigned uid = 0;
};
// The entries of such a table's text; lines that don't read as one are
// passed over.
std::vector<UdpTableEntry> ParseUdpTable(std::string_view text);

// The owners (user ids) of every UDP socket of this machine bound to the
// port, on any address, IPv4 or IPv6; nullopt when the tables can't be read.
std::optional<std::vector<unsigned>> UdpPortOwners(int port);
#endif

} // namespace platform
