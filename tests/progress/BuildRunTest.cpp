// Whole builds without a window: the batch file written and started through
// the start operation in a stand-in terminal, the runner reporting over the
// report channel, each stand-in compiler stage streaming its feedback, and
// the progress model deciding rows, outcome, history and whether the game
// starts. Also Stop: the runner's whole process group ends.

#include "BuildCommands.h"
#include "BuildProgress.h"
#include "CSocket.h"
#include "CompilerStream.h"
#include "LoopbackPeer.h"
#include "PollPump.h"
#include "Process.h"
#include "ReportServer.h"
#include "StageHistory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>


using namespace progress;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Everything the window will hold for one build, fed by the poll pump.
class BuildRun {
public:
    // m_path and m_config are built from paths under m_root, which works because m_root is
    // declared before them. The terminal folder comes first in PATH, so a lookup of
    // x-terminal-emulator finds the link made below before one the system may have.
    BuildRun()
        : m_path("PATH", (m_root.Path() / "terminal").string() + ":/usr/bin:/bin")
        , m_config("XDG_CONFIG_HOME", (m_root.Path() / "config").string())
    {
        // The file names are appended to this string directly, so BinFolder has to return a path
        // that ends with a separator.
        const std::string bin = BinFolder();
        std::filesystem::copy_file(bin + "orvane.bdf", m_app / "orvane.bdf");
        std::filesystem::copy_file(bin + "custombat.bdf", m_app / "custombat.bdf");
        // The spaces in the folder name are part of the test: map and game paths must keep their
        // quoting through the batch file and the shell.
        m_game = m_root.Path() / "Quake III Arena";
        std::filesystem::create_directories(m_game / "baseq3" / "maps");
        std::filesystem::copy_file(std::string(ORVANE_TEST_DATA) + "/box.map", m_game / "baseq3" / "maps" / "box.map");
        // This file doesn't exist until the fake game script touches it, so its existence is how
        // the tests tell whether the game was started.
        m_launched = m_root.Path() / "launched";
        WriteFile(m_game / "quake3", "#!/bin/sh\ntouch '" + m_launched.string() + "'\n");
        MakeExecutable(m_game / "quake3");
        std::filesystem::create_directory(m_root.Path() / "terminal");
        std::filesystem::create_symlink(bin + "terminal-standin", m_root.Path() / "terminal" / "x-terminal-emulator");

        m_context.appFolder = m_app.Slashed();
        m_context.separator = '/';
        m_context.window.entry = "baseq3/maps/box.map";
        m_context.window.modes = {build::StageMode::Normal, build::StageMode::Normal, build::StageMode::Normal,
                                  build::StageMode::Normal};
        m_context.window.bspcAvailable = true;
        m_context.window.playAfterBuild = true;
        m_context.window.useLogging = true;
        m_context.settings.q3map2 = bin + "q3map2-standin";
        m_context.settings.bspcExe = bin + "bspc-standin";
        m_context.settings.gameDir = m_game.string();
        m_context.settings.gameExe = (m_game / "quake3").string();
        m_context.settings.logDir = m_root.Path().string() + "/";
        m_context.settings.logFilename = "%f";
    }

    // Starts the build; false with a message when something failed.
    ::testing::AssertionResult Start()
    {
        // Both listeners have to be up before the build starts: RunBuild is given the stream port,
        // and the started program gets its environment from m_server.
        if (!m_server.Start())
            return ::testing::AssertionFailure() << "report server";
        m_streams.OnConnectionRequest = [this](long id) { AcceptStream(id); };
        // Port 0 lets the system pick a free port, so the number has to be read back from the
        // socket before it can be passed on.
        if (!m_streams.Listen(0))
            return ::testing::AssertionFailure() << "stream listener";
        const long port = loopback::PortOf(m_streams.SocketHandle());
        // The handlers are set before the model exists, because the model needs the plan that
        // RunBuild returns; hence the null checks. An event in that gap would not reach the model.
        m_server.OnEvent = [this](const report::RunnerEvent& e) {
            if (m_progress)
                m_progress->RunnerEvent(e);
            SendAnswers();
        };
        m_server.OnRunnerGone = [this] {
            if (m_progress)
                m_progress->RunnerGone();
        };
        build::MadeBatchList list;
        // RunBuild makes the command line and the lambda starts it, so the test can add the
        // variables of the report server to the environment of the started program.
        build::BuildCommandResult result =
            build::RunBuild(m_context, static_cast<int>(port), list, [this](const std::string& commandLine) {
                return platform::StartProgram(commandLine, m_server.Environment());
            });
        if (result.makeBatchError || result.error || !result.plan)
            return ::testing::AssertionFailure() << "build did not start";
        // The name box is also the one under which the stage times are looked up in the history
        // later.
        m_progress = std::make_unique<BuildProgress>(*result.plan, "box", nullptr);
        return ::testing::AssertionSuccess();
    }

