// `orvane --build` as a user or a build server runs it: the real program,
// installed in a folder of its own (so its batch and log files go into the
// user's folder of a test's own), the batch runner and the stand-in
// compilers, no display. Exit statuses, what it prints, what it builds and
// that nothing is left running after Ctrl+C.
#include "InstalledOrvane.h"
#include "JUnitSchema.h"
#include "Process.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <csignal>
#include <filesystem>
#include <sched.h>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using testsupport::ProcessesNaming;
using testsupport::ReadFile;
using testsupport::RunOutput;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// A copy of orvane and its runner installed in a folder of its own, which
// an installed copy's user folder goes with; made once for the whole suite.
class Installed {
public:
    Installed()
        : m_orvane(testsupport::InstallOrvane(m_folder / "prefix"))
    {
    }
    const std::string& Orvane() const { return m_orvane; }

private:
    TempFolder m_folder;
    std::string m_orvane;
};

class CommandLineBuild : public testing::Test {
protected:
    static void SetUpTestSuite() { s_installed = new Installed; }
    static void TearDownTestSuite()
    {
        delete s_installed;
        s_installed = nullptr;
    }

    void SetUp() override
    {
        fs::create_directories(Game() / "baseq3/maps");
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", Map("box"));
        WriteFile(Game() / "quake3", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/played.txt\"\n");
        testsupport::MakeExecutable(Game() / "quake3");
        const std::string bin = platform::ExecutableFolder();
        // A user's settings: the programs, no Logging Options saved.
        m_settings = "GameExe=" + (Game() / "quake3").string() + "\nGameDir=" + Game().string() + "\nQ3Map2=" + bin +
                     "q3map2-standin\nBSPCExe=" + bin + "bspc-standin\nBSPC=1\nPort=" +
                     std::to_string(20000 + ::getpid() % 20000) + "\n";
        WriteFile(m_root / "config/Kestrova/Orvane.conf", m_settings);
    }

    // The stored settings with these lines added, in place of those of the same keys.
    void StoreSettings(const std::string& more)
    {
        std::string kept;
        for (std::size_t start = 0, end; (end = m_settings.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = m_settings.substr(start, end - start + 1);
            if (("\n" + more).find("\n" + line.substr(0, line.find('=') + 1)) == std::string::npos)
                kept += line;
        }
        WriteFile(m_root / "config/Kestrova/Orvane.conf", kept + more);
    }

    fs::path Game() const { return m_root / "game"; }
    fs::path Map(const std::string& name) const { return Game() / "baseq3/maps" / (name + ".map"); }
    fs::path Compiled(const std::string& name, const char* ending) const
    {
        return Game() / "baseq3/maps" / (name + ending);
    }
    // The installed copy's own folder: batch files, logs, the runner's output.
    fs::path User() const { return m_root / "data/Kestrova/Orvane"; }

    std::vector<std::string> Command(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {s_installed->Orvane(), "--build"});
        return args;
    }

    RunOutput Build(std::vector<std::string> args, std::optional<std::string> mode = std::nullopt)
    {
        ScopedEnv standin("Q3MAP2_STANDIN_MODE", mode);
        return testsupport::RunProgram(Command(std::move(args)), {}, std::chrono::seconds(60));
    }

    static Installed* s_installed;
    std::string m_settings;
    TempFolder m_folder;
    fs::path m_root = m_folder.Path();
    // No display: the build needs none. Settings and the user's folder are the test's own.
    ScopedEnv m_display{"DISPLAY", std::nullopt};
    ScopedEnv m_wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv m_platform{"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
    ScopedEnv m_data{"XDG_DATA_HOME", (m_folder.Path() / "data").string()};
    ScopedEnv m_step{"Q3MAP2_STANDIN_STEP_MS", std::nullopt};
};

Installed* CommandLineBuild::s_installed = nullptr;

} // namespace

