// The Windows batch runner (bin/orvane-batrun.exe) reporting to the report
// server over loopback: each line through the command interpreter with its
// exit code, the lines Orvane skips, the kept output, and Stop through the
// runner's job.

#include "LoopbackPeer.h"
#include "ReportChannelFixture.h"
#include "ReportProtocol.h"
#include "TestSupportWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace report;
using namespace testsupport;
using namespace reportfixture;
using namespace std::chrono_literals;

namespace {

// More than the runner's buffer and a pipe's, several times over.
constexpr std::size_t kOutputSizeForTests = 256 * 1024;

std::string Runner()
{
    return BinFolder() + "orvane-batrun.exe";
}

// The channel's variables for the scope: the server's port and token, and
// the folder for kept output when one is given.
struct Channel {
    Channel(const Server& s, std::optional<std::string> output = std::nullopt)
        : port("ORVANE_REPORT_PORT", std::to_string(s.server.Port())),
          token("ORVANE_REPORT_TOKEN", s.server.Token()), folder("ORVANE_REPORT_OUTPUT", output)
    {
    }
    ScopedEnv port;
    ScopedEnv token;
    ScopedEnv folder;
};

// Runs the runner on a thread while this thread pumps the server.
RunOutput RunWithServer(Server& s, const std::string& batch, const std::string& input = {})
{
    RunOutput output;
    std::atomic<bool> finished{false};
    std::thread thread([&] {
        output = RunProgram({Runner(), batch}, input, 60s);
        finished = true;
    });
    s.Pump([&] { return finished.load(); }, 90s);
    thread.join();
    // What the runner sent last, and the end of its connection, may reach
    // the server only after the runner has exited.
    s.Pump([&] { return s.gone; }, 5s);
    return output;
}

std::vector<std::string> WithoutHello(std::vector<std::string> events)
{
    if (!events.empty() && events.front().rfind("HELLO ", 0) == 0)
        events.erase(events.begin());
    return events;
}

// A custom block's lines with the interpreter's own commands, a variable
// carried from one line to the next, a failing copy, a program that isn't
// there, a pause, a line Orvane skips, a program ended by an exception (as
// a signal: 0xC0000005, an access violation, is SIGSEGV) and an exit that
// ends the batch with the last line's code: each reported with the exit
// code the interpreter gives it.
TEST(RunnerReportsWindows, EachLinesExitCodeThroughTheInterpreterAndASkip)
{
    TempFolder folder;
    Server s;
    ASSERT_TRUE(s.server.Start());
    const std::string f = folder.Path().string();
    WriteFile(folder / "m.bsp", "IBSP");
    WriteFile(folder / "b.bat", "set DEST=" + f + "\\copy.bsp\r\n"               // 1
                                "copy \"" + f + "\\m.bsp\" \"%DEST%\"\r\n"       // 2
                                "if exist \"%DEST%\" echo copied\r\n"            // 3
                                "copy \"" + f + "\\gone.bsp\" \"%DEST%\"\r\n"    // 4
                                "no-such-program-here\r\n"                       // 5
                                "\r\n"                                           // 6
                                "cmd /c exit 3\r\n"                              // 7
                                "pause\r\n"                                      // 8
                                "echo skipped> \"" + f + "\\skipped.txt\"\r\n"   // 9
                                "set > \"" + f + "\\environment.txt\"\r\n"       // 10
                                "del \"%DEST%\"\r\n"                             // 11
                                "cmd /c exit -1073741819\r\n"                    // 12
                                "cmd /c exit 6\r\n"                              // 13
                                "exit /b\r\n"                                    // 14
                                "echo never> \"" + f + "\\never.txt\"\r\n");      // 15
    s.skip = {9};
    RunOutput run;
    {
        Channel channel(s);
        run = RunWithServer(s, (folder / "b.bat").string(), "k");
    }
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_FALSE(s.events.empty());
    EXPECT_EQ(WithoutHello(s.events), (std::vector<std::string>{
                                          "ASK 1", "START 1", "END 1 EXIT 0",
                                          "ASK 2", "START 2", "END 2 EXIT 0",
                                          "ASK 3", "START 3", "END 3 EXIT 0",
                                          "ASK 4", "START 4", "END 4 EXIT 1",
                                          "ASK 5", "START 5", "END 5 EXIT 9009",
                                          "ASK 7", "START 7", "END 7 EXIT 3",
                                          "ASK 8", "START 8", "PAUSE 8", "RESUME 8", "END 8 EXIT 0",
                                          "ASK 9",
                                          "ASK 10", "START 10", "END 10 EXIT 0",
                                          "ASK 11", "START 11", "END 11 EXIT 0",
                                          "ASK 12", "START 12", "END 12 SIGNAL 11",
                                          "ASK 13", "START 13", "END 13 EXIT 6",
                                          "ASK 14", "START 14", "END 14 EXIT 6",
                                          "DONE"}))
        << run.output;
    EXPECT_NE(run.output.find("\r\ncopied\r\n"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "skipped.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "never.txt")) << "exit ends the batch";
    EXPECT_FALSE(std::filesystem::exists(folder / "copy.bsp"));
    EXPECT_NE(run.output.find("Skipped"), std::string::npos) << run.output;
    // The programs it starts never see the channel, but see what the batch set.
    const std::string environment = ReadFile(folder / "environment.txt");
    EXPECT_NE(environment.find("DEST=" + f + "\\copy.bsp"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("ORVANE_REPORT"), std::string::npos) << environment;
    EXPECT_TRUE(s.gone) << "the runner closed its end when it finished";
}

// The hello names the runner and its job, which holds everything the
// runner starts: ending the job (Orvane's Stop) ends the runner and the
// line it runs, and nothing after it runs. The runner is started in a job
// of the test's, as a program that starts it may start it in a job of its
// own: its job is then one inside that one (and the test's job ends what
// is left of it in any case).
TEST(RunnerReportsWindows, StopEndsTheRunnerAndItsLineThroughItsJob)
{
    TempFolder folder;
    Server s;
    ASSERT_TRUE(s.server.Start());
    const HANDLE outer = ::CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(outer, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ASSERT_TRUE(::SetInformationJobObject(outer, JobObjectExtendedLimitInformation, &limits, sizeof limits));
    const std::unique_ptr<void, decltype(&::CloseHandle)> outerOwner(outer, &::CloseHandle);
    const std::string after = (folder / "after.txt").string();
    // The second line runs for half a minute unless it is ended.
    WriteFile(folder / "b.bat", "echo started\r\nping -n 30 127.0.0.1 > nul\r\necho after> \"" + after + "\"\r\n");
    Channel channel(s);
    RunningProgram runner({Runner(), (folder / "b.bat").string()}, {}, true, outer);
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(s.Pump([&] { return std::find(s.events.begin(), s.events.end(), "START 2") != s.events.end(); }, 30s))
        << runner.Output();
    const std::string pid = std::to_string(runner.Pid());
    EXPECT_EQ(s.events.front(), "HELLO " + pid + " " + pid);
    EXPECT_EQ(s.server.RunnerGroup(), static_cast<long>(runner.Pid()));

    const std::wstring name = RunningProgram::Wide(RunnerJobName(s.server.RunnerGroup()));
    HANDLE job = ::OpenJobObjectW(JOB_OBJECT_TERMINATE | JOB_OBJECT_QUERY, FALSE, name.c_str());
    ASSERT_NE(job, nullptr) << "no job named " << RunnerJobName(s.server.RunnerGroup());
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    const auto active = [&] {
        accounting = {};
        ::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr);
        return accounting.ActiveProcesses;
    };
    // The line's start is reported just before its interpreter starts.
    EXPECT_TRUE(WaitUntil([&] { return active() >= 3; }, 20s)) << "the runner, the interpreter and its program";
    ASSERT_TRUE(::TerminateJobObject(job, 1));
    const RunOutput run = runner.Finish(20s);
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(WaitUntil([&] { return active() == 0; }, 10s));
    ::CloseHandle(job);
    s.Pump([&] { return s.gone; }, 5s);
    EXPECT_TRUE(s.gone);
    EXPECT_FALSE(std::filesystem::exists(after));
}

// A line answered with KEEP shows its output as it comes and keeps it, its
// standard error and what the runner says of the line in the output folder;
// other lines keep nothing, and the exit codes are reported as ever.
TEST(RunnerReportsWindows, AKeptLineShowsItsOutputAsItComesAndKeepsIt)
{
    TempFolder folder;
    Server s;
    ASSERT_TRUE(s.server.Start());
    const std::filesystem::path kept = folder / "kept";
    std::filesystem::create_directories(kept);
    std::string big;
    for (int i = 0; big.size() < 3 * kOutputSizeForTests; ++i)
        big += "line " + std::to_string(i) + " of the big output\r\n";
    WriteFile(folder / "big.txt", big);
    // The first line waits for a line of input between its two outputs.
    WriteFile(folder / "b.bat", "echo first& echo to stderr 1>&2& set /p ANSWER=& echo last\r\n"
                                "echo not kept\r\n"
                                "cmd /c exit 4\r\n"
                                "type \"" + (folder / "big.txt").string() + "\"\r\n");
    s.keep = {1, 3, 4};
    Channel channel(s, kept.string());
    RunningProgram runner({Runner(), (folder / "b.bat").string()}, {}, true);
    ASSERT_TRUE(runner.Started());
    std::atomic<bool> finished{false};
    bool live = false;
    RunOutput run;
    std::thread reader([&] {
        // The first output shows while the line still runs.
        live = runner.ReadUntil("first\r\nto stderr \r\n", 30s);
        runner.Type("\r\n");
        runner.CloseInput();
        run = runner.Finish(60s);
        finished = true;
    });
    s.Pump([&] { return finished.load(); }, 90s);
    reader.join();
    s.Pump([&] { return s.gone; }, 5s);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(live) << runner.Output();
    EXPECT_EQ(ReadFile(kept / "1.out"), "first\r\nto stderr \r\nlast\r\n");
    EXPECT_FALSE(std::filesystem::exists(kept / "2.out"));
    EXPECT_EQ(ReadFile(kept / "3.out"), "");
    EXPECT_EQ(ReadFile(kept / "4.out"), big);
    EXPECT_NE(run.output.find("first\r\nto stderr \r\nlast\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\r\nnot kept\r\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(big), std::string::npos);
    const std::vector<std::string>& events = s.events;
    for (const char* end : {"END 1 EXIT 0", "END 2 EXIT 0", "END 3 EXIT 4", "END 4 EXIT 0"})
        EXPECT_NE(std::find(events.begin(), events.end(), end), events.end()) << end;
}

TEST(RunnerReportsWindows, WithoutOrvaneTheRunnerRunsAsBefore)
{
    struct Case {
        const char* name;
        std::optional<std::string> port;
        std::optional<std::string> token;
    };
    const std::string closed = std::to_string(loopback::UnusedPort());
    const Case cases[] = {
        {"no variables", std::nullopt, std::nullopt},
        {"nobody listens", closed, std::string(32, 'a')},
        {"a malformed token", closed, std::string("short")},
        {"a port that is no port", std::string("70000"), std::string(32, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteFile(folder / "b.bat", "echo ran> \"" + (folder / "ran.txt").string() + "\"\r\n");
        ScopedEnv port("ORVANE_REPORT_PORT", c.port);
        ScopedEnv token("ORVANE_REPORT_TOKEN", c.token);
        RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(ReadFile(folder / "ran.txt"), "ran\r\n") << run.output;
    }
}

// A listener that takes the connection and never answers: each line waits
// for its answer only the answer's time limit, then runs.
TEST(RunnerReportsWindows, ASilentOrvaneDelaysEachLineOnlyAShortTime)
{
    TempFolder folder;
    const int listener = loopback::Listen();
    WriteFile(folder / "b.bat", "echo ran> \"" + (folder / "ran.txt").string() + "\"\r\n");
    ScopedEnv port("ORVANE_REPORT_PORT", std::to_string(loopback::PortOf(listener)));
    ScopedEnv token("ORVANE_REPORT_TOKEN", std::string(32, 'a'));
    const auto started = std::chrono::steady_clock::now();
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(ReadFile(folder / "ran.txt"), "ran\r\n");
    EXPECT_GE(took, std::chrono::milliseconds(kAnswerTimeoutMs - 100));
    loopback::Close(listener);
}

} // namespace
