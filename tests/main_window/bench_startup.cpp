// Benchmark: time from a process's start to its first window painted,
// Orvane (settings and a small game folder in place, as a mapper starts it)
// against a Qt Widgets window that does nothing, measured in turns in one
// run. Both print "shown" once first painted (Orvane when
// ORVANE_QUIT_WHEN_SHOWN is set) and end; the time is taken here, from just
// before the program is started to the moment that line arrives.
//
// Run it optimised: QT_QPA_PLATFORM=offscreen build-rel/bin/bench_startup [runs]

#include "TextFile.h"
#include "Registry.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from the start of `program` to its "shown" line; a negative
// number when it ended without one.
double TimeToShown(const std::string& program)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const auto start = Clock::now();
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    double ms = -1;
    if (spawned == 0) {
        std::string got;
        char buffer[256];
        ssize_t n;
        while (got.find("shown\n") == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        if (got.find("shown\n") != std::string::npos)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(out[0]);
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{\n\"classname\" \"worldspawn\"\n}\n";
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ORVANE_QUIT_WHEN_SHOWN", "1", 1);
    // Settings, a runtime folder of its own (so no running Orvane takes the
    // start) and a game folder with a few maps, listed at start.
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    registry::SetSettingsProduct("Orvane");
    const fs::path game = root / "game";
    for (const char* mod : {"baseq3", "mymod"})
        for (int i = 0; i < 20; ++i)
            Touch(game / mod / "maps" / ("map" + std::to_string(i) + ".map"));
    registry::SaveSettingValue("GameDir", game.string() + "/");
    registry::SaveSettingValue("Q3Map2", "/tools/q3map2");
    registry::SaveSettingValue("BSPCExe", "/tools/bspc");

    const std::string folder = platform::ExecutableFolder();
    const std::string orvane = folder + "orvane";
    const std::string peer = folder + "startup_peer";
    // One start of each first, so that both find their libraries cached.
    TimeToShown(peer);
    TimeToShown(orvane);
    std::vector<double> peerTimes;
    std::vector<double> orvaneTimes;
    for (int i = 0; i < runs; ++i) {
        peerTimes.push_back(TimeToShown(peer));
        orvaneTimes.push_back(TimeToShown(orvane));
    }
    if (std::any_of(peerTimes.begin(), peerTimes.end(), [](double t) { return t < 0; })
        || std::any_of(orvaneTimes.begin(), orvaneTimes.end(), [](double t) { return t < 0; })) {
        std::printf("a start ended without showing its window\n");
        return 1;
    }
    const double peerMedian = Median(peerTimes);
    const double orvaneMedian = Median(orvaneTimes);
    std::printf("start to first window painted on the %s platform, %d starts each, in turns (median, fastest):\n",
                std::getenv("QT_QPA_PLATFORM"), runs);
    std::printf("  Qt Widgets window doing nothing  %6.1f ms  %6.1f ms\n", peerMedian,
                *std::min_element(peerTimes.begin(), peerTimes.end()));
    std::printf("  Orvane                           %6.1f ms  %6.1f ms\n", orvaneMedian,
                *std::min_element(orvaneTimes.begin(), orvaneTimes.end()));
    std::printf("ratio of the medians: %.2f (target: at most 1.5)\n", orvaneMedian / peerMedian);
    return 0;
}
