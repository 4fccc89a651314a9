// The console on Windows: its mode and window, and its control events
// (Ctrl+C, Ctrl+Break, the window closed, log-off, shut-down) handed to the
// event loop through a loopback datagram socket it can watch.
#include "Terminal.h"
#include "WindowsText.h"

#include <winsock2.h>
#include <windows.h>

#include <mutex>

namespace platform {

// GetConsoleMode fails for a pipe or a file, so redirected output returns false here before any
// mode is changed. The other mode bits are kept when the sequence bit is added, and the bit isn't
// taken back afterwards.
bool OutputIsTerminal()
{
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || output == nullptr || !::GetConsoleMode(output, &mode))
        return false;
    // The bars move the cursor with the terminal's sequences; a console
    // that can't take them gets plain lines.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        // The window's edges are both inclusive, hence the + 1: Left 0 and Right 119 give 120
        // columns. This measures the visible window, not the screen buffer, which may be wider.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0)
            return columns;
    }
    return 80;
}

namespace {

// The console's handler runs on a thread of the system's; it sends the
// request's number to the socket the event loop watches.
std::mutex g_stopMutex;
// Guarded by g_stopMutex, as is g_receiverAddress. INVALID_SOCKET means that nobody is listening,
// and the handler then declines the event. They are globals because the system calls the handler
// without passing it an object.
SOCKET g_sender = INVALID_SOCKET;
sockaddr_in g_receiverAddress {};

// Log-off and shut-down both come through the default case and count as requests to terminate.
int RequestOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return kStopInterrupt;
    case CTRL_CLOSE_EVENT: return kStopHangUp;
    default: return kStopTerminate;
    }
}

// Runs beside the event loop, so it touches only the two globals, and under the lock. FALSE passes
// the event on to the next handler, in the end the system's own, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const std::lock_guard<std::mutex> lock(g_stopMutex);
    if (g_sender == INVALID_SOCKET)
        return FALSE;
    // One datagram of one byte for each request, so requests never merge and Take can read them
    // one by one.
    const char byte = static_cast<char>(RequestOf(event));
    ::sendto(g_sender, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&g_receiverAddress), sizeof g_receiverAddress);
    return TRUE;
}

std::string SocketErrorText(const char* what)
{
    return std::string(what) + " (Windows Sockets error " + std::to_string(::WSAGetLastError()) + ")";
}

} // namespace

// `started` records that WSAStartup succeeded and needs its WSACleanup; `watching` records that
// the console handler is registered. They are separate because construction can fail between the
// two.
struct StopRequests::State {
    bool started = false;
    bool watching = false;
    SOCKET receiver = INVALID_SOCKET;
};

// Each step that fails leaves its reason in m_error and returns with `watching` still false; what
// was opened by then is released by the destructor.
StopRequests::StopRequests() : m_state(std::make_unique<State>())
{
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        m_error = "Windows Sockets can't be started";
        return;
    }
    m_state->started = true;
    m_state->receiver = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_state->receiver == INVALID_SOCKET) {
        m_error = SocketErrorText("no socket");
        return;
    }
    // The port stays 0, so the system picks a free one at bind; getsockname then writes the chosen
    // port into `address`, which becomes the handler's destination. Binding to the loopback
    // address keeps the socket unreachable from other machines.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Take reads until nothing is left, so the last recv must fail at once instead of blocking the
    // event loop.
    u_long nonBlocking = 1;
    if (::bind(m_state->receiver, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_state->receiver, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::ioctlsocket(m_state->receiver, FIONBIO, &nonBlocking) != 0) {
        m_error = SocketErrorText("no loopback socket");
        return;
    }
    const SOCKET sender = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sender == INVALID_SOCKET) {
        m_error = SocketErrorText("no socket");
        return;
    }
    {
        // Sender and address change together under the lock, so the handler can't pair a new
        // socket with an old port. A sender left by an earlier object is closed, and events go to
        // the newest receiver from here on.
        const std::lock_guard<std::mutex> lock(g_stopMutex);
        if (g_sender != INVALID_SOCKET)
            ::closesocket(g_sender);
        g_sender = sender;
        g_receiverAddress = address;
    }
    // Registered last, when the sockets and globals are ready for an event that comes right away.
    if (!::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
        m_error = "the console's events can't be watched (Windows error " + std::to_string(::GetLastError()) + ")";
        return;
    }
    m_state->watching = true;
}

// The handler is unregistered first, then the sender closed under the lock, which waits for a
// handler still inside sendto. WSACleanup comes last, after the sockets are closed.
StopRequests::~StopRequests()
{
    Stop();
    {
        const std::lock_guard<std::mutex> lock(g_stopMutex);
        if (g_sender != INVALID_SOCKET)
            ::closesocket(g_sender);
        g_sender = INVALID_SOCKET;
    }
    if (m_state->receiver != INVALID_SOCKET)
        ::closesocket(m_state->receiver);
    if (m_state->started)
        ::WSACleanup();
}

bool StopRequests::Watching() const
{
    return m_state->watching;
}

// Gives -1 when no socket was made, since INVALID_SOCKET has all bits set. A failure after that
// point still leaves a handle, so Watching() is the test to use.
std::intptr_t StopRequests::Handle() const
{
    return static_cast<std::intptr_t>(m_state->receiver);
}

// Repeats are kept: Ctrl+C pressed twice before a call gives {2, 2}. Requests already queued can
// still be taken after Stop.
std::vector<int> StopRequests::Take()
{
    std::vector<int> requests;
    char byte = 0;
    while (m_state->receiver != INVALID_SOCKET && ::recv(m_state->receiver, &byte, 1, 0) == 1)
        requests.push_back(static_cast<unsigned char>(byte));
    return requests;
}

// Does nothing the second time, so the destructor can call it after an explicit Stop. The sockets
// stay open until the object goes.
void StopRequests::Stop()
{
    if (!m_state->watching)
        return;
    m_state->watching = false;
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

std::string HostName()
{
    // The name the machine goes by on its network, as gethostname gives it
    // on POSIX.
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 256] = L"";
    // Goes in as the buffer's capacity in characters, not bytes, and comes back as the name's
    // length without the terminating null.
    DWORD size = sizeof name / sizeof name[0];
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size))
        return "";
    return SystemTextOfWide(std::wstring_view(name, size)).value_or("");
}

} // namespace platform
