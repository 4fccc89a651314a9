#pragma once

#include "BuildError.h"
#include "MessageExtractor.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace net {
class CSocket;
}

namespace logging {

// The front-end's listener for the compiler's feedback while a build runs.
// A Build with logging starts it on a free port from the Port setting; the
// batch file's compiler lines connect back to that port, one connection per
// stage. It accepts one connection at a time (the listening socket is closed
// while a compiler is connected, so another client is refused), appends the
// decoded text of every complete message to the log file, and listens again
// on the same port when the compiler disconnects.
//
// Plain C++: the socket events arrive through whatever notification channel
// the program installed (the Qt event loop in Orvane, a poll() pump in
// tests), always on the user-interface thread.
class BuildLogListener {
public:
    // Receives every status text ("Starting socket", "Listening on 7525",
    // "No valid port found", "Connected (127.0.0.1)",
    // "Closed, listening on 7525", "Error on listen").
    using StatusSink = std::function<void(const std::string& status)>;

    explicit BuildLogListener(StatusSink status, feedback::ExtractionOptions options = {});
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

    // The log file that received messages are appended to (the path the
    // window shows as the current log file).
    void SetLogFile(std::string path) { m_logFile = std::move(path); }
    const std::string& LogFile() const { return m_logFile; }

    // The port found by the last start-up; 0 when none was found.
    int Port() const { return m_port; }

    // The socket (listening or connected); null before the first start-up.
    const net::CSocket* Socket() const { return lSocket.get(); }

    // Received bytes not yet written as part of a complete message.
    std::size_t PendingSize() const { return m_pendingFeedback.PendingSize(); }

    // Called once per connection when the log file could not be opened for
    // so long that the oldest waiting feedback had to be dropped.
    std::function<void()> OnFeedbackDropped;

private:
    void lSocket_ConnectionRequest(long requestID);
    void lSocket_DataArrival(long bytesTotal);
    void lSocket_Close();
    void lSocket_Error();
    void ListenAgain();
    void WriteCompleteMessages();
    void Status(const std::string& text) const;

    StatusSink m_status;
    std::unique_ptr<net::CSocket> lSocket;
    feedback::MessageExtractor m_pendingFeedback;
    std::string m_logFile;
    int m_port = 0;
};

} // namespace logging