TEST_F(CommandLineBuild, ExitStatusAndOutcomeOfEachWayABuildEnds)
{
    struct Case {
        const char* name;
        std::optional<std::string> mode;
        std::string settings; // added to the stored ones
        bool staleLin;        // box.lin of an earlier build lies beside the map
        int status;
        std::string outcome;
        bool built; // the last stage's file, the bot areas, is there
        bool bsp;   // and the .bsp
    };
    const std::string leakTest = "BSP=2\nBSPCmd= -meta -leaktest\n";
    const Case cases[] = {
        {"built, warnings included", std::nullopt, "", false, 0, "Build succeeded with 2 warnings", true, true},
        // A failed stage ends the build, and the outcome says why in the
        // compiler's words, not with the warning before them.
        {"failed: the stages after it never start", "bsp:broken", "", false, 1,
         "Failed at BSP: Line 12 is incomplete", false, false},
        {"crashed", "bsp:crash", "", false, 1, "Failed at BSP: Q3Map2 crashed (signal 11)", false, false},
        {"leaked: with Stop at a leak the later stages never start", "bsp:leak", "", false, 2, "Map leaked", false,
         true},
        // The compiler stops at the leak: no .bsp, no "Disconnecting".
        {"leaked with -leaktest", "bsp:leak", leakTest, false, 2, "Map leaked", false, false},
        {"a leak trail of an earlier build, the map now sealed", std::nullopt, "", true, 0,
         "Build succeeded with 2 warnings", true, true},
        {"-leaktest on a sealed map", std::nullopt, leakTest, false, 0, "Build succeeded with 2 warnings", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* ending : {".bsp", ".aas", ".lin", ".prt"})
            fs::remove(Compiled("box", ending));
        StoreSettings(c.settings);
        if (c.staleLin) {
            WriteFile(Compiled("box", ".lin"), "1 2 3\n4 5 6\n");
            fs::last_write_time(Compiled("box", ".lin"), fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        const RunOutput run = Build({Map("box").string()}, c.mode);
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        const std::string log = (User() / "box.log").string();
        // Not a terminal: plain lines as things happen, then one line per map.
        for (const std::string stage : {"BSP", "VIS", "LIGHT", "BSPC"}) {
            const bool told = run.output.find("box: " + stage + "\n") != std::string::npos;
            EXPECT_EQ(told, c.built || stage == "BSP") << stage << " in\n" << run.output;
        }
        const std::string last = "box: " + c.outcome + " (log " + log;
        EXPECT_NE(run.output.find(last), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no terminal codes into a pipe";
        // Each line names the map and what changed, once.
        std::set<std::string> lines;
        for (std::size_t start = 0, end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_TRUE(lines.insert(run.output.substr(start, end - start)).second)
                << "told twice: " << run.output.substr(start, end - start) << " in\n" << run.output;
        EXPECT_EQ(run.output.find("box: BSP BSP"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_regular_file(log));
        EXPECT_EQ(fs::exists(Compiled("box", ".aas")), c.built);
        if (!c.built) {
            EXPECT_EQ(ReadFile(Compiled("box", ".bsp")).find("VIS"), std::string::npos) << "VIS never ran";
            EXPECT_NE(ReadFile(User() / "box.out").find("Skipped"), std::string::npos);
        }
        EXPECT_EQ(fs::exists(Compiled("box", ".bsp")), c.bsp);
        EXPECT_EQ(ReadFile(User() / "box.bat").find("-leaktest") != std::string::npos, !c.settings.empty());
    }
    EXPECT_TRUE(fs::is_regular_file(User() / "profiles.bdf")) << "the first start copied the shipped profiles";
    EXPECT_FALSE(fs::exists(Game() / "played.txt")) << "no game without --play";
}

// Map names as designers give them, each through the same batch file,
// runner and log. The compiler can't send text that is not plain ASCII: for
// a map whose path holds some, each Q3Map2 stage's feedback stops early
// (a warning, as the stage exits 0) and the log takes the stage's lines from
// its console instead, so it holds every line once all the same.
TEST_F(CommandLineBuild, MapsOfAnyNameBuildAndLogEveryLine)
{
    struct Case {
        std::string name;
        std::string outcome;
        bool streamStops;
    };
    const Case cases[] = {
        {"two words", "Build succeeded with 2 warnings", false},
        {"rock&roll", "Build succeeded with 2 warnings", false},
        {"it's", "Build succeeded with 2 warnings", false},
        {"$(id)", "Build succeeded with 2 warnings", false},
        {"100%f", "Build succeeded with 2 warnings", false},
        // BSP, VIS and LIGHT each lose their feedback: one warning each.
        {"\xc3\xbcmlaut", "Build succeeded with 3 warnings", true},
    };
    std::vector<std::string> args;
    for (const Case& c : cases) {
        fs::copy_file(Map("box"), Map(c.name));
        args.push_back(Map(c.name).string());
    }
    const RunOutput run = Build(args);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = User() / (c.name + ".log");
        EXPECT_NE(run.output.find(c.name + ": " + c.outcome + " (log " + log.string() + ")\n"), std::string::npos)
            << run.output;
        EXPECT_TRUE(fs::exists(Compiled(c.name, ".aas")));
        const std::string text = ReadFile(log);
        // What the stream brought keeps the compiler's "&amp;"; the console
        // has a plain '&'.
        std::string path = Map(c.name).string();
        for (std::size_t at = path.find('&'); at != std::string::npos && !c.streamStops; at = path.find('&', at + 1))
            path.replace(at, 1, "&amp;");
        EXPECT_EQ(count(text, "entering " + path + "\r\n"), 1u) << text;
        EXPECT_EQ(count(text, "--- BSP ---\r\n"), 1u) << text;
        EXPECT_EQ(count(text, "--- Light ---\r\n"), 1u) << text;
        EXPECT_EQ(count(text, "WARNING: Couldn't find image for shader textures/base_wall/concrete\r\n"), 1u) << text;
        EXPECT_EQ(count(text, "Disconnecting\r\n"), 3u) << text;
        EXPECT_EQ(count(text, "the compiler's feedback stopped early"), c.streamStops ? 3u : 0u) << text;
    }
}

TEST_F(CommandLineBuild, MapsThatCantBeBuiltAreToldAndTheOthersBuilt)
{
    WriteFile(Game() / "baseq3/src/loose.map", ReadFile(Map("box")));
    const RunOutput run =
        Build({(Game() / "baseq3/src/loose.map").string(), Map("box").string(), (m_root / "none.map").string()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("loose.map: Not built: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("is not in the maps folder"), std::string::npos);
    EXPECT_NE(run.output.find("none.map: Not built: there is no map file"), std::string::npos);
    EXPECT_NE(run.output.find("box: Build succeeded with 2 warnings"), std::string::npos);
    EXPECT_TRUE(fs::exists(Compiled("box", ".aas")));

    const RunOutput unknown = Build({Map("box").string(), "--profile", "Nightly"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.output.find("there is no profile named \"Nightly\""), std::string::npos) << unknown.output;
    EXPECT_NE(unknown.output.find("\"Quick test\", \"Final\""), std::string::npos);
    const RunOutput usage = Build({Map("box").string(), "--jobs", "none"});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_NE(usage.output.find("Try 'orvane --help'"), std::string::npos);
}

TEST_F(CommandLineBuild, AProfileChoosesTheSwitchesAndOnlyPlayStartsTheGame)
{
    const RunOutput run = Build({Map("box").string(), "--profile", "Quick test"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string batch = ReadFile(User() / "box.bat");
    EXPECT_NE(batch.find("-fs_game \"baseq3\" -meta -connect"), std::string::npos) << batch;
    EXPECT_NE(batch.find("-vis -fast -connect"), std::string::npos) << batch;
    EXPECT_NE(batch.find("-light -fast -connect"), std::string::npos) << batch;
    EXPECT_EQ(batch.find("bspc"), std::string::npos) << "Quick test builds no bot areas";
    EXPECT_EQ(batch.find("Pause"), std::string::npos);
    EXPECT_EQ(batch.find("quake3"), std::string::npos) << "the game is no line of the batch file";
    EXPECT_FALSE(fs::exists(Game() / "played.txt")) << "the profile's Play after build starts nothing";

    const RunOutput played = Build({Map("box").string(), "--profile", "Quick test", "--play"});
    EXPECT_EQ(played.exitCode, 0) << played.output;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(Game() / "played.txt"); }));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return ReadFile(Game() / "played.txt").find("+devmap box") != std::string::npos; }));

    // The stored choices: BSPC as stored, the stand-in's defaults elsewhere.
    fs::remove(Game() / "played.txt");
    EXPECT_EQ(Build({Map("box").string(), "--play"}, "light:fail").exitCode, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(Game() / "played.txt")) << "no game after a failure";
    EXPECT_NE(ReadFile(User() / "box.bat").find("bspc-standin\" -bsp2aas"), std::string::npos);
}

TEST_F(CommandLineBuild, JobsBuildMapsAtOnceWithTheThreadsShared)
{
    for (const char* name : {"a1", "a2", "a3"})
        fs::copy_file(Map("box"), Map(name));
    ScopedEnv step("Q3MAP2_STANDIN_STEP_MS", "5");
    const RunOutput run = Build({Map("a1").string(), Map("a2").string(), Map("a3").string(), "--jobs", "2"}, "slow");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The cores the program may run on: it inherits this process's affinity,
    // which a pinned test run narrows below the machine's count.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int cores = std::max(1, CPU_COUNT(&allowed));
    for (const char* name : {"a1", "a2", "a3"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::exists(Compiled(name, ".aas")));
        const std::string batch = ReadFile(User() / (std::string(name) + ".bat"));
        const std::string threads = " -threads " + std::to_string(std::max(1, cores / 2)) + " ";
        EXPECT_NE(batch.find("-vis" + threads), std::string::npos) << batch;
        EXPECT_NE(batch.find("-forcesidesvisible" + threads.substr(0, threads.size() - 1) + "\r\n"),
                  std::string::npos)
            << batch;
        EXPECT_NE(run.output.find(std::string(name) + ": Build succeeded"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string(name) + ": LIGHT\n"), std::string::npos) << run.output;
    }
    // Each map listened on its own port.
    const std::string first = ReadFile(User() / "a1.bat");
    const std::string second = ReadFile(User() / "a2.bat");
    const auto port = [](const std::string& batch) {
        const std::size_t at = batch.find("-connect 127.0.0.1:");
        return batch.substr(at, batch.find(' ', at + 10) - at);
    };
    EXPECT_NE(port(first), port(second));
}

TEST_F(CommandLineBuild, CtrlCStopsEveryStageAndLeavesNothingRunning)
{
    for (const char* name : {"c1", "c2", "c3"})
        fs::copy_file(Map("box"), Map(name));
    ScopedEnv mode("Q3MAP2_STANDIN_MODE", "slow");
    ScopedEnv step("Q3MAP2_STANDIN_STEP_MS", "200");
    testsupport::RunningProgram build(
        Command({Map("c1").string(), Map("c2").string(), Map("c3").string(), "--jobs", "2"}));
    // Both maps' compilers run.
    const bool running = build.ReadUntil("c1: BSP SlowPortalFlow", std::chrono::seconds(30)) &&
                         build.ReadUntil("c2: BSP SlowPortalFlow", std::chrono::seconds(30));
    EXPECT_TRUE(running) << build.Output();
    EXPECT_GE(ProcessesNaming(Game().string()).size(), 2u) << "both maps' compilers run";
    build.Signal(SIGINT);
    const RunOutput run = build.Finish(std::chrono::seconds(30));
    const std::string& output = run.output;
    ASSERT_TRUE(run.finished) << output;
    EXPECT_EQ(run.exitCode, 130) << output;
    // The closing summary: a line per map, the two stopped while they ran
    // with their files, the third, which waited, told it never started.
    const std::string summary = output.substr(output.rfind("c1: Build stopped"));
    EXPECT_NE(summary.find("c1: Build stopped (log " + (User() / "c1.log").string() + ", output " +
                           (User() / "c1.out").string() + ")\n"),
              std::string::npos)
        << output;
    EXPECT_NE(summary.find("c2: Build stopped (log "), std::string::npos) << output;
    EXPECT_NE(summary.find("c3: Not built: stopped before it started\n"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(User() / "c3.bat")) << "c3 never started";
    // Ended before orvane itself ended, not some time later.
    EXPECT_TRUE(ProcessesNaming(Game().string()).empty()) << "a compiler is left";
    EXPECT_TRUE(ProcessesNaming((User() / "c1.bat").string()).empty()) << "a runner is left";
    EXPECT_TRUE(ProcessesNaming((User() / "c2.bat").string()).empty()) << "a runner is left";
    EXPECT_FALSE(fs::exists(Compiled("c1", ".aas")));
}

// box.map was built just before; box.bsp with BSPC at None, or box.map with
// every stage at None, has nothing to run: the last build's log, batch file
// and runner output stay, and the map counts as not built.
TEST_F(CommandLineBuild, AnEntryWithNothingToRunLeavesTheLastBuildsFilesAlone)
{
    const RunOutput built = Build({Map("box").string()});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    ASSERT_TRUE(fs::exists(Compiled("box", ".bsp")));
    const std::string log = ReadFile(User() / "box.log");
    const std::string batch = ReadFile(User() / "box.bat");
    const std::string output = ReadFile(User() / "box.out");
    ASSERT_NE(log.find("entering "), std::string::npos) << log;

    struct Case {
        const char* name;
        std::string settings; // added to the stored ones
        fs::path file;
        std::string told;
    };
    const Case cases[] = {
        {"a .bsp entry with BSPC at None", "BSPC=0\n", Compiled("box", ".bsp"),
         "box: Not built: Nothing to build: every stage of box.bsp is None\n"},
        {"a .map entry with every stage at None", "BSP=0\nVIS=0\nLIGHT=0\nBSPC=0\n", Map("box"),
         "box: Not built: Nothing to build: every stage of box.map is None\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreSettings(c.settings);
        const RunOutput run = Build({c.file.string()});
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.told), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("(log "), std::string::npos) << "no log to name: " << run.output;
        EXPECT_EQ(ReadFile(User() / "box.log"), log);
        EXPECT_EQ(ReadFile(User() / "box.bat"), batch);
        EXPECT_EQ(ReadFile(User() / "box.out"), output);
    }
}

// baseq3/maps/box.map and othermod/maps/box.map in one run, the first named
// twice: each is built once, into a log, batch file and runner output of its
// own, and every line names its mod. With --jobs 2 they build at once.
TEST_F(CommandLineBuild, MapsOfOneNameInTwoModsKeepTheirOwnFiles)
{
    fs::create_directories(Game() / "othermod/maps");
    fs::copy_file(Map("box"), Game() / "othermod/maps/box.map");
    const std::string mods[] = {"baseq3", "othermod"};
    auto source = [this](const std::string& mod) { return (Game() / mod / "maps/box.map").string(); };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::optional<std::string> mode;
        bool atOnce;
    };
    const Case cases[] = {
        {"one after another", {}, std::nullopt, false},
        {"with --jobs 2", {"--jobs", "2"}, "slow", true},
    };
    ScopedEnv step("Q3MAP2_STANDIN_STEP_MS", "40");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& mod : mods)
            fs::remove(Game() / mod / "maps/box.aas");
        std::vector<std::string> args = {source("baseq3"), source("othermod"),
                                         (Game() / "baseq3/maps/../maps/box.map").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunOutput run = Build(args, c.mode);
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& mod : mods) {
            SCOPED_TRACE(mod);
            const std::string other = source(mod == "baseq3" ? "othermod" : "baseq3");
            const fs::path log = User() / ("box-" + mod + ".log");
            const std::string shown = "box (" + mod + "): ";
            EXPECT_NE(run.output.find(shown + "Build succeeded with 2 warnings (log " + log.string() + ")\n"),
                      std::string::npos)
                << run.output;
            const std::size_t bsp = run.output.find(shown + "BSP\n");
            EXPECT_NE(bsp, std::string::npos) << run.output;
            EXPECT_EQ(run.output.find(shown + "BSP\n", bsp + 1), std::string::npos) << "built twice: " << run.output;
            EXPECT_NE(ReadFile(log).find("entering " + source(mod)), std::string::npos) << ReadFile(log);
            EXPECT_EQ(ReadFile(log).find(other), std::string::npos) << ReadFile(log);
            const std::string batch = ReadFile(User() / ("box-" + mod + ".bat"));
            EXPECT_NE(batch.find("\"" + source(mod) + "\""), std::string::npos) << batch;
            EXPECT_EQ(batch.find(other), std::string::npos) << batch;
            EXPECT_TRUE(fs::is_regular_file(User() / ("box-" + mod + ".out")));
            EXPECT_TRUE(fs::exists(Game() / mod / "maps/box.aas"));
        }
        EXPECT_FALSE(fs::exists(User() / "box.log"));
        EXPECT_FALSE(fs::exists(User() / "box.bat"));
        const std::size_t secondStarts = run.output.find("box (othermod): BSP\n");
        const std::size_t firstEnds = run.output.find("box (baseq3): Build succeeded");
        EXPECT_EQ(secondStarts < firstEnds, c.atOnce) << run.output;
    }
}

// Built once, the map is up to date; a moved spawn point rewrites only the
// entities, a moved light adds LIGHT, and --full runs every stage. Each
// build prints its path once, and the stand-ins show which stages ran with
// which switches.
TEST_F(CommandLineBuild, ABuildAgainRedoesOnlyWhatChanged)
{
    const fs::path calls = m_root / "calls.txt";
    ScopedEnv record("STANDIN_CALLS", calls.string());
    auto ran = [&calls] {
        const std::string text = fs::exists(calls) ? ReadFile(calls) : std::string();
        fs::remove(calls);
        return text;
    };
    const RunOutput first = Build({Map("box").string()});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("box: full: "), std::string::npos) << first.output;
    EXPECT_NE(ran().find(" -vis "), std::string::npos);

    const std::string map = ReadFile(Map("box"));
    struct Case {
        const char* name;
        std::string map;                  // the map as saved before the build
        std::vector<std::string> args;    // after the map
        std::string path;                 // the line it prints
        std::vector<std::string> in, out; // in what the stand-ins ran, and not
        std::optional<std::string> mode = std::nullopt; // Q3MAP2_STANDIN_MODE
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string moved = replaced(map, "\"origin\" \"0 0 40\"", "\"origin\" \"16 0 40\"");
    const std::string teleporter = replaced(moved, "\"origin\" \"0 0 192\"", "\"origin\" \"0 0 200\"") +
                                   "{\n\"classname\" \"misc_teleporter_dest\"\n\"origin\" \"0 16 40\"\n}\n";
    const std::vector<Case> cases = {
        {"unchanged", map, {}, "box: up to date\n", {}, {"q3map2", "bspc"}},
        {"a spawn point moved", moved, {}, "box: entities only: 1 player start moved; bots' routes kept\n",
         {" -onlyents ", " -fixaas " + Map("box").replace_extension(".bsp").string() + "\n"},
         {" -vis ", " -light ", "bspc"}},
        {"a light moved", replaced(moved, "\"origin\" \"0 0 192\"", "\"origin\" \"0 0 200\""), {},
         "box: entities and light: 1 light moved; bots' routes kept\n", {" -onlyents ", " -light ", " -fixaas "},
         {" -vis ", "bspc"}},
        // A teleporter's destination is where a route ends: BSPC works the
        // routes out again.
        {"a teleporter destination added", teleporter, {}, "box: entities only: 1 teleporter destination added\n",
         {" -onlyents ", "bspc -reach "}, {" -vis ", "-fixaas"}},
        // A compiler whose help lists no -fixaas: BSPC works the routes out.
        {"a spawn point moved, the compiler without -fixaas",
         replaced(teleporter, "\"origin\" \"16 0 40\"", "\"origin\" \"24 0 40\""), {},
         "box: entities only: 1 player start moved\n", {"q3map2 -help\n", " -onlyents ", "bspc -reach "},
         {" -vis ", "-fixaas"}, "nofixaas"},
        {"--full", map, {"--full"}, "box: full: ", {" -vis ", " -light ", "bspc -bsp2aas "}, {"-onlyents", "-reach"}},
        {"unchanged after --full", map, {}, "box: up to date\n", {}, {"q3map2", "bspc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (ReadFile(Map("box")) != c.map)
            WriteFile(Map("box"), c.map);
        std::vector<std::string> args{Map("box").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunOutput built = Build(args, c.mode);
        EXPECT_EQ(built.exitCode, 0) << built.output;
        EXPECT_NE(built.output.find(c.path), std::string::npos) << built.output;
        const std::string stages = ran();
        for (const std::string& text : c.in)
            EXPECT_NE(stages.find(text), std::string::npos) << text << " in\n" << stages;
        for (const std::string& text : c.out)
            EXPECT_EQ(stages.find(text), std::string::npos) << text << " in\n" << stages;
    }
}

// An item moved out of the hull: -onlyents never floods the map, so the
// short path would hide the leak; the full build runs, finds it and tells
// it as a leak, and the build after it, the item back inside, is full again.
TEST_F(CommandLineBuild, AnItemMovedOutsideTheWorldIsBuiltFullyAndLeaks)
{
    const std::string map = ReadFile(Map("box"));
    const std::string item = "{\n\"classname\" \"ammo_cells\"\n\"origin\" \"64 0 24\"\n}\n";
    WriteFile(Map("box"), map + item);
    ASSERT_EQ(Build({Map("box").string()}).exitCode, 0);

    std::string outside = item;
    outside.replace(outside.find("64 0 24"), 7, "64 0 -3000");
    WriteFile(Map("box"), map + outside);
    const RunOutput leaked = Build({Map("box").string()}, "bsp:trail");
    EXPECT_EQ(leaked.exitCode, 2) << leaked.output;
    EXPECT_NE(leaked.output.find("box: full: ammo_cells moved outside the world\n"), std::string::npos)
        << leaked.output;
    EXPECT_NE(leaked.output.find("box: Map leaked"), std::string::npos) << leaked.output;
    EXPECT_NE(ReadFile(User() / "box.bat").find(" -vis "), std::string::npos);
    EXPECT_TRUE(fs::exists(Compiled("box", ".lin")));

    WriteFile(Map("box"), map + item);
    const RunOutput mended = Build({Map("box").string()});
    EXPECT_EQ(mended.exitCode, 0) << mended.output;
    EXPECT_NE(mended.output.find("box: full: no record"), std::string::npos) << mended.output;
}

// BSPC turned off rebuilds nothing of the compiled map; a build that makes
// a new .bsp without it says that the .aas left from before is out of
// date. Turned on again, BSPC makes the .aas anew, and nothing else runs.
TEST_F(CommandLineBuild, BspcTurnedOffRebuildsNothingElseAndTellsOfTheOldAas)
{
    const fs::path calls = m_root / "calls.txt";
    ScopedEnv record("STANDIN_CALLS", calls.string());
    auto ran = [&calls] {
        const std::string text = fs::exists(calls) ? ReadFile(calls) : std::string();
        fs::remove(calls);
        return text;
    };
    ASSERT_EQ(Build({Map("box").string()}).exitCode, 0);
    ASSERT_TRUE(fs::exists(Compiled("box", ".aas")));
    ran();

    std::string moved = ReadFile(Map("box"));
    moved.replace(moved.find("\"origin\" \"0 0 40\""), 18, "\"origin\" \"16 0 40\"");
    const std::string note = ". The bots' areas are out of date: BSPC did not run, and box.aas is older than box.bsp";
    struct Case {
        const char* name;
        std::string settings;             // the stage of BSPC
        bool move;                        // the spawn point moved before the build
        std::vector<std::string> args;    // after the map
        std::string path;                 // the line it prints
        bool stale;                       // the outcome tells of the old .aas
        std::vector<std::string> in, out; // in what the stand-ins ran, and not
    };
    const Case cases[] = {
        {"off, nothing else changed", "BSPC=0\n", false, {}, "box: up to date\n", false, {}, {"q3map2", "bspc"}},
        {"off, a spawn point moved", "BSPC=0\n", true, {}, "box: entities only: 1 player start moved\n", true,
         {" -onlyents "}, {" -vis ", " -light ", "bspc"}},
        {"off, --full", "BSPC=0\n", true, {"--full"}, "box: full: ", true, {" -vis ", " -light "}, {"bspc"}},
        {"on again", "BSPC=1\n", true, {}, "box: entities only: the BSPC stage is on now\n", false,
         {" -onlyents ", "bspc -bsp2aas "}, {" -vis ", " -light ", "-reach"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreSettings(c.settings);
        if (c.move)
            WriteFile(Map("box"), moved);
        std::vector<std::string> args{Map("box").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunOutput built = Build(args);
        EXPECT_EQ(built.exitCode, 0) << built.output;
        EXPECT_NE(built.output.find(c.path), std::string::npos) << built.output;
        EXPECT_EQ(built.output.find(note + " (log ") != std::string::npos, c.stale) << built.output;
        const std::string stages = ran();
        for (const std::string& text : c.in)
            EXPECT_NE(stages.find(text), std::string::npos) << text << " in\n" << stages;
        for (const std::string& text : c.out)
            EXPECT_EQ(stages.find(text), std::string::npos) << text << " in\n" << stages;
    }
}

// A short build that fails forgets the record: the next build is full.
TEST_F(CommandLineBuild, AFailedShortBuildMakesTheNextOneFull)
{
    ASSERT_EQ(Build({Map("box").string()}).exitCode, 0);
    std::string map = ReadFile(Map("box"));
    map.replace(map.find("\"origin\" \"0 0 192\""), 18, "\"origin\" \"0 0 200\"");
    WriteFile(Map("box"), map);
    const RunOutput failed = Build({Map("box").string()}, "light:fail");
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(failed.output.find("box: entities and light: "), std::string::npos) << failed.output;
    const RunOutput next = Build({Map("box").string()});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_NE(next.output.find("box: full: no record"), std::string::npos) << next.output;
}

// A build server's run: the same command on N machines, each with its own
// share of a folder's nested maps, each writing a JUnit report; between
// them every map is built once.
TEST_F(CommandLineBuild, SharesOfAFolderBuildEveryMapOnceAndReportIt)
{
    fs::create_directories(Game() / "othermod/maps");
    fs::copy_file(Map("box"), Game() / "othermod/maps/box.map");
    fs::copy_file(Map("box"), Map("arena"));
    WriteFile(Map("big"), ReadFile(Map("box")) + "// " + std::string(20000, 'x') + "\n");
    WriteFile(Game() / "baseq3/prefabs/door.map", ReadFile(Map("box"))); // no map: not in a maps folder
    const std::set<std::string> all = {"baseq3/arena", "baseq3/big", "baseq3/box", "othermod/box"};
    std::multiset<std::string> built;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("share " + std::to_string(k));
        const fs::path report = m_root / ("report-" + std::to_string(k) + ".xml");
        WriteFile(report, "an older report");
        const RunOutput run = Build({Game().string(), "--shard", std::to_string(k) + "/3", "--junit", report.string()});
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const testsupport::JUnitDocument doc = testsupport::CheckJUnit(ReadFile(report));
        ASSERT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems) << "\n" << ReadFile(report);
        ASSERT_EQ(doc.suites.size(), 1u);
        EXPECT_EQ(doc.suites[0].name, "orvane");
        EXPECT_NE(run.output.find("orvane: share " + std::to_string(k) + "/3: " +
                                  std::to_string(doc.suites[0].cases.size()) + " of the 4 maps given\n"),
                  std::string::npos)
            << run.output;
        for (const testsupport::JUnitCase& testCase : doc.suites[0].cases) {
            built.insert(testCase.classname + "/" + testCase.name);
            EXPECT_EQ(testCase.result, "") << testCase.name;
            EXPECT_GT(testCase.time, 0.0);
            EXPECT_NE(testCase.out.find("Build succeeded with 2 warnings\npath: full: no record of an earlier build\n"
                                        "BSP: done"),
                      std::string::npos)
                << testCase.out;
            EXPECT_NE(testCase.out.find("warnings: 2\nlog: " + User().string() + "/"), std::string::npos)
                << testCase.out;
        }
        // The biggest map has a share to itself.
        for (const testsupport::JUnitCase& testCase : doc.suites[0].cases) {
            if (testCase.name == "big") {
                EXPECT_EQ(doc.suites[0].cases.size(), 1u);
            }
        }
    }
    EXPECT_EQ(std::set<std::string>(built.begin(), built.end()), all);
    EXPECT_EQ(built.size(), all.size()) << "a map built twice: " << testing::PrintToString(built);
    EXPECT_FALSE(fs::exists(Game() / "baseq3/prefabs/door.bsp"));
}

// A share with no map builds nothing and succeeds, with an empty report;
// options a build server gets wrong end at once with status 1.
TEST_F(CommandLineBuild, AnEmptyShareSucceedsAndWrongOptionsFail)
{
    const fs::path report = m_root / "report.xml";
    const RunOutput empty = Build({(Game() / "baseq3/maps").string(), "--shard", "2/2", "--junit", report.string()});
    ASSERT_TRUE(empty.finished);
    EXPECT_EQ(empty.exitCode, 0) << empty.output;
    EXPECT_NE(empty.output.find("orvane: share 2/2: 0 of the 1 maps given\n"), std::string::npos) << empty.output;
    const testsupport::JUnitDocument doc = testsupport::CheckJUnit(ReadFile(report));
    EXPECT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems);
    ASSERT_EQ(doc.suites.size(), 1u);
    EXPECT_TRUE(doc.suites[0].cases.empty());
    EXPECT_FALSE(fs::exists(User() / "box.bat"));

    fs::create_directories(Game() / "emptymod/maps");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {"--shard without a number", {Map("box").string(), "--shard"}, "--shard needs K/N"},
        {"K above N", {Map("box").string(), "--shard", "3/2"}, "not \"3/2\""},
        {"a folder without maps", {(Game() / "emptymod").string()}, "there is no map in the folder"},
        {"a report into a missing folder", {Map("box").string(), "--junit", (m_root / "no/r.xml").string()},
         "the JUnit report can't be written: there is no folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutput run = Build(c.args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind("orvane: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(User() / "box.bat")) << "nothing built";
    }
}

namespace {

std::vector<QJsonObject> JsonLines(const std::string& output)
{
    std::vector<QJsonObject> objects;
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line;
        EXPECT_TRUE(doc.isObject()) << line;
        objects.push_back(doc.object());
    }
    return objects;
}

std::string Member(const QJsonObject& object, const char* name)
{
    return object.value(QString::fromLatin1(name)).toString().toStdString();
}

} // namespace

// --json for scripts, --junit for the build server, on builds that fail,
// leak and are stopped.
TEST_F(CommandLineBuild, JsonLinesAndTheReportTellFailuresLeaksAndAStop)
{
    const fs::path report = m_root / "report.xml";
    struct Case {
        const char* name;
        std::string mode;
        int status;
        std::string outcome;
        std::string type;
    };
    const Case cases[] = {
        {"failed", "bsp:broken", 1, "failed", "failed"},
        {"leaked", "bsp:leak", 2, "leaked", "leak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutput run = Build({Map("box").string(), "--json", "--junit", report.string()}, c.mode);
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        const std::vector<QJsonObject> lines = JsonLines(run.output);
        ASSERT_GE(lines.size(), 3u) << run.output;
        EXPECT_EQ(Member(lines.front(), "event"), "start");
        EXPECT_EQ(Member(lines.back(), "event"), "summary");
        EXPECT_EQ(lines.back().value("status").toInt(), c.status);
        EXPECT_EQ(lines.back().value(QString::fromStdString(c.outcome)).toInt(), 1);
        std::vector<std::string> stages;
        int ends = 0;
        for (const QJsonObject& line : lines) {
            if (Member(line, "event") == "stage")
                stages.push_back(Member(line, "stage"));
            if (Member(line, "event") != "end")
                continue;
            ++ends;
            EXPECT_EQ(Member(line, "outcome"), c.outcome);
            EXPECT_EQ(Member(line, "map"), "box");
            EXPECT_EQ(Member(line, "mod"), "baseq3");
            EXPECT_EQ(Member(line, "log"), (User() / "box.log").string());
            EXPECT_EQ(Member(line, "output"), (User() / "box.out").string());
            if (c.type == "failed") {
                EXPECT_EQ(Member(line, "title"), "Failed at BSP: Line 12 is incomplete");
            }
        }
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(stages.front(), "BSP");
        const testsupport::JUnitDocument doc = testsupport::CheckJUnit(ReadFile(report));
        ASSERT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems);
        ASSERT_EQ(doc.suites.at(0).cases.size(), 1u);
        const testsupport::JUnitCase& testCase = doc.suites[0].cases[0];
        EXPECT_EQ(testCase.result, "failure");
        EXPECT_EQ(testCase.type, c.type);
        if (c.type == "leak") {
            EXPECT_NE(testCase.message.find("Map leaked: first leak point ("), std::string::npos) << testCase.message;
        } else {
            EXPECT_EQ(testCase.message, "Failed at BSP: Line 12 is incomplete");
        }
    }

    // SIGTERM while the first of two maps is built: the report is written
    // with what each came to.
    fs::copy_file(Map("box"), Map("later"));
    ScopedEnv mode("Q3MAP2_STANDIN_MODE", "slow");
    ScopedEnv step("Q3MAP2_STANDIN_STEP_MS", "200");
    testsupport::RunningProgram build(Command({Map("box").string(), Map("later").string(), "--json", "--junit",
                                               report.string()}));
    ASSERT_TRUE(build.ReadUntil("\"event\":\"progress\"", std::chrono::seconds(30))) << build.Output();
    build.Signal(SIGTERM);
    const RunOutput run = build.Finish(std::chrono::seconds(30));
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 143) << run.output;
    const std::vector<QJsonObject> lines = JsonLines(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().value("stopped").toInt(), 1) << run.output;
    EXPECT_EQ(lines.back().value("not_started").toInt(), 1) << run.output;
    const testsupport::JUnitDocument doc = testsupport::CheckJUnit(ReadFile(report));
    ASSERT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems);
    ASSERT_EQ(doc.suites.at(0).cases.size(), 2u);
    EXPECT_EQ(doc.suites[0].cases[0].name, "box");
    EXPECT_EQ(doc.suites[0].cases[0].result, "skipped");
    EXPECT_EQ(doc.suites[0].cases[0].message, "stopped");
    EXPECT_EQ(doc.suites[0].cases[1].name, "later");
    EXPECT_EQ(doc.suites[0].cases[1].message, "stopped before it started");
}

