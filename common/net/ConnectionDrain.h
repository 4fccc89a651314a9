#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace net {

class CSocket;

// Connections that nobody serves any more, read to their end.
//
// A compiler that streams its feedback doesn't survive a listener that
// closes on it: its next write after our close raises SIGPIPE, which it
// doesn't ignore, and it dies in the middle of its stage. So a session that
// ends while its peer still sends (the user closed it, listened anew, or a
// new build took over the port), and a client that arrives while another is
// served, are handed here: their bytes are read and thrown away until the
// peer closes its end, and only then is the socket closed.
//
// Needs the socket layer's notification channel, like every CSocket.
class ConnectionDrain {
public:
    ConnectionDrain();
    // Closes whatever is still being drained.
    ~ConnectionDrain();
    ConnectionDrain(const ConnectionDrain&) = delete;
    ConnectionDrain& operator=(const ConnectionDrain&) = delete;

    // Takes over the connection of `socket`, which is left closed; its data
    // not yet taken is dropped. A socket without a connection is closed.
    void Take(CSocket& socket);
    // Takes over an accepted connection by its handle.
    void TakeHandle(long handle);
    // Takes over every connection still waiting to be accepted by a
    // listening socket that is about to close: closing it would reset them.
    void TakeWaiting(const CSocket& listener);

    // Connections being drained now.
    std::size_t Count() const { return m_sockets.size(); }

    // The program is ending: the connections still being drained are read
    // on to their ends in the background, so that closing the program kills
    // no compiler. On POSIX systems a process of their own does it, which
    // holds nothing else of the program's (no listening socket, no file) and
    // exits when they have ended; on Windows a thread does it, and the
    // process, its windows, listening sockets and files already gone, ends
    // only once they have. Nothing happens when nothing is being drained.
    void ContinueInBackground();

    // At most this many are drained at once; taking one more closes the
    // oldest, so a flood of clients can't pile up sockets.
    static constexpr std::size_t kMostConnections = 16;

private:
    void Drop(const CSocket* socket);

    std::vector<std::unique_ptr<CSocket>> m_sockets;
};

} // namespace net
