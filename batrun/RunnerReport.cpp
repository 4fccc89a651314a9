#include "RunnerReport.h"

#include "ReportProtocol.h"
#include "SocketCalls.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace calls = net::calls;

namespace {

// How long connecting and each send may take: a stalled Orvane must not
// hold the batch for good.
constexpr int kTransferLimitMs = 2000;

// The layer's number for an interrupted call (EINTR, WSAEINTR).
constexpr long kInterrupted = 10004;

} // namespace

RunnerReport::~RunnerReport()
{
    Close();
    if (m_service)
        calls::FinishService();
}

bool RunnerReport::Requested()
{
    // Only tests that both are set; their values are checked when connecting. Must be asked before
    // ConnectFromEnvironment, which removes them.
    return std::getenv(report::kPortVariable) && std::getenv(report::kTokenVariable);
}

void RunnerReport::ConnectFromEnvironment(long pid, long group)
{
    const char* portText = std::getenv(report::kPortVariable);
    const char* tokenText = std::getenv(report::kTokenVariable);
    const char* outputText = std::getenv(report::kOutputVariable);
    const std::string port = portText ? portText : "";
    const std::string token = tokenText ? tokenText : "";
    const std::string output = outputText ? outputText : "";
    ForgetVariable(report::kPortVariable);
    ForgetVariable(report::kTokenVariable);
    ForgetVariable(report::kOutputVariable);

    int number = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535 ||
        !report::IsWellFormedToken(token))
        return;

    if (!m_service) {
        if (calls::StartService() != 0)
            return;
        m_service = true;
    }
    // Only ever the loopback address: the channel is for this machine alone.
    // The socket is non-blocking; every wait below has its limit.
    const int handle = calls::OpenSocket(true);
    if (handle < 0)
        return;
    // Reports are small and each ASK waits for its answer: held back for
    // the acknowledgement of the one before (Nagle), each line would wait
    // for the peer's delayed ACK, some 40 ms.
    const int noDelay = 1;
    calls::SetOption(handle, IPPROTO_TCP, TCP_NODELAY, noDelay);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_socket = handle;
    int failure = 0;
    if (calls::Connect(handle, address) != 0 || !WaitReady(calls::kPollWrite, kTransferLimitMs) ||
        calls::GetOption(handle, SOL_SOCKET, SO_ERROR, failure) != 0 || failure != 0) {
        Close();
        return;
    }
    m_outputFolder = output;
    Send(report::HelloLine(token, pid, group));
}

std::string RunnerReport::KeptOutputFile(int line) const
{
    if (line != m_keptLine || m_outputFolder.empty())
        return {};
    return report::KeptOutputPath(m_outputFolder, line);
}

bool RunnerReport::MayRun(int line)
{
    m_keptLine = 0;
    if (!Active())
        return true;
    Send(report::AskLine(line));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(report::kAnswerTimeoutMs);
    while (Active()) {
        for (std::size_t end = m_received.find('\n'); end != std::string::npos; end = m_received.find('\n')) {
            std::optional<report::Answer> answer = report::ParseAnswer(std::string_view(m_received).substr(0, end));
            m_received.erase(0, end + 1);
            // An answer to an earlier question that came too late is no
            // answer to this one.
            if (answer && answer->line == line) {
                m_keptLine = answer->keep ? line : 0;
                return answer->run;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReady(calls::kPollRead, static_cast<int>(left.count())))
            return true;
        char buffer[256];
        const long got = calls::Receive(m_socket, buffer, sizeof buffer);
        if (got < 0 && (calls::WouldBlock(calls::LastError()) || calls::LastError() == kInterrupted))
            continue;
        if (got <= 0) {
            Close();
            return true;
        }
        m_received.append(buffer, static_cast<std::size_t>(got));
        if (m_received.size() > report::kMaxLineLength && m_received.find('\n') == std::string::npos) {
            Close();
            return true;
        }
    }
    return true;
}

void RunnerReport::LineStarted(int line)
{
    Send(report::StartLine(line));
}

void RunnerReport::LineEndedWithExit(int line, int exitCode)
{
    // For lines the runner carries out itself, which have no wait status; the code is sent
    // unchanged.
    Send(report::EndExitLine(line, exitCode));
}

void RunnerReport::LineEndedBySignal(int line, int signalNumber)
{
    Send(report::EndSignalLine(line, signalNumber));
}

void RunnerReport::PauseStarted(int line)
{
    Send(report::PauseLine(line));
}

void RunnerReport::PauseEnded(int line)
{
    Send(report::ResumeLine(line));
}

void RunnerReport::BatchEnded()
{
    Send(report::DoneLine());
}

bool RunnerReport::WaitReady(short events, int milliseconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        std::vector<calls::PollEntry> entries(1);
        entries[0].fd = calls::System(m_socket);
        entries[0].events = events;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = calls::Poll(entries, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        // An interrupted wait is taken up again, within the same limit.
        if (ready == 0 || left.count() <= 0 || calls::LastError() != kInterrupted)
            return false;
    }
}

void RunnerReport::Send(const std::string& text)
{
    std::size_t done = 0;
    while (Active() && done < text.size()) {
        const long sent = calls::Send(m_socket, text.data() + done, text.size() - done);
        if (sent < 0 && calls::LastError() == kInterrupted)
            continue;
        if (sent < 0 && calls::WouldBlock(calls::LastError()) && WaitReady(calls::kPollWrite, kTransferLimitMs))
            continue;
        if (sent <= 0) {
            Close();
            return;
        }
        done += static_cast<std::size_t>(sent);
    }
}

void RunnerReport::Close()
{
    if (m_socket >= 0)
        calls::Close(m_socket);
    m_socket = -1;
    m_received.clear();
}
