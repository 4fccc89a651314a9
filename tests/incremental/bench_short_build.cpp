// Benchmark: an item moved on a large map, from `orvane --build` to done,
// on the short path that keeps the bots' routes (BSP -onlyents, then
// q3map2 -fixaas in BSPC's place), beside the compiler's own part: the same
// -onlyents and -fixaas lines run by themselves, in the same run, on a copy
// of the map and its outputs. Orvane's own part is the difference. The
// compiler's time varies from run to run on a large map by more than
// Orvane's part, so the build also runs the compiler through a wrapper that
// notes when each of its runs starts and ends: the build's time outside
// them is Orvane's own part measured within the same run.
// Goal: at most 0.5 s in all, Orvane's own part at most 0.1 s.
//
// Maps: the generated map of 30,000 brushes (BenchMap.h, closed in by a
// hull), and the largest .map of MAPS_FOLDER when one is named. With
// ORVANE_REAL_TOOLS naming a folder laid out as tools/test.sh's "real"
// stage lays it out (bin/q3map2, bin/mbspc, game/baseoa) the real compiler
// and BSPC run; else the stand-ins. The first build of each map (full, VIS
// and LIGHT off: the short path runs neither) is not counted. On the
// generated map the stand-in BSPC makes that first .aas even with the real
// tools: the real one would spend hours on the routes between its hundreds
// of thousands of areas, and the short path never runs BSPC.
//
//   ORVANE_REAL_TOOLS=/tmp/real build-rel/bin/bench_short_build [MAPS_FOLDER]
//
// ORVANE_BENCH_FOLDER names an empty folder that keeps the files made.
#include "BenchMap.h"
#include "InstalledOrvane.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 9;
constexpr const char* kMod = "testmod";

struct Timed {
    double seconds = 0;
    bool ok = false;
    std::string output;
};

Timed Run(const std::vector<std::string>& argv)
{
    // What earlier runs wrote goes to the disk first, so its writing back
    // slows neither run: a short build of a large map writes tens of MB.
    ::sync();
    const auto start = Clock::now();
    const testsupport::RunOutput run = testsupport::RunProgram(argv, {}, std::chrono::minutes(30));
    Timed timed;
    timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    timed.ok = run.finished && run.exitCode == 0;
    timed.output = run.output;
    if (!timed.ok)
        std::fprintf(stderr, "%s failed (%d):\n%s\n", argv.front().c_str(), run.exitCode, run.output.c_str());
    return timed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The origin of the first item_health, moved along x by `by`.
bool MoveItem(const fs::path& map, int by)
{
    std::string text = testsupport::ReadFile(map);
    const std::size_t item = text.find("\"classname\" \"item_health\"");
    const std::size_t origin = item == std::string::npos ? item : text.find("\"origin\" \"", item);
    if (origin == std::string::npos || text.find('}', item) < origin)
        return false;
    const std::size_t from = origin + 10;
    const std::size_t space = text.find(' ', from);
    const int x = std::atoi(text.substr(from, space - from).c_str());
    text.replace(from, space - from, std::to_string(x + by));
    testsupport::WriteFile(map, text);
    return true;
}

// The batch file's lines of the short path's two compiler runs, made to
// work on the copy: the map's folder given way to the copy's, no feedback port.
std::vector<std::string> CompilerLines(const std::string& batch, const std::string& mapFolder,
                                       const std::string& copyFolder)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < batch.size()) {
        std::size_t end = batch.find('\n', start);
        if (end == std::string::npos)
            end = batch.size();
        std::string line = batch.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find(" -onlyents ") == std::string::npos && line.find(" -fixaas ") == std::string::npos)
            continue;
        for (std::size_t at; (at = line.find(mapFolder)) != std::string::npos;)
            line.replace(at, mapFolder.size(), copyFolder);
        const std::size_t connect = line.find(" -connect ");
        if (connect != std::string::npos)
            line.erase(connect, line.find(' ', connect + 10) - connect);
        lines.push_back(line);
    }
    return lines;
}

struct Setup {
    fs::path root;
    fs::path game;
    std::string orvane;
    bool real = false;
    std::string q3map2;
    std::string timedQ3map2; // the wrapper that notes the compiler's runs
    fs::path compilerRuns;   // where it notes them: "start S" and "end S" lines
};

