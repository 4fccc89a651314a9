// Throughput and memory of Harkpost's data path: 200 MB of compiler feedback
// in frames of 1014 bytes over 127.0.0.1 into the window with Display off
// and Log on, beside a plain loop that receives the same stream and appends
// it to a file. Memory is printed as the stream grows. A last part takes the
// socket away and compares ways of logging the same texts: the log file
// opened, appended to and closed per text, and once per read as Harkpost
// does. Last, 100 MB through Harkpost with Display on beside Display off,
// the window shown, each run in a process of its own: the time to take the
// stream and until the display shows its last line, peak memory and the
// longest time the window's event loop did not answer. Not a test: it
// prints numbers.
//
// Run it optimised: QT_QPA_PLATFORM=offscreen build-rel/bin/bench_harkpost

#include "frmMain.h"

#include "HarkpostClient.h"
#include "MessageExtractor.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "SessionLog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrame = 1014;
constexpr std::size_t kStreamBytes = std::size_t(200) << 20;
constexpr std::size_t kDisplayStreamBytes = std::size_t(100) << 20;
constexpr int kRounds = 5;

// One message element of `size` bytes, its text made of lines such as the
// compiler prints, entities included.
std::string MessageElement(std::size_t size, int n)
{
    const std::string open = "<message level=\"1\">";
    const std::string close = "</message>";
    const std::string lines[] = {
        "WARNING: Couldn't find image for shader textures/base_wall/concrete\n",
        "Writing /maps/a&amp;b&lt;c&gt;.bsp\n",
        "       28 leafs filled\n",
        "--- LoadBSPFile ---\n",
        "Size:  -272,  -272,   -16 to   272,   272,   272\n",
    };
    std::string text;
    for (int i = n; text.size() < size - open.size() - close.size(); ++i)
        text += lines[i % 5];
    text.resize(size - open.size() - close.size());
    // A cut entity would change what the text decodes to from one message
    // to the next; end the text on plain characters.
    for (std::size_t i = text.size() - 6; i < text.size(); ++i)
        if (text[i] == '&' || text[i] == ';')
            text[i] = '.';
    return open + text + close;
}

struct Stream {
    std::string header; // the first frame
    std::string block;  // frames repeated until the stream is long enough
    std::size_t repeats = 0;
    std::size_t textBytes = 0; // what the log gets from the whole stream
    std::size_t Bytes() const { return header.size() + block.size() * repeats; }
};

Stream MakeStream(std::size_t bytes = kStreamBytes)
{
    Stream stream;
    stream.header = harkposttest::Framed({harkposttest::kHeader});
    std::vector<std::string> frames;
    std::size_t blockText = 0;
    for (int i = 0; i < 1024; ++i) {
        // Two messages fill one frame, as the compiler's batches of text do.
        const std::string a = MessageElement(kFrame / 2, 2 * i);
        const std::string b = MessageElement(kFrame - kFrame / 2, 2 * i + 1);
        frames.push_back(a + b);
        for (const std::string& element : {a, b}) {
            const std::size_t tagEnd = element.find('>') + 1;
            blockText += feedback::DecodeMessageText(element.substr(tagEnd, element.size() - tagEnd - 10), true).size();
        }
    }
    stream.block = harkposttest::Framed(frames);
    stream.repeats = (bytes + stream.block.size() - 1) / stream.block.size();
    stream.textBytes = blockText * stream.repeats;
    return stream;
}

std::string Memory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string rss;
    std::string hwm;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            rss = line.substr(6);
        else if (line.starts_with("VmHWM:"))
            hwm = line.substr(6);
    }
    auto trim = [](std::string s) { return s.substr(s.find_first_not_of(" \t")); };
    return "VmRSS " + trim(rss) + ", VmHWM " + trim(hwm);
}

// Connects, sends the stream, closes its sending side and waits until the
// far end has closed too. With `report`, prints memory every 50 MB.
void SendStream(long port, const Stream& stream, bool report, std::atomic<bool>& done)
{
    const int handle = loopback::Connect(port);
    if (handle >= 0) {
        loopback::SetTimeouts(handle, 120);
        bool ok = loopback::SendAll(handle, stream.header);
        std::size_t sent = stream.header.size();
        std::size_t nextReport = std::size_t(50) << 20;
        for (std::size_t i = 0; ok && i < stream.repeats; ++i) {
            ok = loopback::SendAll(handle, stream.block);
            sent += stream.block.size();
            if (report && sent >= nextReport) {
                std::printf("    %3zu MB sent: %s\n", sent >> 20, Memory().c_str());
                nextReport += std::size_t(50) << 20;
            }
        }
        ::shutdown(handle, SHUT_WR);
        char byte;
        while (::recv(handle, &byte, 1, 0) > 0) {
        }
        ::close(handle);
    }
    done = true;
}

