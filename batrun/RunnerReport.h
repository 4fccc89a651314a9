#pragma once

#include <string>
#include <string_view>

// The batch runner's end of the report channel to Orvane (see
// ReportProtocol.h), over the socket layer's calls (SocketCalls.h), so the
// same on both systems. Every call is harmless when there is no channel:
// the runner then runs every line as it would without Orvane.
class RunnerReport {
public:
    RunnerReport() = default;
    ~RunnerReport();
    RunnerReport(const RunnerReport&) = delete;
    RunnerReport& operator=(const RunnerReport&) = delete;

    // True when the port and token variables are both in the environment.
    static bool Requested();

    // Reads the port, the token and the output folder, removes the three
    // variables from the environment (the programs the runner starts must
    // not see the token), connects to 127.0.0.1 and says hello with the
    // runner's process and its group (the process group it leads; on
    // Windows its job, see report::RunnerJobName). Leaves the report
    // inactive when a variable is missing or malformed or the connection
    // fails.
    void ConnectFromEnvironment(long pid, long group);

    bool Active() const { return m_socket >= 0; }

    // Asks whether the line may run; true without a channel, when the
    // channel closes, or when no answer for this line comes within the
    // timeout.
    bool MayRun(int line);
    // The file for the output of the line MayRun last asked about, when
    // Orvane answered KEEP and named an output folder; empty otherwise.
    std::string KeptOutputFile(int line) const;

    void LineStarted(int line);
    // A POSIX wait status: its exit status, or the signal that ended it
    // (the Linux runner's; RunnerReportPosix.cpp).
    void LineEnded(int line, int waitStatus);
    void LineEndedWithExit(int line, int exitCode);
    void LineEndedBySignal(int line, int signalNumber);
    void PauseStarted(int line);
    void PauseEnded(int line);
    void BatchEnded();

private:
    void Send(const std::string& text);
    // Waits at most the time for the socket to be ready for the events;
    // false at the time limit or on a failure.
    bool WaitReady(short events, int milliseconds) const;
    void Close();
    // Removes the variable from the runner's environment, which the
    // programs it starts inherit (RunnerReportPosix.cpp, RunnerReportWindows.cpp).
    static void ForgetVariable(const char* name);

    int m_socket = -1;
    bool m_service = false; // the socket service was started for the channel
    std::string m_received;
    std::string m_outputFolder;
    int m_keptLine = 0; // the line whose answer was KEEP
};
