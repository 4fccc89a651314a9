// The drain's system part on Windows. There is no fork: what is still being
// drained when the program ends goes on in a thread of the program's own,
// and the process waits for that thread as it ends (after main returns, its
// windows, listening sockets and files already gone), so that the system
// doesn't reset the connections by closing them with unread data. A compiler
// whose stream is cut short by a reset sees its sends fail in the middle of
// its stage; read to its end, it finishes undisturbed.
#include "ConnectionDrain.h"

#include "CSocket.h"
#include "SocketCalls.h"

#include <mutex>
#include <thread>
#include <vector>

namespace net {

namespace {

// Reads the connections until each peer has closed its end (or reset it),
// closing each as it ends; then lets go of the socket service.
void DrainUntilClosed(std::vector<int> handles)
{
    char buffer[16384];
    std::vector<calls::PollEntry> entries;
    while (!handles.empty()) {
        entries.clear();
        for (int handle : handles)
            entries.push_back(calls::PollEntry{calls::System(handle), calls::kPollRead, 0});
        if (calls::Poll(entries, -1) < 0) {
            // Nothing can be waited for any more: the connections go as they are.
            for (int handle : handles)
                calls::Close(handle);
            break;
        }
        std::vector<int> open;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].revents == 0) {
                open.push_back(handles[i]);
                continue;
            }
            const long got = calls::Receive(handles[i], buffer, sizeof buffer);
            if (got > 0 || (got < 0 && calls::WouldBlock(calls::LastError())))
                open.push_back(handles[i]);
            else
                calls::Close(handles[i]);
        }
        handles.swap(open);
    }
    calls::FinishService();
}

// The drains that outlive the program's window. The process ends only
// once they have: this object is destroyed as the program exits, and waits
// for each.
class BackgroundDrains {
public:
    ~BackgroundDrains()
    {
        std::vector<std::thread> threads;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    void Start(const std::vector<int>& handles)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back(DrainUntilClosed, handles);
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

BackgroundDrains& Drains()
{
    static BackgroundDrains drains;
    return drains;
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
    // The thread holds the socket service for itself, so the program's own
    // end of it (which would reset every socket still open) waits for the
    // thread's.
    if (calls::StartService() != 0) {
        for (int handle : handles)
            calls::Close(handle);
        return;
    }
    try {
        Drains().Start(handles);
    } catch (...) {
        // No thread to be had: closing is all that is left.
        for (int handle : handles)
            calls::Close(handle);
        calls::FinishService();
    }
}

void ConnectionDrain::TakeWaiting(const CSocket& listener)
{
    if (listener.State() != sckListening)
        return;
    const SOCKET handle = calls::System(static_cast<int>(listener.SocketHandle()));
    for (;;) {
        const SOCKET accepted = ::accept(handle, nullptr, nullptr);
        if (accepted != INVALID_SOCKET) {
            // Non-blocking and kept from child processes, as every socket
            // of the layer is.
            u_long on = 1;
            ::ioctlsocket(accepted, FIONBIO, &on);
            ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
            TakeHandle(static_cast<long>(accepted));
            continue;
        }
        // A connection reset before it was taken is gone; look at the next.
        const int error = ::WSAGetLastError();
        if (error != WSAECONNRESET && error != WSAECONNABORTED && error != WSAEINTR)
            return;
    }
}

} // namespace net