struct Result {
    double seconds = 0;
    double longestStallMs = 0; // the longest the event loop went without a turn
    double shownSeconds = 0;   // until the display showed the session's last line
    std::size_t streamBytes = 0;
    std::size_t logBytes = 0;
    double MegabytesPerSecond() const { return seconds > 0 ? streamBytes / seconds / (1 << 20) : 0; }
};

std::size_t FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

Result RunHarkpost(QApplication& app, const Stream& stream, const std::string& folder, bool report, bool shown = false)
{
    const std::string log = folder + "listen.log";
    ::unlink(log.c_str());
    const long port = loopback::UnusedPort();
    registry::SaveSettingValue("Port", std::to_string(port));
    registry::SaveSettingValue("LogFile", log);
    frmMain window(folder);
    if (shown) {
        // Drawn as a user would see it, so that the display's layout and
        // painting are part of the run.
        window.show();
        QApplication::processEvents();
    }
    Result result;
    std::atomic<bool> done = false;
    QTimer poll;
    auto lastTurn = Clock::now();
    const auto start = Clock::now();
    // With Display on, the run goes on until the display shows the line
    // that closes the session (two empty blocks follow it; the stream's
    // last text doesn't end its line, so the closing line ends that one).
    auto lastLineShown = [&] {
        const QTextDocument* document = window.txtListen->document();
        return document->blockCount() >= 3
            && document->lastBlock().previous().previous().text().endsWith(QStringLiteral("[Harkpost] Session closed"));
    };
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const auto now = Clock::now();
        result.longestStallMs = std::max(result.longestStallMs, std::chrono::duration<double, std::milli>(now - lastTurn).count());
        lastTurn = now;
        if (!done)
            return;
        if (result.seconds == 0)
            result.seconds = std::chrono::duration<double>(now - start).count();
        if (!window.chkDisplay->isChecked() || lastLineShown()) {
            result.shownSeconds = std::chrono::duration<double>(now - start).count();
            app.quit();
        }
    });
    poll.start(1);
    std::thread client(SendStream, port, std::cref(stream), report, std::ref(done));
    app.exec();
    client.join();
    result.streamBytes = stream.Bytes();
    result.logBytes = FileSize(log);
    return result;
}

Result RunPlainLoop(const Stream& stream, const std::string& folder)
{
    const std::string log = folder + "plain.log";
    ::unlink(log.c_str());
    Result result;
    const int listener = loopback::Listen();
    std::atomic<bool> done = false;
    const auto start = Clock::now();
    std::thread client(SendStream, loopback::PortOf(listener), std::cref(stream), false, std::ref(done));
    const int handle = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (handle >= 0) {
        loopback::SetTimeouts(handle, 120);
        // The same read size as the socket layer's: the receive buffer size.
        int size = 0;
        socklen_t length = sizeof size;
        ::getsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, &length);
        std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 65536));
        const int file = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        for (;;) {
            const ssize_t got = ::recv(handle, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            result.streamBytes += static_cast<std::size_t>(got);
            if (::write(file, buffer.data(), static_cast<std::size_t>(got)) != got)
                break;
        }
        ::close(file);
        ::close(handle);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.join();
    result.logBytes = FileSize(log);
    return result;
}