// A wrapper of the compiler that notes, in seconds since the epoch, when
// each of its runs starts (with its first argument) and ends. The builds
// run the compiler through it, and so do the compiler's runs alone.
void WriteTimedCompiler(Setup& setup)
{
    setup.compilerRuns = setup.root / "compiler-runs.txt";
    const fs::path wrapper = setup.root / "timed-q3map2";
    testsupport::WriteFile(wrapper, "#!/bin/sh\necho \"start $(date +%s.%N) $1\" >> '" + setup.compilerRuns.string() +
                                        "'\n'" + setup.q3map2 + "' \"$@\"\nstatus=$?\necho \"end $(date +%s.%N)\" >> '" +
                                        setup.compilerRuns.string() + "'\nexit $status\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    setup.timedQ3map2 = wrapper.string();
}

// The seconds the compiler's noted runs took in all, but for Orvane's
// question of its help, which is Orvane's own part.
double CompilerRunSeconds(const fs::path& runs)
{
    double total = 0, started = 0;
    const std::string text = fs::exists(runs) ? testsupport::ReadFile(runs) : std::string();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("start ", 0) == 0)
            started = line.find(" -help") == std::string::npos ? std::atof(line.c_str() + 6) : 0;
        else if (line.rfind("end ", 0) == 0 && started > 0)
            total += std::atof(line.c_str() + 4) - started;
    }
    return total;
}

// The user's settings for a map's builds, with the BSPC given.
void WriteSettings(const Setup& setup, const std::string& bspc)
{
    testsupport::WriteFile(setup.root / "config/Kestrova/Orvane.conf",
                           "GameDir=" + setup.game.string() + "\nGameExe=" + (setup.game / "quake3").string() +
                               "\nQ3Map2=" + setup.timedQ3map2 + "\nBSPCExe=" + bspc +
                               "\nBSPC=1\nVIS=0\nLIGHT=0\nPauseAfterBSP=0\n" +
                               // The generated map's 30,000 boxes make more surfaces than
                               // the real compiler takes by default.
                               (setup.real ? "BSP=2\nBSPCmd= -meta -maxmapdrawsurfs 400000\n" : ""));
}

