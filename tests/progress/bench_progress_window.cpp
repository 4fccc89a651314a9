// Does the "Build progress" window keep up with the compiler's stream?
// 50 MB of recorded feedback (the recorded streams repeated, framed as
// received) sent over 127.0.0.1 to the build log listener, whose connection
// feeds a build's progress and live log, with the build's window open and
// with it closed. Prints the time of each round, the ratio of the two (the
// target is at most 1.5) and how many lines the live log view holds. Not a
// test: it prints numbers.
//
// Run it optimised: QT_QPA_PLATFORM=offscreen build-rel/bin/bench_progress_window [streams folder]

#include "FeedbackFrames.h"
#include "BatchPlan.h"
#include "BuildLogListener.h"
#include "BuildSession.h"
#include "LoopbackPeer.h"
#include "QtNotificationChannel.h"
#include "Registry.h"
#include "frmBuildProgress.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using testsupport::WithoutFirstFrame;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kStreamBytes = std::size_t(50) << 20;
constexpr int kRounds = 3;

std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The plan of a build with logging: BSP, VIS and LIGHT stream.
build::BatchPlan Plan()
{
    build::BatchInput in;
    in.separator = '/';
    in.entry = "baseq3/maps/box.map";
    in.q3map2 = "/bin/q3map2";
    in.gameDir = "/games/q3";
    in.modes = {build::StageMode::Normal, build::StageMode::Normal, build::StageMode::Normal,
                build::StageMode::None};
    in.useLogging = true;
    in.logPort = 7525;
    return *build::MakeBatchPlan(in);
}

struct Round {
    double seconds = 0;
    int viewRows = 0;
    std::size_t logLines = 0;
};

// One connection of the whole stream through the listener into a build.
Round Feed(const std::string& stream, bool windowOpen, const std::string& logFile)
{
    progress::BuildSession session;
    session.Begin(Plan(), "box");
    logging::BuildLogListener listener([](const std::string&) {});
    listener.SetLogFile(logFile);
    bool closed = false;
    listener.OnConnectionOpened = [&] { session.StreamOpened(); };
    listener.OnConnectionData = [&](std::string_view bytes) { session.StreamData(bytes); };
    listener.OnConnectionClosed = [&] {
        session.StreamClosed();
        closed = true;
    };
    const long port = loopback::UnusedPort();
    if (!listener.StartListen(std::to_string(port), "0").ok() || listener.Port() != port) {
        std::fprintf(stderr, "the listener could not start\n");
        std::exit(1);
    }
    std::unique_ptr<frmBuildProgress> window;
    if (windowOpen) {
        window = std::make_unique<frmBuildProgress>(session);
        window->show();
        QApplication::processEvents();
    }

    const auto start = Clock::now();
    std::thread sender([&stream, port] {
        const int client = loopback::Connect(port);
        loopback::SendAll(client, stream);
        ::close(client);
    });
    while (!closed)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Round round;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    // The window's last redraw, then what its view holds.
    if (window) {
        const auto until = Clock::now() + 2 * progress::BuildSession::kTickInterval;
        while (Clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        round.viewRows = window->lstLog->model()->rowCount();
    }
    round.logLines = session.Log().View(false).size();
    std::remove(logFile.c_str());
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    net::QtNotificationChannel channel;
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    registry::SetSettingsProduct("Orvane");

    const std::string streams = argc > 1 ? argv[1] : ORVANE_STREAM_DATA;
    const std::string leak = Read(streams + "/leak.bin");
    const std::string body = WithoutFirstFrame(leak) + WithoutFirstFrame(Read(streams + "/entities.bin")) +
                             WithoutFirstFrame(Read(streams + "/error-missingmap.bin"));
    if (body.empty()) {
        std::fprintf(stderr, "no recorded streams in %s\n", streams.c_str());
        return 1;
    }
    std::string stream = leak.substr(0, leak.size() - WithoutFirstFrame(leak).size());
    while (stream.size() < kStreamBytes)
        stream += body;

    const std::string logFile = folder.path().toStdString() + "/box.log";
    std::printf("%.1f MB of recorded feedback through the listener into a build's progress\n", stream.size() / 1e6);
    std::vector<double> open;
    std::vector<double> closed;
    for (int i = 0; i < kRounds; ++i) {
        const Round without = Feed(stream, false, logFile);
        const Round with = Feed(stream, true, logFile);
        closed.push_back(without.seconds);
        open.push_back(with.seconds);
        std::printf("round %d: window closed %6.3f s (%6.1f MB/s), window open %6.3f s (%6.1f MB/s); "
                    "live log keeps %zu lines, its view shows %d\n",
                    i + 1, without.seconds, stream.size() / 1e6 / without.seconds, with.seconds,
                    stream.size() / 1e6 / with.seconds, with.logLines, with.viewRows);
    }
    std::sort(open.begin(), open.end());
    std::sort(closed.begin(), closed.end());
    const double ratio = open[kRounds / 2] / closed[kRounds / 2];
    std::printf("median: window closed %.3f s, window open %.3f s: %.2f x (target at most 1.5 x)\n",
                closed[kRounds / 2], open[kRounds / 2], ratio);
    return 0;
}
