/*
 * Answers questions about the terminal and host, and turns stop signals into data a normal loop
 * can read. The handler writes each signal's number as one byte to a process-wide pipe; Handle
 * gives the read end to wait on, and Take drains it. All StopRequests objects share that pipe and
 * the signal handlers, so stopping one ends the watching for all.
 */
#include "Terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool OutputIsTerminal()
{
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) && term && std::string_view(term) != "dumb";
}

int TerminalColumns()
{
    winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

namespace {

// The signal handler does nothing but hand the number on.
int g_stopPipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

struct StopRequests::State {
    bool watching = false;
};

StopRequests::StopRequests() : m_state(std::make_unique<State>())
{
    // The pipe is made once and stays open for later objects. Non-blocking mode keeps the handler
    // from hanging on a full pipe and lets Take end on an empty one.
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kStopSignals)
        ::sigaction(signalNumber, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    m_state->watching = true;
}

StopRequests::~StopRequests()
{
    Stop();
}

bool StopRequests::Watching() const
{
    return m_state->watching;
}

std::intptr_t StopRequests::Handle() const
{
    return g_stopPipe[0];
}

std::vector<int> StopRequests::Take()
{
    std::vector<int> requests;
    unsigned char byte = 0;
    while (g_stopPipe[0] >= 0 && ::read(g_stopPipe[0], &byte, 1) == 1)
        requests.push_back(byte);
    return requests;
}

void StopRequests::Stop()
{
    if (!m_state->watching)
        return;
    // Cleared first, so the destructor does nothing after an explicit Stop. From here a stop
    // signal has its default action again, while SIGPIPE stays ignored.
    m_state->watching = false;
    for (int signalNumber : kStopSignals)
        ::signal(signalNumber, SIG_DFL);
}

std::string HostName()
{
    // The last byte stays zero, so a truncated name is still terminated.
    char name[256] = "";
    if (::gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

} // namespace platform