// One map through its first build, then kRounds of an item moved.
void Measure(const Setup& setup, const std::string& label, const std::string& name, const std::string& text)
{
    const fs::path maps = setup.game / kMod / "maps";
    const fs::path map = maps / (name + ".map");
    testsupport::WriteFile(map, text);
    std::printf("%s: %.1f MB\n", label.c_str(), static_cast<double>(text.size()) / (1 << 20));
    std::fflush(stdout);
    const Timed first = Run({setup.orvane, "--build", map.string()});
    if (!first.ok)
        return;
    std::printf("  first build (BSP and BSPC): %.1f s\n", first.seconds);

    const fs::path copy = setup.root / "copy" / name;
    std::vector<double> builds, compiler, own, timedOwn;
    std::string reason;
    for (int round = 0; round < kRounds; ++round) {
        if (!MoveItem(map, round % 2 == 0 ? 8 : -8)) {
            std::printf("  no item_health to move\n");
            return;
        }
        fs::remove(setup.compilerRuns);
        const Timed build = Run({setup.orvane, "--build", map.string()});
        if (!build.ok)
            return;
        timedOwn.push_back(build.seconds - CompilerRunSeconds(setup.compilerRuns));
        const std::size_t at = build.output.find(name + ": entities only");
        reason = at == std::string::npos ? build.output : build.output.substr(at, build.output.find('\n', at) - at);
        const std::string batch = testsupport::ReadFile(setup.root / "data/Kestrova/Orvane" / (name + ".bat"));
        // The compiler's own part: the same lines on a copy of what they read.
        fs::remove_all(copy);
        fs::create_directories(copy);
        for (const char* ending : {".map", ".bsp", ".aas"})
            fs::copy_file(maps / (name + ending), copy / (name + ending));
        const std::vector<std::string> lines = CompilerLines(batch, maps.string(), copy.string());
        if (lines.size() != 2) {
            std::printf("  the short build didn't run -onlyents and -fixaas:\n%s\n", batch.c_str());
            return;
        }
        double alone = 0;
        for (const std::string& line : lines) {
            const Timed ran = Run({"/bin/sh", "-c", line + " > /dev/null"});
            if (!ran.ok)
                return;
            alone += ran.seconds;
        }
        builds.push_back(build.seconds);
        compiler.push_back(alone);
        own.push_back(build.seconds - alone);
    }
    const double total = Median(builds);
    const double ownPart = Median(own);
    std::printf("  %s\n", reason.c_str());
    std::printf("  orvane --build: %.3f s (median of %d; goal: at most 0.5 s) %s\n", total, kRounds,
                total <= 0.5 ? "OK" : "SLOW");
    std::printf("  the compiler's -onlyents and -fixaas alone: %.3f s\n", Median(compiler));
    std::printf("  Orvane's own part: %.3f s, the median of the rounds' differences (goal: at most 0.1 s) %s\n",
                ownPart, ownPart <= 0.1 ? "OK" : "SLOW");
    const double inRun = Median(timedOwn);
    std::printf("  Orvane's own part, the build's time outside the compiler's runs: %.3f s (median of %d; goal: at "
                "most 0.1 s) %s\n",
                inRun, kRounds, inRun <= 0.1 ? "OK" : "SLOW");
    // The compiler's time on a large map varies from run to run by more than
    // Orvane's part: the fastest of each beside each other is steadier.
    std::printf("  fastest orvane --build %.3f s, fastest compiler alone %.3f s: %.3f s apart\n",
                *std::min_element(builds.begin(), builds.end()), *std::min_element(compiler.begin(), compiler.end()),
                *std::min_element(builds.begin(), builds.end()) - *std::min_element(compiler.begin(), compiler.end()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::TempFolder scratch;
    Setup setup;
    // ORVANE_BENCH_FOLDER keeps what the benchmark made there, to look into.
    const char* kept = std::getenv("ORVANE_BENCH_FOLDER");
    setup.root = kept && *kept ? fs::path(kept) : scratch.Path();
    setup.game = setup.root / "game";
    setup.orvane = testsupport::InstallOrvane(setup.root / "prefix");
    fs::create_directories(setup.game / kMod / "maps");

    const char* tools = std::getenv("ORVANE_REAL_TOOLS");
    std::string q3map2 = platform::ExecutableFolder() + "q3map2-standin";
    std::string bspc = platform::ExecutableFolder() + "bspc-standin";
    if (tools && *tools && fs::exists(fs::path(tools) / "bin/q3map2") && fs::exists(fs::path(tools) / "game/baseoa")) {
        setup.real = true;
        q3map2 = (fs::path(tools) / "bin/q3map2").string();
        bspc = (fs::path(tools) / "bin/mbspc").string();
        // OpenArena's data, where Q3Map2 looks for the game's shaders.
        const fs::path data = fs::canonical(fs::path(tools) / "game/baseoa");
        fs::create_directory_symlink(data, setup.game / "baseoa");
        fs::create_directory_symlink(data, setup.game / "baseq3");
    } else {
        fs::create_directories(setup.game / "baseq3");
    }
    std::printf("Compiler: %s\nBSPC: %s\n", q3map2.c_str(), bspc.c_str());
    setup.q3map2 = q3map2;
    WriteTimedCompiler(setup);
    ::setenv("XDG_CONFIG_HOME", (setup.root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (setup.root / "data").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    WriteSettings(setup, platform::ExecutableFolder() + "bspc-standin");
    Measure(setup, "Generated map of 30,000 brushes", "generated", benchmap::GenerateMap(true));
    WriteSettings(setup, bspc);

    if (argc > 1) {
        fs::path largest;
        std::uintmax_t size = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[1])) {
            if (entry.path().extension() == ".map" && entry.file_size() > size) {
                size = entry.file_size();
                largest = entry.path();
            }
        }
        if (largest.empty())
            std::printf("No .map in %s\n", argv[1]);
        else
            Measure(setup, "Largest map at hand, " + largest.filename().string(), largest.stem().string(),
                    testsupport::ReadFile(largest));
    }
    return 0;
}
