/*
 * Reports the batch's progress over a loopback TCP connection and asks there whether each line may
 * run. ConnectFromEnvironment comes first and sends the greeting; after that MayRun asks and
 * waits, and the other methods only send. A failed send or receive closes the socket, and while
 * Active() is false Send does nothing and MayRun says yes, so losing the channel doesn't stop the
 * batch. MayRun also notes whether the line's output is to be kept, so KeptOutputFile must be
 * called after it for the same line.
 */
#include "RunnerReport.h"

#include "ReportProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

RunnerReport::~RunnerReport()
{
    Close();
}

bool RunnerReport::Requested()
{
    // Only tests that both are set; their values are checked when connecting. Must be asked before
    // ConnectFromEnvironment, which removes them.
    return std::getenv(report::kPortVariable) && std::getenv(report::kTokenVariable);
}

void RunnerReport::ConnectFromEnvironment()
{
    const char* portText = std::getenv(report::kPortVariable);
    const char* tokenText = std::getenv(report::kTokenVariable);
    const char* outputText = std::getenv(report::kOutputVariable);
    // Copied before the variables are removed, as the pointers from getenv may not outlive that.
    // Once removed, they aren't passed on to the programs the batch starts.
    const std::string port = portText ? portText : "";
    const std::string token = tokenText ? tokenText : "";
    const std::string output = outputText ? outputText : "";
    ::unsetenv(report::kPortVariable);
    ::unsetenv(report::kTokenVariable);
    ::unsetenv(report::kOutputVariable);

    int number = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole text must be a number: "8080x" stops at the 'x' and is refused. Nothing is printed
    // then, and the batch runs without reports.
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535 ||
        !report::IsWellFormedToken(token))
        return;

    // Only ever the loopback address: the channel is for this machine alone.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A peer that stops reading can hold up a send for two seconds at most; the send then fails
    // and Send closes the channel.
    timeval limit {2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Reports are small and each ASK waits for its answer: held back for
    // the acknowledgement of the one before (Nagle), each line would wait
    // for the peer's delayed ACK, some 40 ms.
    int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return;
    }
    // Set only once connected, and before the greeting, because Send writes to m_socket. The
    // failure paths above close `fd` themselves.
    m_socket = fd;
    m_outputFolder = output;
    Send(report::HelloLine(token, static_cast<long>(::getpid()), static_cast<long>(::getpgrp())));
}

std::string RunnerReport::KeptOutputFile(int line) const
{
    if (line != m_keptLine || m_outputFolder.empty())
        return {};
    return report::KeptOutputPath(m_outputFolder, line);
}

bool RunnerReport::MayRun(int line)
{
    // Forgets the line before, so its wish to keep output can't carry over when no answer comes.
    // Zero matches no line, as main counts from 1.
    m_keptLine = 0;
    if (!Active())
        return true;
    Send(report::AskLine(line));
    // One deadline for the whole wait: late answers to other lines and partial reads don't extend
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(report::kAnswerTimeoutMs);
    while (Active()) {
        // Takes complete lines already received before reading more. One read may bring several
        // lines or part of one; an unfinished rest stays in m_received.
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
        if (left.count() <= 0)
            return true;
        pollfd p {m_socket, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return true;
        char buffer[256];
        ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            Close();
            return true;
        }
        m_received.append(buffer, static_cast<std::size_t>(got));
        // Without a line feed by this length it is no valid answer; giving up keeps the buffer
        // from growing without end.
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

void RunnerReport::LineEnded(int line, int waitStatus)
{
    // Expects the status as waitpid gives it, not an exit code. The 127 << 8 of RunCommand is
    // reported as exit code 127.
    if (WIFSIGNALED(waitStatus))
        Send(report::EndSignalLine(line, WTERMSIG(waitStatus)));
    else
        Send(report::EndExitLine(line, WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 0));
}

void RunnerReport::LineEndedWithExit(int line, int exitCode)
{
    // For lines the runner carries out itself, which have no wait status; the code is sent
    // unchanged.
    Send(report::EndExitLine(line, exitCode));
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

void RunnerReport::Send(const std::string& text)
{
    std::size_t done = 0;
    while (Active() && done < text.size()) {
        // May take only part of the text, hence the loop. Without MSG_NOSIGNAL, writing to a
        // closed connection would raise SIGPIPE and end the runner.
        ssize_t sent = ::send(m_socket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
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
        ::close(m_socket);
    // Makes a second call harmless: the destructor also closes, and by then the number could
    // belong to another open file.
    m_socket = -1;
    m_received.clear();
}