    // Pumps until the condition holds, ticking the model as a timer would.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
    {
        // Needs a successful Start, since m_progress is used unchecked here. Each check ticks the
        // model first, so the condition sees its newest state, and then passes on answers that the
        // tick may have released.
        return m_pump.RunUntil(
            [&] {
                m_progress->Tick();
                SendAnswers();
                return condition();
            },
            limit);
    }

    std::string Rows() const
    {
        // Gives one line that a test can compare whole, with a space between rows but none in
        // front, such as "BSP:done with 2 warnings VIS:done".
        std::string rows;
        for (const ProgressRow& row : m_progress->Rows())
            rows += (rows.empty() ? "" : " ") + row.name + ":" + RowStateText(row);
        return rows;
    }

    BuildProgress& Progress() { return *m_progress; }
    const std::filesystem::path& Game() const { return m_game; }
    const std::filesystem::path& Launched() const { return m_launched; }
    build::CommandContext& Context() { return m_context; }
    const std::vector<std::string>& LogLines() const { return m_log; }

private:
    struct Stream {
        net::CSocket socket;
        std::unique_ptr<CompilerStream> reader;
    };

    void AcceptStream(long id)
    {
        // The handlers keep a raw pointer to the stream. It stays valid when m_connections grows,
        // because the vector moves only the owning pointers, and closed streams stay in the vector
        // as long as the BuildRun lives.
        auto stream = std::make_unique<Stream>();
        Stream* raw = stream.get();
        stream->socket.Accept(id);
        stream->reader = std::make_unique<CompilerStream>(*m_progress);
        stream->socket.OnDataArrival = [this, raw](long) {
            std::string bytes;
            raw->socket.GetData(bytes);
            // The bytes come in pieces of whatever size the socket delivers, so the reader is kept
            // per connection and fed across calls. What it reads may change the model, so answers
            // are sent at once.
            Log(raw->reader->Feed(bytes));
            SendAnswers();
        };
        stream->socket.OnClose = [this, raw] {
            // Closing can yield last events too, so they are logged like those from Feed, and the
            // end of a stream may also free an answer.
            Log(raw->reader->Close());
            SendAnswers();
        };
        m_connections.push_back(std::move(stream));
    }

    void Log(const std::vector<feedback::StageEvent>& events)
    {
        // Only text events are kept, each as its level, a colon and the text; the other kinds are
        // left out of the log.
        for (const feedback::StageEvent& e : events) {
            if (e.kind == feedback::StageEventKind::Text)
                m_log.push_back(std::to_string(e.level) + ":" + e.text);
        }
    }

    void SendAnswers()
    {
        // Runner events can call this before Start has made the model; there is nothing to answer
        // then.
        if (!m_progress)
            return;
        // The runner gets its answers only through here, so this is called after runner events,
        // stream data, stream closes and ticks. Leaving one out could delay an answer until the
        // next tick.
        for (auto [line, run] : m_progress->TakeAnswers())
            m_server.Answer(line, run);
    }

    TempFolder m_app;
    TempFolder m_root;
    ScopedEnv m_path;
    ScopedEnv m_config;
    std::filesystem::path m_game;
    std::filesystem::path m_launched;
    build::CommandContext m_context;
    net::PollPump m_pump;
    ReportServer m_server;
    net::CSocket m_streams;
    std::vector<std::unique_ptr<Stream>> m_connections;
    // Null until Start has a plan to build it from.
    std::unique_ptr<BuildProgress> m_progress;
    std::vector<std::string> m_log;
};