// The stream's texts extracted in reads of the socket layer's usual size,
// each text handed to `log`, and `endOfRead` called after every read.
template <typename Log, typename EndOfRead>
double ExtractInMemory(const Stream& stream, Log log, EndOfRead endOfRead)
{
    constexpr std::size_t kRead = std::size_t(128) << 10;
    feedback::MessageExtractor extractor(feedback::ExtractionOptions{.decodeApos = true});
    const auto start = Clock::now();
    for (std::size_t i = 0; i < stream.repeats; ++i) {
        for (std::size_t at = 0; at < stream.block.size(); at += kRead) {
            extractor.Append(std::string_view(stream.block).substr(at, kRead));
            extractor.Extract(log);
            endOfRead();
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void PrintInMemory(const char* name, const Stream& stream, double seconds)
{
    std::printf("  %-34s %8.1f MB/s  %6.2f s\n", name, stream.Bytes() / seconds / (1 << 20), seconds);
}

void CompareLogging(const Stream& stream, const std::string& folder)
{
    const std::string log = folder + "memory.log";
    std::printf("the same stream without a socket: extraction, and logging its texts\n");
    PrintInMemory("extraction alone", stream, ExtractInMemory(stream, [](const std::string&) {}, [] {}));
    ::unlink(log.c_str());
    PrintInMemory("log opened and closed per text", stream,
                  ExtractInMemory(stream, [&](const std::string& text) { harkpost::AppendToLog(log, text); }, [] {}));
    ::unlink(log.c_str());
    std::string collected;
    PrintInMemory("log opened and closed per read", stream,
                  ExtractInMemory(stream, [&](const std::string& text) { collected += text; }, [&] {
                      harkpost::AppendToLog(log, collected);
                      collected.clear();
                  }));
    ::unlink(log.c_str());
}

void Print(const char* name, const Result& result)
{
    std::printf("  %-34s %8.1f MB/s  %6.2f s  %10zu bytes received, %10zu logged\n", name,
                result.MegabytesPerSecond(), result.seconds, result.streamBytes, result.logBytes);
}

// One run of 100 MB with the display on or off, the window shown, in this
// process alone, so that its peak memory is its own.
int DisplayRun(QApplication& app, const std::string& folder, bool display)
{
    registry::SaveSettingValue("Display", display ? "1" : "0");
    const Stream stream = MakeStream(kDisplayStreamBytes);
    const Result result = RunHarkpost(app, stream, folder, false, true);
    std::printf("  Display %-3s %6.2f s  %7.1f MB/s  all shown at %5.2f s  longest stall %6.1f ms  %s\n",
                display ? "on" : "off", result.seconds, result.MegabytesPerSecond(), result.shownSeconds,
                result.longestStallMs, Memory().c_str());
    return 0;
}

void CompareDisplay(const char* self)
{
    std::printf("%zu MB through Harkpost, Log on, the window shown, each run in a process of its own\n",
                kDisplayStreamBytes >> 20);
    std::fflush(stdout);
    double shown[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        const std::string command = std::string("'") + self + "' --display-run " + (on ? "on" : "off");
        FILE* run = ::popen(command.c_str(), "r");
        char line[512];
        while (run && std::fgets(line, sizeof line, run)) {
            std::fputs(line, stdout);
            if (const char* at = std::strstr(line, "all shown at"))
                shown[on] = std::atof(at + std::strlen("all shown at"));
        }
        if (!run || ::pclose(run) != 0 || shown[on] <= 0)
            std::printf("  Display %s: the run failed\n", on ? "on" : "off");
    }
    if (shown[0] > 0 && shown[1] > 0)
        std::printf("Display on takes %.2f times as long as Display off, to the last line shown (target: at most "
                    "2, the window answering within 50 ms)\n",
                    shown[1] / shown[0]);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    net::QtNotificationChannel channel;
    QTemporaryDir config;
    QTemporaryDir files;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    registry::SetSettingsProduct("Harkpost");
    registry::SaveSettingValue("ListenOnStart", "1");
    registry::SaveSettingValue("Display", "0");
    registry::SaveSettingValue("Log", "1");
    const std::string folder = files.path().toStdString() + "/";
    if (argc == 3 && std::string(argv[1]) == "--display-run")
        return DisplayRun(app, folder, std::string(argv[2]) == "on");

    const Stream stream = MakeStream();
    const std::size_t sessionLines = std::string("[Harkpost] Start of session with 127.0.0.1\r\n").size()
        + std::string("[Harkpost] Session closed\r\n\r\n").size();
    std::printf("Streaming %zu MB of feedback (frames of %zu bytes, two messages each) over 127.0.0.1\n",
                stream.Bytes() >> 20, kFrame);
    std::printf("  at start: %s\n", Memory().c_str());

    double bestHarkpost = 0;
    double bestPlain = 0;
    bool complete = true;
    for (int round = 1; round <= kRounds; ++round) {
        std::printf("round %d\n", round);
        const Result harkpost = RunHarkpost(app, stream, folder, round == 1);
        Print("Harkpost (Display off, Log on)", harkpost);
        const Result plain = RunPlainLoop(stream, folder);
        Print("plain recv loop appending to a file", plain);
        complete = complete && harkpost.logBytes == stream.textBytes + sessionLines
            && plain.streamBytes == stream.Bytes() && plain.logBytes == stream.Bytes();
        bestHarkpost = std::max(bestHarkpost, harkpost.MegabytesPerSecond());
        bestPlain = std::max(bestPlain, plain.MegabytesPerSecond());
        std::printf("  after round %d: %s\n", round, Memory().c_str());
    }
    std::printf("best: Harkpost %.1f MB/s, plain loop %.1f MB/s, ratio %.2f (target at least 0.50)%s\n", bestHarkpost,
                bestPlain, bestPlain > 0 ? bestHarkpost / bestPlain : 0.0,
                complete ? "" : "  (INCOMPLETE: a log is not what the stream holds)");
    CompareLogging(stream, folder);
    CompareDisplay(argv[0]);
    return complete ? 0 : 1;
}
