// Throughput of a listening CSocket on the Qt event loop, taking the data
// with GetData on every OnDataArrival, beside a plain blocking recv() loop
// reading the same stream over loopback. Not a test: it prints numbers.

#include "CSocket.h"
#include "LoopbackPeer.h"
#include "QtNotificationChannel.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Times the reading of a 100 MB stream in three ways: by a CSocket on the Qt loop, by blocking
// recv calls, and by a CSocket emptied in small pieces once the whole stream is buffered. A client
// thread sends while the main thread reads, and its closing of the connection ends a normal run.
// Each run fills a Result, and main prints them, keeps the best speeds of three rounds and fails
// the process if bytes are lacking, not if it is slow.
constexpr std::size_t kStreamBytes = std::size_t(100) << 20;
// Has to divide kStreamBytes evenly: the client sends whole blocks, here 100, and main compares
// the received bytes for equality.
constexpr std::size_t kBlock = std::size_t(1) << 20;

using Clock = std::chrono::steady_clock;

// Connects to `port` and sends the stream, then closes.
std::thread StartClient(long port)
{
    // The caller must join the returned thread.
    return std::thread([port] {
        std::string block(kBlock, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>('a' + i % 26);
        const int handle = loopback::Connect(port);
        if (handle < 0)
            return;
        // Replaces the 5 seconds set by Connect, so that a slow reader does not make a send give
        // up early.
        loopback::SetTimeouts(handle, 60);
        for (std::size_t sent = 0; sent < kStreamBytes; sent += kBlock)
            if (!loopback::SendAll(handle, block))
                break;
        ::close(handle);
    });
}

struct Result {
    double seconds = 0;
    std::size_t bytes = 0;
    long events = 0;
    // Divides by 1 << 20, so MB means 1048576 bytes here. A run that took no time gives 0 instead
    // of a division by zero.
    double MegabytesPerSecond() const { return seconds > 0 ? bytes / seconds / (1 << 20) : 0; }
};

Result RunCSocket(QCoreApplication& app)
{
    net::CSocket socket;
    Result result;
    Clock::time_point start;
    socket.OnConnectionRequest = [&](long requestID) {
        // Closing the listener first lets the same object carry the connection; one client per run
        // is enough.
        socket.CloseSocket();
        socket.Accept(requestID);
    };
    socket.OnDataArrival = [&](long) {
        std::string text;
        socket.GetData(text);
        result.bytes += text.size();
        ++result.events;
    };
    // Ends app.exec() below once the peer has closed.
    socket.OnClose = [&] { app.quit(); };
    socket.OnError = [&](long number, std::string& description, long, const std::string&, const std::string&, long,
                         bool&) {
        std::fprintf(stderr, "OnError %ld %s\n", number, description.c_str());
        app.quit();
    };
    if (!socket.Listen(0)) {
        std::fprintf(stderr, "Listen failed\n");
        // The empty result makes main report an incomplete stream.
        return result;
    }
    const long port = loopback::PortOf(socket.SocketHandle());
    // If neither OnClose nor OnError comes, this ends the loop after 120 seconds; the byte count
    // then tells whether the stream was complete.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &app, [&] {
        std::fprintf(stderr, "CSocket run timed out\n");
        app.quit();
    });
    watchdog.start(120000);
    start = Clock::now();
    // Can start before the loop runs, as the kernel queues the connection on the listening socket.
    // Thread start and connecting are inside the measured time in both stream runs.
    std::thread client = StartClient(port);
    app.exec();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.join();
    return result;
}

Result RunPlainLoop()
{
    Result result;
    const int listener = loopback::Listen();
    const long port = loopback::PortOf(listener);
    const auto start = Clock::now();
    std::thread client = StartClient(port);
    // The listener's receive timeout applies to accept as well, so a client that never connects
    // gives -1 and a result with no bytes.
    const int handle = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (handle >= 0) {
        loopback::SetTimeouts(handle, 60);
        // The same read size as the CSocket's: its receive buffer size.
        int size = 0;
        socklen_t length = sizeof size;
        ::getsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, &length);
        std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 65536));
        for (;;) {
            const ssize_t got = ::recv(handle, buffer.data(), buffer.size(), 0);
            // End of stream, an error and a timeout all stop the loop; main tells them apart from
            // success by the byte count alone.
            if (got <= 0)
                break;
            result.bytes += static_cast<std::size_t>(got);
            ++result.events;
        }
        ::close(handle);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.join();
    return result;
}

// Lets the whole stream pile up in the CSocket's buffer, then takes it in
// small pieces: the cost per piece must not grow with what is buffered.
Result RunPieceByPiece(QCoreApplication& app, std::size_t piece)
{
    net::CSocket socket;
    Result result;
    socket.OnConnectionRequest = [&](long requestID) {
        socket.CloseSocket();
        socket.Accept(requestID);
    };
    // There is no OnDataArrival here, so nothing is taken and the data stays buffered until the
    // close.
    socket.OnClose = [&] { app.quit(); };
    if (!socket.Listen(0))
        return result;
    std::thread client = StartClient(loopback::PortOf(socket.SocketHandle()));
    app.exec();
    client.join();
    // The clock starts after the transfer, so only the GetData calls are timed.
    const auto start = Clock::now();
    std::string text;
    for (;;) {
        // Cleared so that an empty text after the call can only mean that nothing is left.
        text.clear();
        // With pieces of 64 bytes, 104857600 / 64 = 1638400 calls empty the buffer.
        socket.GetData(text, static_cast<long>(piece));
        if (text.empty())
            break;
        result.bytes += text.size();
        ++result.events;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

void Print(const char* name, const Result& result)
{
    std::printf("  %-28s %8.1f MB/s  %6.3f s  %9zu bytes  %7ld reads (%.0f bytes each)\n", name,
                result.MegabytesPerSecond(), result.seconds, result.bytes, result.events,
                result.events ? double(result.bytes) / result.events : 0.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Must exist before a CSocket listens, since registering a socket needs a channel.
    net::QtNotificationChannel channel;

    std::printf("Streaming %zu MB over 127.0.0.1, three rounds\n", kStreamBytes >> 20);
    double bestSocket = 0;
    double bestPlain = 0;
    bool complete = true;
    for (int round = 1; round <= 3; ++round) {
        std::printf("round %d\n", round);
        const Result socket = RunCSocket(app);
        Print("CSocket on the Qt loop", socket);
        const Result plain = RunPlainLoop();
        Print("plain blocking recv loop", plain);
        // Once false it stays false, so a later good round can't hide a short one.
        complete = complete && socket.bytes == kStreamBytes && plain.bytes == kStreamBytes;
        // The best round is the one least disturbed by other load on the machine.
        bestSocket = std::max(bestSocket, socket.MegabytesPerSecond());
        bestPlain = std::max(bestPlain, plain.MegabytesPerSecond());
    }
    const Result pieces = RunPieceByPiece(app, 64);
    std::printf("taking 100 MB out of a full buffer with GetData(maxLen 64)\n");
    Print("GetData in 64-byte pieces", pieces);
    complete = complete && pieces.bytes == kStreamBytes;
    std::printf("best: CSocket %.1f MB/s, plain loop %.1f MB/s, ratio %.2f%s\n", bestSocket, bestPlain,
                bestPlain > 0 ? bestSocket / bestPlain : 0.0, complete ? "" : "  (INCOMPLETE STREAM)");
    return complete ? 0 : 1;
}
