// The drain's system part on POSIX systems: connections waiting on a
// listener taken with accept4, and a forked background process that reads
// what is left when the program ends.
#include "ConnectionDrain.h"

#include "CSocket.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace net {

namespace {

// Closes every descriptor from `from` to `to`, both included.
void CloseRange(unsigned from, unsigned to)
{
    if (from <= to)
        ::syscall(SYS_close_range, from, to, 0);
}

// Runs in the background process: only calls that are safe after fork()
// in a program with threads, and no memory taken from the heap.
[[noreturn]] void DrainUntilClosed(pollfd* fds, int count)
{
    char buffer[16384];
    while (count > 0) {
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0)
            continue; // interrupted
        for (int i = 0; i < count;) {
            if (fds[i].revents == 0) {
                ++i;
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0 || (got < 0 && errno == EINTR)) {
                ++i;
                continue;
            }
            ::close(fds[i].fd);
            fds[i] = fds[--count];
        }
    }
    ::_exit(0);
}

} // namespace

void ConnectionDrain::ContinueInBackground()
{
    std::vector<int> handles;
    for (const std::unique_ptr<CSocket>& socket : m_sockets) {
        const long handle = socket->Release();
        if (handle >= 0)
            handles.push_back(static_cast<int>(handle));
    }
    m_sockets.clear();
    if (handles.empty())
        return;
    std::sort(handles.begin(), handles.end());
    std::vector<pollfd> fds;
    for (int handle : handles)
        fds.push_back(pollfd{handle, POLLIN, 0});

    // The background process says it has let go of the program's other
    // descriptors by closing its end of this pipe, so that when this
    // returns, a port the program listened on is free for its next run.
    int ready[2] = {-1, -1};
    if (::pipe2(ready, O_CLOEXEC) != 0)
        ready[0] = ready[1] = -1;
    std::vector<int> kept = handles;
    if (ready[1] >= 0)
        kept.push_back(ready[1]);
    std::sort(kept.begin(), kept.end());

    // Two forks, so the drain is nobody's child for long and leaves no
    // zombie behind, whether or not the program ends soon.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() != 0)
            ::_exit(0);
        ::setsid();
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGINT, &ignore, nullptr);
        ::sigaction(SIGHUP, &ignore, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        for (int standard = 0; standard < 3 && null >= 0; ++standard)
            ::dup2(null, standard);
        // Everything else of the program's is closed: a listening socket
        // kept open here would keep its port from the next run.
        unsigned next = 3;
        for (int handle : kept) {
            CloseRange(next, static_cast<unsigned>(handle) - 1);
            next = static_cast<unsigned>(handle) + 1;
        }
        CloseRange(next, ~0U);
        if (ready[1] >= 0)
            ::close(ready[1]);
        DrainUntilClosed(fds.data(), static_cast<int>(fds.size()));
    }
    for (int handle : handles)
        ::close(handle);
    if (ready[1] >= 0)
        ::close(ready[1]);
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        char byte;
        for (ssize_t got = 1; ready[0] >= 0 && got != 0;) {
            got = ::read(ready[0], &byte, 1);
            if (got < 0 && errno != EINTR)
                break;
        }
    }
    if (ready[0] >= 0)
        ::close(ready[0]);
}

void ConnectionDrain::TakeWaiting(const CSocket& listener)
{
    if (listener.State() != sckListening)
        return;
    const int handle = static_cast<int>(listener.SocketHandle());
    for (;;) {
        const int accepted = ::accept4(handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0)
            TakeHandle(accepted);
        else if (errno != EINTR && errno != ECONNABORTED)
            return;
    }
}

} // namespace net