// A map whose last build still stands is skipped in the report, not built
// again, and the JSON lines say which path each build took.
TEST_F(CommandLineBuild, AnUpToDateMapIsSkippedInTheReports)
{
    const fs::path report = m_root / "report.xml";
    struct Case {
        const char* name;
        std::string result;  // of the map's test case
        std::string message; // of its skipped
        std::string path;    // the path's line and the end's "path"
        std::string outcome; // the end's "outcome"
    };
    const std::vector<Case> cases = {
        {"first build", "", "", "full: no record of an earlier build", "built"},
        {"again, unchanged", "skipped", "up to date", "up to date", "up to date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutput run = Build({Map("box").string(), "--junit", report.string(), "--json"});
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const testsupport::JUnitDocument doc = testsupport::CheckJUnit(ReadFile(report));
        ASSERT_TRUE(doc.Valid()) << testing::PrintToString(doc.problems) << "\n" << ReadFile(report);
        ASSERT_EQ(doc.suites.size(), 1u);
        ASSERT_EQ(doc.suites[0].cases.size(), 1u);
        const testsupport::JUnitCase& testCase = doc.suites[0].cases[0];
        EXPECT_EQ(testCase.result, c.result);
        EXPECT_EQ(testCase.message, c.message);
        EXPECT_NE(testCase.out.find("path: " + c.path), std::string::npos) << testCase.out;
        int paths = 0;
        for (const QJsonObject& line : JsonLines(run.output)) {
            if (Member(line, "event") == "path") {
                ++paths;
                EXPECT_EQ(Member(line, "path").rfind(c.path, 0), 0u) << Member(line, "path");
            }
            if (Member(line, "event") == "end") {
                EXPECT_EQ(Member(line, "outcome"), c.outcome);
                EXPECT_EQ(Member(line, "path").rfind(c.path, 0), 0u) << Member(line, "path");
            }
        }
        EXPECT_EQ(paths, 1) << run.output;
    }
}

// `orvane --build` reads the base game as the window does: a set-up stored
// without BaseGame (as every one before it) runs the lines it always ran;
// BaseGame=baseoa gives each Q3Map2 stage "-fs_basegame baseoa" (BSPC has
// no such switch), a change of the lines that builds every stage again.
TEST_F(CommandLineBuild, TheStoredBaseGameGoesToEveryCompilerLine)
{
    const fs::path calls = m_root / "calls.txt";
    ScopedEnv record("STANDIN_CALLS", calls.string());
    auto ran = [&calls] {
        const std::string text = fs::exists(calls) ? ReadFile(calls) : std::string();
        fs::remove(calls);
        return text;
    };
    auto lines = [](const std::string& text, const std::string& tool) {
        std::vector<std::string> found;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            if (text.compare(start, tool.size() + 1, tool + " ") == 0)
                found.push_back(text.substr(start, end - start));
        }
        return found;
    };
    ASSERT_EQ(Build({Map("box").string()}).exitCode, 0);
    std::string stages = ran();
    EXPECT_EQ(lines(stages, "q3map2").size(), 3u) << stages;
    EXPECT_EQ(stages.find("-fs_basegame"), std::string::npos) << stages;

    StoreSettings("BaseGame=baseoa\n");
    const RunOutput built = Build({Map("box").string()});
    EXPECT_EQ(built.exitCode, 0) << built.output;
    EXPECT_NE(built.output.find("box: full: "), std::string::npos) << built.output;
    stages = ran();
    ASSERT_EQ(lines(stages, "q3map2").size(), 3u) << stages;
    for (const std::string& line : lines(stages, "q3map2"))
        EXPECT_NE(line.find(" -fs_game baseq3 -fs_basegame baseoa "), std::string::npos) << line;
    ASSERT_EQ(lines(stages, "bspc").size(), 1u) << stages;
    EXPECT_EQ(lines(stages, "bspc").front().find("basegame"), std::string::npos) << stages;
}
