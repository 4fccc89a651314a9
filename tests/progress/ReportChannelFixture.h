/*
 * Turns runner events into short strings and runs a report server that records them. While a test
 * pumps, each event from the server reaches the handler, which stores its text and answers an ask
 * at once from two sets of line numbers. Tests fill those sets before the runner asks, pump until
 * a condition holds, then compare the recorded list.
 */
#pragma once

// What the report channel's suites share: a runner event as text, and a
// report server driven by the poll pump with its events collected.

#include "PollPump.h"
#include "ReportParser.h"
#include "ReportServer.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace reportfixture {

using namespace report;
using namespace std::chrono_literals;

inline std::string Describe(const RunnerEvent& e)
{
    switch (e.kind) {
    case RunnerEventKind::Hello:
        return "HELLO " + std::to_string(e.pid) + " " + std::to_string(e.pgid);
    case RunnerEventKind::Ask:
        return "ASK " + std::to_string(e.line);
    case RunnerEventKind::LineStart:
        return "START " + std::to_string(e.line);
    case RunnerEventKind::PauseStart:
        return "PAUSE " + std::to_string(e.line);
    case RunnerEventKind::PauseEnd:
        return "RESUME " + std::to_string(e.line);
    case RunnerEventKind::LineEnd:
        return "END " + std::to_string(e.line) + (e.signaled ? " SIGNAL " : " EXIT ") + std::to_string(e.code);
    case RunnerEventKind::BatchEnd:
        return "DONE";
    case RunnerEventKind::Rejected:
        return "REJECTED";
    }
    return "?";
}

// A server with its events collected.
struct Server {
    Server()
    {
        // The handler keeps a pointer to this object, so a Server must stay where it was built.
        server.OnEvent = [this](const RunnerEvent& e) {
            events.push_back(Describe(e));
            // A line in neither set is run and not kept; with 6 in skip, ASK 6 is answered with
            // run false.
            if (e.kind == RunnerEventKind::Ask)
                server.Answer(e.line, skip.count(e.line) == 0, keep.count(e.line) != 0);
        };
        server.OnRunnerGone = [this] { gone = true; };
    }
    bool Pump(const std::function<bool()>& until, std::chrono::milliseconds limit = 10s)
    {
        return pump.RunUntil(until, limit);
    }

    net::PollPump pump;
    progress::ReportServer server;
    std::vector<std::string> events;
    std::set<int> skip;
    std::set<int> keep;
    bool gone = false;
};

} // namespace reportfixture
