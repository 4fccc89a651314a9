#include "BuildLogListener.h"

#include "CSocket.h"
#include "FileAccess.h"
#include "FolderListing.h"
#include "PortSearch.h"
#include "SocketCalls.h"

namespace logging {

namespace {

// Thrown from inside the extraction when a text can't be written, so the
// message stays waiting for the next data event.
struct LogWriteFailed {};

void WriteAll(platform::AppendingFile& log, const std::string& text)
{
    if (!log.Append(text))
        throw LogWriteFailed{};
}

// True when the peer has closed its end (or the connection broke), even
// while data it sent before is still waiting to be read.
bool PeerHasClosed(long handle)
{
    return handle < 0 || net::calls::PeerHasClosed(static_cast<int>(handle));
}

// Connections that have ended before their turn came are few: one per
// stage of a batch file. More are refused, so nobody can pile up sockets.
constexpr std::size_t kMostHeldConnections = 16;

} // namespace

BuildLogListener::BuildLogListener(StatusSink status, feedback::ExtractionOptions options)
    : m_status(std::move(status))
    , m_pendingFeedback(options)
{
}

BuildLogListener::~BuildLogListener()
{
    // The program ends while a compiler may still send: it finishes its run
    // with a background process reading its stream.
    if (m_connection)
        m_drain.Take(*m_connection);
    ReleaseHeldConnections();
    if (lSocket)
        m_drain.TakeWaiting(*lSocket);
    m_drain.ContinueInBackground();
}

void BuildLogListener::Status(const std::string& text) const
{
    if (m_status)
        m_status(text);
}

void BuildLogListener::ReleaseHeldConnections()
{
    // A connection waiting its turn is the next stage's compiler, which may
    // well be sending already: it is drained, never cut off.
    for (long handle : m_heldConnections)
        m_drain.TakeHandle(handle);
    m_heldConnections.clear();
}

build::Result<int> BuildLogListener::StartListen(const std::string& portSetting,
                                                 const std::string& autoIncrementSetting)
{
    auto socket = std::make_unique<net::CSocket>();
    socket->OnConnectionRequest = [this](long requestID) { lSocket_ConnectionRequest(requestID); };
    socket->OnError = [this](long, std::string&, long, const std::string&, const std::string&, long,
                             bool& cancelDisplay) {
        cancelDisplay = true;
        lSocket_Error();
    };
    // The new object is made first, then the old ones go with their sockets;
    // a compiler still sending, or still waiting to be accepted, is drained
    // to its end, not cut off.
    if (lSocket)
        m_drain.TakeWaiting(*lSocket);
    lSocket = std::move(socket);
    if (m_connection) {
        m_drain.Take(*m_connection);
        m_connection.reset();
        if (OnConnectionClosed)
            OnConnectionClosed();
    }
    ReleaseHeldConnections();
    // A message cut off with the old connection must not swallow the start
    // of the next stream.
    m_pendingFeedback.Clear();
    m_port = 0;
    m_listening = false;
    Status("Starting socket");

    build::Result<ListenSettings> settings = ReadListenSettings(portSetting, autoIncrementSetting);
    if (!settings)
        return settings.error();
    const int port = SearchListenPort(*settings, [this](long tryPort) {
        lSocket->CloseSocket();
        return lSocket->Listen(tryPort);
    });
    if (port < 0) {
        lSocket->CloseSocket();
        Status("No valid port found");
        return -1;
    }
    m_port = port;
    m_listening = true;
    Status("Listening on " + std::to_string(port));
    return port;
}

void BuildLogListener::StopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    // Connections already made are the build's own stages: they are taken
    // in their turn, as if they had been heard before the end.
    if (lSocket->State() == net::sckListening) {
        const int handle = static_cast<int>(lSocket->SocketHandle());
        long error = 0;
        for (int accepted = net::calls::Accept(handle, error); accepted >= 0;
             accepted = net::calls::Accept(handle, error))
            lSocket_ConnectionRequest(accepted);
    }
    lSocket->CloseSocket();
    // What is still served says so when it ends.
    if (!m_connection)
        Status("Stopped listening on " + std::to_string(m_port));
}

