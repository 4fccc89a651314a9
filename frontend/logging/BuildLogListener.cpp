#include "BuildLogListener.h"

#include "CSocket.h"
#include "PortSearch.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace logging {

namespace {

// Thrown from inside the extraction when a text can't be written, so the
// message stays waiting for the next data event.
struct LogWriteFailed {};

void WriteAll(int handle, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(handle, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw LogWriteFailed{};
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

BuildLogListener::BuildLogListener(StatusSink status, feedback::ExtractionOptions options)
    : m_status(std::move(status))
    , m_pendingFeedback(options)
{
}

BuildLogListener::~BuildLogListener() = default;

void BuildLogListener::Status(const std::string& text) const
{
    if (m_status)
        m_status(text);
}

build::Result<int> BuildLogListener::StartListen(const std::string& portSetting,
                                                 const std::string& autoIncrementSetting)
{
    auto socket = std::make_unique<net::CSocket>();
    socket->OnConnectionRequest = [this](long requestID) { lSocket_ConnectionRequest(requestID); };
    socket->OnDataArrival = [this](long bytesTotal) { lSocket_DataArrival(bytesTotal); };
    socket->OnClose = [this] { lSocket_Close(); };
    socket->OnError = [this](long, std::string&, long, const std::string&, const std::string&, long, bool& cancelDisplay) {
        cancelDisplay = true;
        lSocket_Error();
    };
    // The new object is made first, then the old one goes with its socket.
    lSocket = std::move(socket);
    // A message cut off with the old connection must not swallow the start
    // of the next stream.
    m_pendingFeedback.Clear();
    m_port = 0;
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
    Status("Listening on " + std::to_string(port));
    return port;
}

void BuildLogListener::lSocket_ConnectionRequest(long requestID)
{
    // Closing the listening socket makes the system refuse any further
    // client until this one has gone.
    if (lSocket->State() != net::sckClosed)
        lSocket->CloseSocket();
    lSocket->Accept(requestID);
    Status("Connected (" + lSocket->RemoteHostIP() + ")");
}

void BuildLogListener::lSocket_DataArrival(long)
{
    std::string data;
    lSocket->GetData(data);
    m_pendingFeedback.Append(data);
    if (m_pendingFeedback.TakeOverflowNotice() && OnFeedbackDropped)
        OnFeedbackDropped();
    WriteCompleteMessages();
}

void BuildLogListener::WriteCompleteMessages()
{
    // A log that can't be opened (say, its folder is gone) leaves the data
    // waiting; the next data event tries again.
    const int handle = ::open(m_logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (handle < 0)
        return;
    try {
        m_pendingFeedback.Extract([handle](const std::string& text) { WriteAll(handle, text); });
    } catch (const LogWriteFailed&) {
        // The message that failed stays waiting, the ones before it are in
        // the file.
    }
    ::close(handle);
}

void BuildLogListener::lSocket_Close()
{
    m_pendingFeedback.Clear();
    ListenAgain();
}

// A connection reset ends the connection just as a close does: what was
// complete is already in the log, and the next stage must find the port
// open again.
void BuildLogListener::lSocket_Error()
{
    m_pendingFeedback.Clear();
    ListenAgain();
}

void BuildLogListener::ListenAgain()
{
    if (m_port > 0 && lSocket->Listen(m_port))
        Status("Closed, listening on " + std::to_string(m_port));
    else
        Status("Error on listen");
}

} // namespace logging
