/*
 * Runs the listening end of a local report channel on which one connection, the first whose parser
 * yields a Hello, becomes the runner. Accept wraps each incoming connection in a Peer, whose
 * socket events lead to Data or Gone. Data feeds the bytes to that peer's parser and hands the
 * runner's events to OnEvent, while Answer writes back on the same socket. Ending a connection
 * takes two steps: Retire shuts it and marks it, and Purge frees it at a later event, because the
 * peer's own handler may still be on the stack.
 */
#include "ReportServer.h"

#include "CSocket.h"
#include "ReportProtocol.h"
#include "SocketCalls.h"

#include <algorithm>

namespace progress {

struct ReportServer::Peer {
    explicit Peer(const std::string& token) : parser(token) {}

    std::unique_ptr<net::CSocket> socket = std::make_unique<net::CSocket>();
    report::ReportParser parser;
    // Set once and never cleared; a retired peer may stay in the list but is no longer listened
    // to.
    bool retired = false;
};

ReportServer::ReportServer() = default;

ReportServer::~ReportServer()
{
    // Points into m_peers, so it is cleared before they are destroyed.
    m_runner = nullptr;
    m_peers.clear();
    m_listener.reset();
}

bool ReportServer::Start()
{
    // A repeated call neither listens again nor changes the token. After a failed attempt
    // m_listener is empty, so Start can be tried again.
    if (m_listener)
        return m_port > 0;
    std::optional<std::string> token = report::NewToken();
    if (!token)
        return false;
    m_token = *token;
    m_listener = std::make_unique<net::CSocket>();
    m_listener->OnConnectionRequest = [this](long requestID) { Accept(requestID); };
    if (!m_listener->Listen(0, net::kLoopbackIP)) {
        m_listener.reset();
        return false;
    }
    sockaddr_in address {};
    socklen_t length = sizeof address;
    // Port 0 left the choice to the system, so the real port has to be read back from the socket.
    if (::getsockname(net::calls::System(static_cast<int>(m_listener->SocketHandle())),
                      reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_listener.reset();
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

platform::EnvironmentAdditions ReportServer::Environment() const
{
    if (m_port <= 0)
        return {};
    return {{report::kPortVariable, std::to_string(m_port)}, {report::kTokenVariable, m_token}};
}

bool ReportServer::RunnerConnected() const
{
    return m_runner && !m_runner->retired;
}

void ReportServer::Answer(int line, bool run, bool keep)
{
    if (!RunnerConnected())
        return;
    try {
        // `keep` counts only together with `run`: with run false and keep true, a skip is sent.
        m_runner->socket->SendData(!run ? report::SkipAnswer(line) : keep ? report::KeepAnswer(line)
                                                                         : report::RunAnswer(line));
    } catch (const std::exception&) {
        // The runner asks again never: it runs the line after its timeout.
    }
}

void ReportServer::Stop()
{
    m_stopped = true;
    if (m_listener)
        m_listener->CloseSocket();
    for (auto& peer : m_peers)
        Retire(peer.get());
}

void ReportServer::Accept(long requestID)
{
    Purge(nullptr);
    // m_runner stays set after its connection ends, so a second runner is never taken on.
    if (m_stopped || m_runner) {
        net::calls::Close(static_cast<int>(requestID));
        return;
    }
    std::vector<Peer*> waiting;
    for (auto& peer : m_peers) {
        if (!peer->retired)
            waiting.push_back(peer.get());
    }
    // New peers are appended, so the front is the oldest: with four waiting, a fifth connection
    // retires the first and four remain.
    if (waiting.size() >= kMaxPending)
        Retire(waiting.front());

    auto peer = std::make_unique<Peer>(m_token);
    Peer* raw = peer.get();
    try {
        peer->socket->Accept(requestID);
    } catch (const std::exception&) {
        return;
    }
    // Each answer is awaited by the runner: sent at once, not held back.
    const int noDelay = 1;
    net::calls::SetOption(static_cast<int>(peer->socket->SocketHandle()), IPPROTO_TCP, TCP_NODELAY, noDelay);
    // `raw` stays valid when m_peers grows, since only the owning pointers move, not the Peer.
    peer->socket->OnDataArrival = [this, raw](long) { Data(raw); };
    peer->socket->OnClose = [this, raw] { Gone(raw); };
    peer->socket->OnError = [this, raw](long, std::string&, long, const std::string&, const std::string&, long,
                                        bool& cancelDisplay) {
        cancelDisplay = true;
        Gone(raw);
    };
    m_peers.push_back(std::move(peer));
}

void ReportServer::Data(Peer* peer)
{
    Purge(peer);
    if (peer->retired)
        return;
    std::string bytes;
    try {
        peer->socket->GetData(bytes);
    } catch (const std::exception&) {
        Gone(peer);
        return;
    }
    for (const report::RunnerEvent& event : peer->parser.Feed(bytes)) {
        if (event.kind == report::RunnerEventKind::Rejected) {
            if (peer == m_runner) {
                Gone(peer);
            } else {
                Retire(peer);
            }
            return;
        }
        if (event.kind == report::RunnerEventKind::Hello) {
            if (m_runner && m_runner != peer) {
                Retire(peer);
                return;
            }
            // The runner is here: nobody else is heard from now on.
            m_runner = peer;
            m_pid = event.pid;
            m_pgid = event.pgid;
            if (m_listener)
                m_listener->CloseSocket();
            // Retire only marks the others, so the list doesn't change under this loop.
            for (auto& other : m_peers) {
                if (other.get() != peer)
                    Retire(other.get());
            }
        }
        if (peer != m_runner || m_stopped)
            return;
        if (OnEvent)
            OnEvent(event);
        // The handler may have called Stop, which retires this peer; the events left are dropped.
        if (peer->retired)
            return;
    }
}

void ReportServer::Gone(Peer* peer)
{
    if (peer->retired)
        return;
    // Retired before the callback, so RunnerConnected() is already false inside it, and a close
    // following an error reports nothing twice.
    Retire(peer);
    if (peer == m_runner && !m_stopped && OnRunnerGone)
        OnRunnerGone();
}

void ReportServer::Retire(Peer* peer)
{
    if (peer->retired)
        return;
    peer->retired = true;
    // The object may be the one whose event is running: its socket is shut
    // now, the object itself goes at the next purge.
    const long handle = peer->socket->SocketHandle();
    if (handle >= 0)
        net::calls::ShutdownBoth(static_cast<int>(handle));
}

void ReportServer::Purge(const Peer* except)
{
    // The runner is kept even when retired, because m_runner still points to it and is read later.
    std::erase_if(m_peers, [&](const std::unique_ptr<Peer>& peer) {
        return peer->retired && peer.get() != except && peer.get() != m_runner;
    });
}

} // namespace progress
