// What `orvane --build` costs over the compiler's own time, and what
// --jobs 2 gains. Not a test: it prints numbers.
//
// 1. One map through `orvane --build` against a plain shell chain of the
//    same stand-in commands (q3map2-standin BSP, VIS, LIGHT, then
//    bspc-standin), each stage a few hundred milliseconds long
//    (Q3MAP2_STANDIN_MODE=slow). Goal: at most 1.1 times, under 0.1 s more.
// 2. Eight maps with --jobs 2 against the same eight one after another.
//    Goal: at most 0.6 times on two cores.
//
// The program is installed in a scratch folder of its own (an installed
// copy keeps its files in the user's folder, here a scratch one too).
// Run it optimised: build-rel/bin/bench_build_cli [step ms, 10 by default]

#include "InstalledOrvane.h"
#include "Process.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;

double Seconds(const std::vector<std::string>& argv, int* status = nullptr)
{
    const auto start = Clock::now();
    const testsupport::RunOutput run = testsupport::RunProgram(argv, {}, std::chrono::minutes(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status)
        *status = run.finished ? run.exitCode : -1;
    if (!run.finished || run.exitCode != 0)
        std::fprintf(stderr, "%s failed (%d):\n%s\n", argv.front().c_str(), run.exitCode, run.output.c_str());
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::string step = argc > 1 ? argv[1] : "10";
    testsupport::TempFolder scratch;
    const std::string bin = platform::ExecutableFolder();
    const std::string orvane = testsupport::InstallOrvane(scratch / "prefix");
    const fs::path game = scratch / "game";
    const fs::path maps = game / "baseq3/maps";
    fs::create_directories(maps);
    const std::string box = testsupport::ReadFile(fs::path(ORVANE_TEST_DATA) / "box.map");
    for (int i = 0; i < 8; ++i)
        testsupport::WriteFile(maps / ("m" + std::to_string(i) + ".map"), box);
    testsupport::WriteFile(scratch / "config/Kestrova/Orvane.conf",
                           "GameDir=" + game.string() + "\nGameExe=" + (game / "quake3").string() + "\nQ3Map2=" + bin +
                               "q3map2-standin\nBSPCExe=" + bin + "bspc-standin\nBSPC=1\nPauseAfterBSP=0\n");
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    ::setenv("Q3MAP2_STANDIN_MODE", "slow", 1);
    ::setenv("Q3MAP2_STANDIN_STEP_MS", step.c_str(), 1);
    ::unsetenv("DISPLAY");

    const std::string map = (maps / "m0.map").string();
    const std::string bsp = (maps / "m0.bsp").string();
    const std::string q3map2 = "\"" + bin + "q3map2-standin\" -fs_basepath \"" + game.string() +
                               "\" -fs_game baseq3";
    const std::string chain = q3map2 + " -meta \"" + map + "\" && " + q3map2 + " -vis \"" + map + "\" && " + q3map2 +
                              " -light -fast -filter \"" + map + "\" && \"" + bin + "bspc-standin\" -bsp2aas \"" +
                              bsp + "\" -forcesidesvisible";

    std::printf("Stand-in stages of 3 phases of 10 steps, %s ms a step; %d rounds each, medians.\n", step.c_str(),
                kRounds);
    std::vector<double> plain;
    std::vector<double> built;
    for (int round = 0; round < kRounds; ++round) {
        plain.push_back(Seconds({"/bin/sh", "-c", chain + " > /dev/null"}));
        built.push_back(Seconds({orvane, "--build", map}));
    }
    const double chainTime = Median(plain);
    const double buildTime = Median(built);
    std::printf("one map:   shell chain %.3f s, orvane --build %.3f s: %.3f times, %+.3f s (goal: at most 1.1 "
                "times, under 0.1 s more)\n",
                chainTime, buildTime, buildTime / chainTime, buildTime - chainTime);

    std::vector<std::string> all = {orvane, "--build"};
    for (int i = 0; i < 8; ++i)
        all.push_back((maps / ("m" + std::to_string(i) + ".map")).string());
    std::vector<std::string> twoAtOnce = all;
    twoAtOnce.insert(twoAtOnce.end(), {"--jobs", "2"});
    std::vector<double> serial;
    std::vector<double> parallel;
    for (int round = 0; round < 3; ++round) {
        serial.push_back(Seconds(all));
        parallel.push_back(Seconds(twoAtOnce));
    }
    const double serialTime = Median(serial);
    const double parallelTime = Median(parallel);
    std::printf("8 maps:    one after another %.3f s, --jobs 2 %.3f s: %.3f times (goal: at most 0.6 on two "
                "cores; this machine has %d)\n",
                serialTime, parallelTime, parallelTime / serialTime,
                static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    return 0;
}