TEST(BuildRun, EachStandinModeEndsAsItShould)
{
    struct Case {
        const char* mode;
        std::string rows;
        std::string outcome;
        bool game;
    };
    const std::string leakNote = "Map leaked. First leak point (128 280 128). The compiler wrote the leak trail next "
                                 "to the map as box.lin; Show map draws it over the map";
    // The stand-in warns of the textures of box.map in BSP.
    const Case cases[] = {
        {"", "BSP:done with 2 warnings VIS:done LIGHT:done BSPC:done", "Build succeeded with 2 warnings", true},
        {"light:warn", "BSP:done with 2 warnings VIS:done LIGHT:done with 2 warnings BSPC:done",
         "Build succeeded with 4 warnings", true},
        {"light:fail", "BSP:done with 2 warnings VIS:done LIGHT:failed BSPC:skipped: LIGHT failed",
         "Failed at LIGHT: Stand-in failure asked for by Q3MAP2_STANDIN_MODE", false},
        // Without Stop at a leak: the leak left no portal file, so VIS fails,
        // and the leak is what the build comes to.
        {"bsp:leak", "BSP:leaked VIS:failed LIGHT:done BSPC:done", leakNote, false},
        // VIS's stream stops early, but it exits 0: a warning, no failure.
        {"vis:die", "BSP:done with 2 warnings VIS:done with 1 warning LIGHT:done BSPC:done",
         "Build succeeded with 3 warnings", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ScopedEnv mode("Q3MAP2_STANDIN_MODE", std::string(c.mode));
        BuildRun run;
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.PumpUntil([&] { return run.Progress().Ended(); })) << run.Rows();
        EXPECT_EQ(run.Rows(), c.rows);
        // The outcome adds up the warnings of the rows: light:warn has 2 from BSP and 2 from
        // LIGHT, which makes 4, and vis:die has 2 and 1, which makes 3. With a failure or a leak
        // the text names that and gives no warning count.
        EXPECT_EQ(run.Progress().GetOutcome().Text(), c.outcome);
        EXPECT_EQ(std::filesystem::exists(run.Launched()), c.game);

        ASSERT_TRUE(AppendStageHistory(StageHistoryPath(), run.Progress().TakeHistory()));
        // The count below holds only if the history starts empty for each case, which is why each
        // BuildRun points XDG_CONFIG_HOME into its own temporary folder.
        const std::map<std::string, double> times = LastStageTimes(StageHistoryPath(), "box");
        // A failed stage's time is no time to go by; a skipped one has none.
        std::size_t failed = 0;
        for (const char* state : {":failed", ":skipped"}) {
            // The colon in the search text matters: "BSPC:skipped: LIGHT failed" counts once, as
            // skipped, and the word failed in its reason doesn't count again. So light:fail gives
            // 2 and leaves 4 - 2 = 2 times, while bsp:leak gives 1 and leaves 3, as a leaked stage
            // keeps its time.
            for (std::size_t at = c.rows.find(state); at != std::string::npos; at = c.rows.find(state, at + 1))
                ++failed;
        }
        EXPECT_EQ(times.size(), 4u - failed);
        // At least one text event must have come over the compiler streams, which the rows alone
        // would not show.
        EXPECT_FALSE(run.LogLines().empty());
        if (std::string(c.mode) == "bsp:leak") {
            EXPECT_TRUE(std::filesystem::exists(run.Game() / "baseq3" / "maps" / "box.lin"));
        }
    }
}

