#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The terminal a command-line run writes to, the requests from outside to
// stop it, and what its reports say of the machine. One file per system.
namespace platform {

// True when standard output is a terminal that takes cursor movements
// (POSIX: a tty whose TERM isn't "dumb"; Windows: a console, switched to
// take the terminal sequences).
bool OutputIsTerminal();

// The columns of that terminal; 80 when it doesn't say.
int TerminalColumns();

// Numbers StopRequests gives: what each request stands for.
inline constexpr int kStopHangUp = 1;    // the terminal went (Windows: its console window closed)
inline constexpr int kStopInterrupt = 2; // Ctrl+C (Windows: also Ctrl+Break)
inline constexpr int kStopTerminate = 15; // asked to end (Windows: the session logs off or shuts down)

// While watching: the requests to stop (POSIX: SIGINT, SIGTERM, SIGHUP;
// Windows: the console's control events) don't end the program but wait
// here, and output into a pipe that closed doesn't end it either. An event
// loop watches Handle() for reading (POSIX: a pipe; Windows: a loopback
// socket) and takes the requests.
class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // False, with Error() saying why, when the requests can't be watched.
    bool Watching() const;
    const std::string& Error() const { return m_error; }
    std::intptr_t Handle() const;
    // The requests that came since the last call, oldest first.
    std::vector<int> Take();
    // Lets requests end the program again, as they did before (also when
    // the object goes).
    void Stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_error;
};

// The machine's host name; empty when the system doesn't tell.
std::string HostName();

} // namespace platform
