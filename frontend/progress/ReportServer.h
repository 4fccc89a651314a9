#pragma once

#include "Process.h"
#include "ReportParser.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {
class CSocket;
}

namespace progress {

// Orvane's end of the batch runner's report channel (see ReportProtocol.h):
// listens on 127.0.0.1, on a port the system picks, for the one runner of
// one build.
//
// Use: Start(); give Environment() to the start operation of the batch file;
// then OnEvent delivers what the runner reports, and each Ask is answered
// with Answer(line, run, keep). The first connection that proves the token is the
// runner: the server then stops listening and drops every other connection.
// Connections that send anything else are closed at once; at most a few
// unproven connections are held, the oldest going first. Everything runs on
// the user-interface thread through the socket layer's events. Call Stop()
// (never the destructor) from inside a callback.
class ReportServer {
public:
    ReportServer();
    ~ReportServer();
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    // Makes a new token and listens; false when no token could be made or
    // listening failed (the build then runs without reports).
    bool Start();

    // The port listened on, 0 before Start.
    long Port() const { return m_port; }
    const std::string& Token() const { return m_token; }

    // The variables that lead the runner here, for StartProgram.
    platform::EnvironmentAdditions Environment() const;

    // True once the runner has proven the token, until its connection ends.
    bool RunnerConnected() const;
    // The runner's process and process group (on Windows the id that names
    // its job, see report::RunnerJobName), 0 until it has said hello.
    long RunnerPid() const { return m_pid; }
    long RunnerGroup() const { return m_pgid; }

    // Answers the runner's ASK for the line; `keep`: run it and keep its
    // output in the output folder the runner was given.
    void Answer(int line, bool run, bool keep = false);

    // Stops listening and ends every connection.
    void Stop();

    // Every event of the authenticated runner, Hello first.
    std::function<void(const report::RunnerEvent& event)> OnEvent;
    // The authenticated runner's connection ended (closed, broken or lost).
    std::function<void()> OnRunnerGone;

    // Unproven connections held at once.
    static constexpr std::size_t kMaxPending = 4;

private:
    struct Peer;

    void Accept(long requestID);
    void Data(Peer* peer);
    void Gone(Peer* peer);
    void Retire(Peer* peer);
    void Purge(const Peer* except);

    std::unique_ptr<net::CSocket> m_listener;
    std::vector<std::unique_ptr<Peer>> m_peers;
    Peer* m_runner = nullptr;
    std::string m_token;
    long m_port = 0;
    long m_pid = 0;
    long m_pgid = 0;
    bool m_stopped = false;
};

} // namespace progress