TEST(BuildRun, StopEndsTheWholeProcessGroupAndLaterLinesNeverStart)
{
    ScopedEnv mode("Q3MAP2_STANDIN_MODE", std::string("light:slow"));
    ScopedEnv step("Q3MAP2_STANDIN_STEP_MS", std::string("300"));
    BuildRun run;
    ASSERT_TRUE(run.Start());
    // LIGHT runs and its progress arrives as it goes.
    ASSERT_TRUE(run.PumpUntil([&] {
        // Rows are in build order, so index 2 is LIGHT after BSP and VIS. The fraction is optional
        // and is tested before it is read. Waiting for 0.2 while the row is still running shows
        // that progress arrives during the stage and not just at its end.
        const ProgressRow& light = run.Progress().Rows()[2];
        return light.state == RowState::Running && light.fraction && *light.fraction >= 0.2;
    })) << run.Rows();
    EXPECT_EQ(run.Progress().Rows()[2].phase, "SlowPortalFlow");
    const std::string gameFolder = run.Game().string();
    // Checked while the build runs, so that the empty result after the stop proves something: the
    // compilers really can be found by the game folder in their command lines.
    EXPECT_FALSE(ProcessesNaming(gameFolder).empty()) << "the stand-in compiler runs";

    // The model is told first, so that the end of the processes counts as a stop and LIGHT shows
    // as stopped, not failed.
    run.Progress().Stop();
    const long group = run.Progress().RunnerProcessGroup();
    // Groups 0 and 1 are not usable targets, so the test must not go on to send signals with them.
    ASSERT_GT(group, 1);
    EXPECT_TRUE(platform::StopProcessGroup(group, 2s));
    EXPECT_FALSE(platform::ProcessGroupAlive(group));
    EXPECT_TRUE(ProcessesNaming(gameFolder).empty()) << "a program of the build is left";

    // The processes are gone by now, but the model learns of it only through the sockets and
    // ticks, so the pump has to run again before it can end.
    ASSERT_TRUE(run.PumpUntil([&] { return run.Progress().Ended(); }, 10s));
    EXPECT_EQ(run.Rows(), "BSP:done with 2 warnings VIS:done LIGHT:stopped BSPC:not started");
    EXPECT_EQ(run.Progress().GetOutcome().Text(), "Build stopped");
    // Checks that something did not happen need some time to pass; without the wait, a later line
    // that still ran might create its file just after the check.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(run.Game() / "baseq3" / "maps" / "box.aas")) << "BSPC ran after the stop";
    EXPECT_FALSE(std::filesystem::exists(run.Launched())) << "the game started after the stop";
    EXPECT_EQ(ReadFile(run.Game() / "baseq3" / "maps" / "box.bsp").find("LIGHT"), std::string::npos);
}

TEST(BuildRun, ProcessGroupsThatAreNeverSignalled)
{
    // Signal 0 sends nothing and only asks whether a target could be signalled, so a wrong result
    // does no harm here. For kill, a target of 0 means the caller's own group and -1 means every
    // process it may signal, so ids 0 and 1 must be refused, as must negative ones.
    EXPECT_FALSE(platform::SignalProcessGroup(0, 0));
    EXPECT_FALSE(platform::SignalProcessGroup(1, 0));
    EXPECT_FALSE(platform::SignalProcessGroup(-5, 0));
    EXPECT_FALSE(platform::SignalProcessGroup(::getpgrp(), 0)) << "our own group";
    // Stopping our own group would end the test program itself, so the call has to refuse and
    // return false.
    EXPECT_FALSE(platform::StopProcessGroup(::getpgrp(), 10ms));
    // Our own group plainly exists, yet the answer is false: the function speaks only of groups
    // that may be signalled.
    EXPECT_FALSE(platform::ProcessGroupAlive(::getpgrp()));
}

} // namespace

namespace {

TEST(StartWithEnvironment, AddsAndReplacesVariablesForTheStartedProgramOnly)
{
    TempFolder folder;
    const std::string out = (folder / "env").string();
    // Gives the variable a value beforehand, so that the start has something to replace and the
    // test can see that our own copy stays as it was.
    ScopedEnv old("ORVANE_TEST_VARIABLE", std::string("old"));
    // The shell writes to a .tmp file and then renames it, so the final name appears only once the
    // content is complete. WaitUntil looks just for existence and could otherwise read half a
    // file.
    platform::StartResult started = platform::StartProgram(
        "/bin/sh -c \"env > '" + out + ".tmp'; mv '" + out + ".tmp' '" + out + "'\"",
        {{"ORVANE_TEST_VARIABLE", "new value"}, {"ORVANE_OTHER", "x=y"}});
    ASSERT_TRUE(started.ok) << started.errorText;
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
    const std::string env = ReadFile(out);
    // The newlines on both sides make this match a whole line, so a longer name or value would not
    // pass.
    EXPECT_NE(env.find("\nORVANE_TEST_VARIABLE=new value\n"), std::string::npos) << env;
    // The old entry must be replaced, not left beside the new one, as a program could then pick up
    // either.
    EXPECT_EQ(env.find("ORVANE_TEST_VARIABLE=old"), std::string::npos);
    // The value itself holds an equals sign; only the first one separates name and value.
    EXPECT_NE(env.find("\nORVANE_OTHER=x=y\n"), std::string::npos);
    EXPECT_NE(env.find("\nPATH="), std::string::npos) << "the rest of our environment goes along";
    // The additions must reach only the started program: here the old value is still set and
    // ORVANE_OTHER was never added.
    EXPECT_STREQ(std::getenv("ORVANE_TEST_VARIABLE"), "old");
    EXPECT_EQ(std::getenv("ORVANE_OTHER"), nullptr);
}

} // namespace
