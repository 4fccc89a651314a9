#pragma once

#include "BuildError.h"
#include "ConnectionDrain.h"
#include "MessageExtractor.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {
class CSocket;
}

namespace logging {

// The front-end's listener for the compiler's feedback while a build runs.
// A Build with logging starts it on a free port from the Port setting; the
// batch file's compiler lines connect back to that port, one connection per
// stage. It serves one connection at a time and appends the decoded text of
// every complete message to the log file.
//
// The listening socket stays open for the whole build and no longer: once
// the build's last line has ended, StopListening gives the port up, so a
// compiler run started elsewhere afterwards is refused instead of writing
// into this build's log. Each stage connects
// as soon as the one before it has ended, often before that end has been
// handled here; a listener closed while a stage is connected would refuse
// the next stage and lose all its feedback. So a connection that arrives
// when the compiler before it has already closed its end is held and taken
// in its turn; any other connection that arrives while one is served is
// not served: its stream is read and thrown away, so two streams never mix.
//
// The listener never closes on a compiler that still sends (Q3Map2 dies of
// SIGPIPE at its next message then): a connection that a new start-up
// replaces, or that is not served, is drained until the compiler ends it.
//
// Plain C++: the socket events arrive through whatever notification channel
// the program installed (the Qt event loop in Orvane, a poll() pump in
// tests), always on the user-interface thread.
class BuildLogListener {
public:
    // Receives every status text ("Starting socket", "Listening on 7525",
    // "No valid port found", "Connected (127.0.0.1)",
    // "Closed, listening on 7525", "Error on listen", and once the build
    // has ended and what it had connected is served, "Stopped listening on
    // 7525").
    using StatusSink = std::function<void(const std::string& status)>;

    explicit BuildLogListener(StatusSink status, feedback::ExtractionOptions options = {});
    // Connections still sending are read to their end in the background.
    ~BuildLogListener();
    BuildLogListener(const BuildLogListener&) = delete;
    BuildLogListener& operator=(const BuildLogListener&) = delete;

    // The listener start-up of a Build with logging. A new socket replaces
    // the previous one, which closes with whatever it was doing; then the
    // port search from the Port setting (21 ports with AutoIncrement on, 1
    // without), on 127.0.0.1 only. Returns the port listened on, or -1 when
    // no try succeeded. A Port or AutoIncrement text that is not a number is
    // a failure for the Build command's message box.
    build::Result<int> StartListen(const std::string& portSetting, const std::string& autoIncrementSetting);

    // The build has ended: nothing of it connects any more. The listening
    // socket closes, so the port is free and nobody else's compiler run is
    // logged. Connections of the build's stages are still served to their
    // ends, in their turn, and logged: the one being served, those waiting
    // their turn and those the system had accepted but not yet handed over
    // (a stage's end may be heard before its connection); then none is
    // listened for again, and the status says so. Nothing happens when
    // nothing listens.
    void StopListening();
    // True between a start-up that found a port and StopListening.
    bool Listening() const { return m_listening; }

    // The log file that received messages are appended to (the path the
    // window shows as the current log file).
    void SetLogFile(std::string path)
    {
        m_logFile = std::move(path);
        m_logUnwritable = false;
    }
    const std::string& LogFile() const { return m_logFile; }

    // Connections read to their end without being logged.
    std::size_t DrainedConnections() const { return m_drain.Count(); }

    // The port found by the last start-up; 0 when none was found.
    int Port() const { return m_port; }

    // The listening socket; null before the first start-up.
    const net::CSocket* Socket() const { return lSocket.get(); }
    // The compiler's connection being served; null when there is none.
    const net::CSocket* Connection() const { return m_connection.get(); }

    // Received bytes not yet written as part of a complete message.
    std::size_t PendingSize() const { return m_pendingFeedback.PendingSize(); }

    // Called at most once per connection when feedback was dropped: when
    // more than the cap waited (for a log file that can't be opened, or for
    // the end of a message that never comes), or when the connection ended
    // while complete messages still waited for a log file that can't be
    // opened.
    std::function<void()> OnFeedbackDropped;

    // True when the last attempt to open the log file failed.
    bool LogUnwritable() const { return m_logUnwritable; }

    // Hooks for whoever else reads the compiler's stream (the build's
    // progress): a connection is taken, its bytes as they arrive (after they
    // went to the log), and its end. One connection is served at a time, so
    // the calls of one connection come between its opened and its closed.
    // A connection that a new start-up replaces ends with a closed call too.
    // The hooks must not destroy the listener.
    std::function<void()> OnConnectionOpened;
    std::function<void(std::string_view bytes)> OnConnectionData;
    std::function<void()> OnConnectionClosed;

private:
    void lSocket_ConnectionRequest(long requestID);
    void lSocket_Error();
    void Connection_DataArrival(long bytesTotal);
    void Connection_Close();
    void TakeConnection(long requestID);
    void EndConnection();
    void ReleaseHeldConnections();
    void WriteCompleteMessages();
    void TellDropped();
    void Status(const std::string& text) const;

    StatusSink m_status;
    std::unique_ptr<net::CSocket> lSocket;
    std::unique_ptr<net::CSocket> m_connection;
    net::ConnectionDrain m_drain;
    // Connections of the next stages, accepted while the ones before them
    // were ending, in the order they came.
    std::deque<long> m_heldConnections;
    feedback::MessageExtractor m_pendingFeedback;
    std::string m_logFile;
    int m_port = 0;
    bool m_listening = false; // for the build: listen again after each connection
    bool m_logUnwritable = false;
    bool m_dropTold = false; // for the connection being served
};

} // namespace logging
