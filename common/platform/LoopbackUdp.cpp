#include "LoopbackUdp.h"

#include "TextFile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// The port is cut to 16 bits here, so callers check its range first. Port 0 leaves the choice to
// the system when the address is bound.
sockaddr_in LoopbackTo(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(kLoopbackAddress);
    return address;
}

// A UDP socket bound to the port (0: one the system picks) on every address;
// -1 when it can't be.
int BoundOnEveryAddress(int port)
{
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to the wildcard address also conflicts with a socket bound to a single IPv4 address,
    // so one bind tests them all.
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

// Splits at runs of blanks and tabs: "  12: A" gives "12:" and "A". The views point into `line`,
// which must outlive them.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Blanks at the end of the line leave nothing after them; this keeps an empty field from
        // being added.
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

} // namespace

LoopbackUdp::~LoopbackUdp()
{
    Close();
}

int LoopbackUdp::Open(int port)
{
    // Comes before the range check, so a call with a bad port also leaves the object closed.
    Close();
    if (port < 1 || port > 65535)
        return EINVAL;
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        return errno;
    const sockaddr_in local = LoopbackTo(0);
    const sockaddr_in far = LoopbackTo(port);
    // The bind fixes the sending address to loopback, and the connect sets the far end that Peer
    // reads back and send uses.
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(handle, reinterpret_cast<const sockaddr*>(&far), sizeof far) != 0) {
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(handle);
        return err;
    }
    // Stored only after every step has succeeded, so a failed Open leaves m_handle at -1.
    m_handle = handle;
    return 0;
}

void LoopbackUdp::Close()
{
    if (m_handle >= 0)
        ::close(m_handle);
    // Makes a second Close, such as the destructor's, do nothing.
    m_handle = -1;
}

int LoopbackUdp::Send(std::string_view bytes) const
{
    if (m_handle < 0)
        return EBADF;
    // Whatever the socket was made to be, nothing leaves this machine.
    const auto [address, port] = Peer();
    assert(address == kLoopbackAddress);
    // Repeats the assert's check for builds with NDEBUG, where the assert is gone. Peer's {0, 0}
    // for a failed lookup is refused here too.
    if (address != kLoopbackAddress || port == 0)
        return EDESTADDRREQ;
    for (;;) {
        // An empty datagram sends 0 bytes and still counts as success, hence >= 0. Only an
        // interrupting signal causes another try; a full send buffer is returned as an error.
        if (::send(m_handle, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

std::optional<LoopbackUdp::Datagram> LoopbackUdp::Receive(int& error) const
{
    error = 0;
    if (m_handle < 0) {
        error = EBADF;
        return std::nullopt;
    }
    // The largest datagram UDP carries.
    std::string buffer(65536, '\0');
    sockaddr_in from{};
    socklen_t length = sizeof from;
    for (;;) {
        const ssize_t n =
            ::recvfrom(m_handle, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Zero is a datagram without content, not an end of data as it would be on a stream.
        if (n >= 0) {
            buffer.resize(static_cast<std::size_t>(n));
            Datagram datagram;
            datagram.bytes = std::move(buffer);
            if (from.sin_family == AF_INET) {
                datagram.address = ntohl(from.sin_addr.s_addr);
                datagram.port = ntohs(from.sin_port);
            }
            return datagram;
        }
        if (errno == EINTR)
            continue;
        // Having nothing to read leaves `error` at 0, which is how a caller tells an idle socket
        // from a failed one.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = errno;
        return std::nullopt;
    }
}

std::pair<std::uint32_t, int> LoopbackUdp::Peer() const
{
    sockaddr_in far{};
    socklen_t length = sizeof far;
    if (m_handle < 0 || ::getpeername(m_handle, reinterpret_cast<sockaddr*>(&far), &length) != 0 ||
        far.sin_family != AF_INET)
        return {0, 0};
    return {ntohl(far.sin_addr.s_addr), ntohs(far.sin_port)};
}

int FreeUdpPort()
{
    const int handle = BoundOnEveryAddress(0);
    if (handle < 0)
        return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // After binding to port 0, only getsockname can tell which port the system picked.
    const int port = ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0
                         ? ntohs(address.sin_port)
                         : 0;
    ::close(handle);
    return port;
}

bool UdpPortFree(int port)
{
    if (port < 1 || port > 65535)
        return false;
    const int handle = BoundOnEveryAddress(port);
    if (handle < 0)
        return false;
    ::close(handle);
    return true;
}

std::vector<UdpTableEntry> ParseUdpTable(std::string_view text)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ..."
    // "  12: 0100007F:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 4242 ..."
    std::vector<UdpTableEntry> entries;
    for (const std::string& line : SplitLines(std::string(text))) {
        const std::vector<std::string_view> fields = Fields(line);
        // The heading is dropped because its first field, "sl", has no colon at the end. In the
        // rows the queue sizes are one field, as are the timer's two values, so the uid is field
        // 7.
        if (fields.size() < 8 || fields[0].empty() || fields[0].back() != ':')
            continue;
        const std::string_view local = fields[1];
        const std::size_t colon = local.rfind(':');
        if (colon == std::string_view::npos || colon + 1 >= local.size())
            continue;
        UdpTableEntry entry;
        const char* portEnd = local.data() + local.size();
        // The port is hexadecimal and the uid decimal: in the row above, 1F90 gives port 8080 and
        // the uid is 1000.
        const auto port = std::from_chars(local.data() + colon + 1, portEnd, entry.localPort, 16);
        const std::string_view uid = fields[7];
        const auto owner = std::from_chars(uid.data(), uid.data() + uid.size(), entry.uid, 10);
        // Both numbers must fill their whole field, so trailing characters reject the line. The
        // port is parsed as a signed int, which admits a minus sign, hence the test below 0.
        if (port.ec != std::errc() || port.ptr != portEnd || owner.ec != std::errc() ||
            owner.ptr != uid.data() + uid.size() || entry.localPort < 0 || entry.localPort > 65535)
            continue;
        entries.push_back(entry);
    }
    return entries;
}

std::optional<std::vector<unsigned>> UdpPortOwners(int port)
{
    std::vector<unsigned> owners;
    bool read = false;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table, std::ios::binary);
        if (!in)
            continue; // a system without IPv6 has no udp6 table
        std::ostringstream text;
        text << in.rdbuf();
        // One readable table is enough; the result is nullopt only when neither opens. An empty
        // list means that the port has no entry in what was read.
        read = true;
        for (const UdpTableEntry& entry : ParseUdpTable(text.str())) {
            if (entry.localPort == port)
                owners.push_back(entry.uid);
        }
    }
    if (!read)
        return std::nullopt;
    return owners;
}

std::optional<PortHolders> UdpPortHolders(int port)
{
    const std::optional<std::vector<unsigned>> owners = UdpPortOwners(port);
    if (!owners)
        return std::nullopt;
    // Must come before all_of, which is true for an empty list and would report a port nobody
    // holds as ours.
    if (owners->empty())
        return PortHolders::None;
    const unsigned us = ::getuid();
    return std::all_of(owners->begin(), owners->end(), [us](unsigned uid) { return uid == us; })
               ? PortHolders::OurUser
               : PortHolders::OtherUser;
}

} // namespace platform