void BuildLogListener::lSocket_ConnectionRequest(long requestID)
{
    if (!m_connection) {
        TakeConnection(requestID);
        return;
    }
    // The next stage may connect before the end of the current one has been
    // handled (quick stages may even come and go several times): it waits
    // its turn behind the connections that have ended. A client that comes
    // while the last one in line still sends is not served.
    const long last = m_heldConnections.empty() ? m_connection->SocketHandle() : m_heldConnections.back();
    if (m_heldConnections.size() < kMostHeldConnections && PeerHasClosed(last)) {
        m_heldConnections.push_back(requestID);
        return;
    }
    m_drain.TakeHandle(requestID);
}

void BuildLogListener::lSocket_Error()
{
    // The listening socket broke; without it no further stage could connect.
    if (m_listening && !lSocket->Listen(m_port))
        Status("Error on listen");
}

void BuildLogListener::TakeConnection(long requestID)
{
    auto connection = std::make_unique<net::CSocket>();
    connection->OnDataArrival = [this](long bytesTotal) { Connection_DataArrival(bytesTotal); };
    connection->OnClose = [this] { Connection_Close(); };
    // A reset ends the connection just as a close does: what was complete is
    // already in the log.
    connection->OnError = [this](long, std::string&, long, const std::string&, const std::string&, long,
                                 bool& cancelDisplay) {
        cancelDisplay = true;
        Connection_Close();
    };
    net::CSocket& taken = *connection;
    m_connection = std::move(connection);
    m_dropTold = false;
    taken.Accept(requestID);
    Status("Connected (" + taken.RemoteHostIP() + ")");
    if (OnConnectionOpened)
        OnConnectionOpened();
}

void BuildLogListener::Connection_DataArrival(long)
{
    std::string data;
    m_connection->GetData(data);
    m_pendingFeedback.Append(data);
    if (m_pendingFeedback.TakeOverflowNotice())
        TellDropped();
    WriteCompleteMessages();
    if (OnConnectionData)
        OnConnectionData(data);
}

void BuildLogListener::WriteCompleteMessages()
{
    // A log that can't be opened (say, its folder is gone) leaves the data
    // waiting; the next data event tries again.
    platform::AppendingFile log(platform::PathOfSystemText(m_logFile), platform::FileAccess::Everyone,
                              platform::AppendMode::WriteOnly);
    m_logUnwritable = !log.Open();
    if (!log.Open())
        return;
    try {
        m_pendingFeedback.Extract([&log](const std::string& text) { WriteAll(log, text); });
    } catch (const LogWriteFailed&) {
        // The message that failed stays waiting, the ones before it are in
        // the file.
    }
}

void BuildLogListener::TellDropped()
{
    if (m_dropTold)
        return;
    m_dropTold = true;
    if (OnFeedbackDropped)
        OnFeedbackDropped();
}

void BuildLogListener::Connection_Close()
{
    // Complete messages that are still waiting for the log file go with the
    // connection; that must not pass unsaid.
    if (m_logUnwritable) {
        bool waiting = false;
        m_pendingFeedback.Extract([&waiting](const std::string&) { waiting = true; });
        if (waiting)
            TellDropped();
    }
    m_pendingFeedback.Clear();
    if (OnConnectionClosed)
        OnConnectionClosed();
    EndConnection();
}

void BuildLogListener::EndConnection()
{
    // Runs inside an event of the connection object, which may go here.
    if (!m_heldConnections.empty()) {
        const long next = m_heldConnections.front();
        m_heldConnections.pop_front();
        TakeConnection(next);
        return;
    }
    m_connection.reset();
    if (!m_listening) {
        Status("Stopped listening on " + std::to_string(m_port));
        return;
    }
    if (lSocket->State() == net::sckListening || (m_port > 0 && lSocket->Listen(m_port)))
        Status("Closed, listening on " + std::to_string(m_port));
    else
        Status("Error on listen");
}

} // namespace logging
