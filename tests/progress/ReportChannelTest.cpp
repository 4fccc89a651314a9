// The batch runner's report channel: the parser, the server over loopback
// driven by the poll pump, and the real runner binary reporting to it (the
// Linux runner here; the Windows runner's cases are in
// RunnerReportsWindowsTest.cpp).

#include "LoopbackPeer.h"
#include "PollPump.h"
#include "Process.h"
#include "ReportParser.h"
#include "ReportProtocol.h"
#include "ReportChannelFixture.h"
#include "ReportServer.h"
#ifdef _WIN32
#include "TestSupportWindows.h"
#else
#include "TestSupport.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <thread>
#include <tuple>

using namespace report;
using namespace testsupport;
using namespace reportfixture;
using namespace std::chrono_literals;

namespace {

const std::string kToken(32, 'a');

// More than the runner's buffer and a pipe's, several times over.
constexpr std::size_t kOutputSizeForTests = 256 * 1024;

// One parser takes all the pieces, so a report cut between two of them must be joined inside it.
// The events come back as text in the order they were parsed.
std::vector<std::string> Parse(const std::string& token, const std::vector<std::string>& pieces)
{
    ReportParser parser(token);
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
        for (const RunnerEvent& e : parser.Feed(piece))
            out.push_back(Describe(e));
    }
    return out;
}

TEST(ReportParser, ReportsOfAnAuthenticatedRunner)
{
    // The line numbers follow no real batch: 2 pauses without a start, and 4 ends without one. The
    // parser reports what each line says and leaves the sequence unchecked.
    const std::string stream = HelloLine(kToken, 100, 100) + AskLine(1) + StartLine(1) + PauseLine(2) +
                               ResumeLine(2) + EndExitLine(1, 3) + EndSignalLine(4, 9) + DoneLine();
    const std::vector<std::string> expected = {"HELLO 100 100", "ASK 1",          "START 1",        "PAUSE 2",
                                               "RESUME 2",      "END 1 EXIT 3",   "END 4 SIGNAL 9", "DONE"};
    EXPECT_EQ(Parse(kToken, {stream}), expected);
    // Cut into single bytes, the same stream must give the same events, since a socket may deliver
    // a report in any number of parts.
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    EXPECT_EQ(Parse(kToken, bytes), expected);
}

TEST(ReportParser, NothingBeforeAValidToken)
{
    struct Case {
        const char* name;
        std::string token;
        std::string stream;
    };
    const std::string b(32, 'b');
    const Case cases[] = {
        {"wrong token", kToken, HelloLine(b, 1, 1) + StartLine(1)},
        {"token one character short", kToken, HelloLine(kToken.substr(1), 1, 1) + StartLine(1)},
        {"a report before the hello", kToken, StartLine(1) + HelloLine(kToken, 1, 1)},
        {"no pid", kToken, "HELLO " + kToken + "\nSTART 1\n"},
        {"a pid that is no number", kToken, "HELLO " + kToken + " x 1\nSTART 1\n"},
        {"pid 0", kToken, HelloLine(kToken, 0, 1) + StartLine(1)},
        {"a line without end", kToken, std::string(kMaxLineLength + 1, 'H')},
        {"an empty expected token trusts nobody", "", "HELLO  1 1\nSTART 1\n"},
        {"lower-case word", kToken, "hello " + kToken + " 1 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportParser parser(c.token);
        // The whole list is compared, so a START 1 let through after the bad hello would show as a
        // second entry. The line without end is refused by its length alone, as no line break ever
        // comes.
        EXPECT_EQ(Parse(c.token, {c.stream}), std::vector<std::string>{"REJECTED"});
    }
}

TEST(ReportParser, AfterTheHelloBadLinesAreSkippedAndLongOnesEndIt)
{
    EXPECT_EQ(Parse(kToken, {HelloLine(kToken, 5, 5) + "START x\nFOO 1\nASK 0\nEND 1 EXIT -1\nEND 1 EXIT\nEND 1 "
                                                       "QUIT 2\nSTART 2 3\nDONE now\n\n" + HelloLine(kToken, 6, 6) +
                             "START 3\r\n"}),
              (std::vector<std::string>{"HELLO 5 5", "START 3"}));
    // A line of 300 characters is past the limit. Unlike a malformed one it ends the parsing, so
    // the START 1 after it gives no event.
    EXPECT_EQ(Parse(kToken, {HelloLine(kToken, 5, 5) + std::string(300, 'x') + "\n" + StartLine(1)}),
              (std::vector<std::string>{"HELLO 5 5", "REJECTED"}));
}

TEST(ReportProtocol, TokensAnswersAndComparison)
{
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        std::optional<std::string> token = NewToken();
        ASSERT_TRUE(token);
        EXPECT_TRUE(IsWellFormedToken(*token)) << *token;
        tokens.insert(*token);
    }
    // A set drops duplicates, so a token drawn twice would leave fewer than 20.
    EXPECT_EQ(tokens.size(), 20u);
    EXPECT_GE(kTokenBytes * 8, 128u);
    EXPECT_TRUE(TokensEqual(kToken, kToken));
    EXPECT_FALSE(TokensEqual(kToken, kToken + "a"));
    // The two differ only in their last character, so a comparison that stops early would call
    // them equal. The line above covers a token that merely begins with the right one.
    EXPECT_FALSE(TokensEqual(kToken, std::string(31, 'a') + "b"));
    EXPECT_FALSE(IsWellFormedToken(std::string(32, 'A')));

    struct Case {
        std::string text;
        std::optional<std::tuple<int, bool, bool>> answer; // line, run, keep
    };
    // Answers are read strictly: upper-case word, a single space, then a line number from 1 up
    // with nothing behind it.
    const Case cases[] = {{"RUN 3", std::tuple{3, true, false}},  {"SKIP 12", std::tuple{12, false, false}},
                          {"KEEP 4", std::tuple{4, true, true}},  {"RUN", std::nullopt},
                          {"RUN 0", std::nullopt},                {"SKIP 1x", std::nullopt},
                          {"run 1", std::nullopt},                {"RUN  1", std::nullopt},
                          {"KEEP", std::nullopt},                 {"keep 2", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Answer> answer = ParseAnswer(c.text);
        ASSERT_EQ(answer.has_value(), c.answer.has_value());
        if (answer) {
            EXPECT_EQ(std::tuple(answer->line, answer->run, answer->keep), *c.answer);
        }
    }
    EXPECT_EQ(KeepAnswer(9), "KEEP 9\n");
#ifdef _WIN32
    EXPECT_EQ(KeptOutputPath("C:\\out", 3), "C:\\out\\3.out");
    EXPECT_EQ(KeptOutputPath("C:\\out\\", 3), "C:\\out\\3.out");
    EXPECT_EQ(KeptOutputPath("C:/out/", 3), "C:/out/3.out");
#else
    // With or without a separator at its end, the folder gives the same path, with no doubled
    // slash.
    EXPECT_EQ(KeptOutputPath("/tmp/out", 3), "/tmp/out/3.out");
    EXPECT_EQ(KeptOutputPath("/tmp/out/", 3), "/tmp/out/3.out");
#endif
}

// One byte from the connection without waiting: 1, 0 once the peer has
// closed, -1 when nothing is there yet or on a failure (`waiting` says
// which).
int ReceiveNow(int handle, bool& waiting)
{
    char c = 0;
#ifdef _WIN32
    // Winsock's recv has no flag for a single call that doesn't wait, so the whole socket is made
    // non-blocking for this one byte.
    u_long on = 1;
    ::ioctlsocket(static_cast<SOCKET>(handle), FIONBIO, &on);
    const int got = ::recv(static_cast<SOCKET>(handle), &c, 1, 0);
    // The error is read before the next socket call, which could replace it.
    waiting = got < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK;
    // Blocking mode comes back, as the handle is still used by the test afterwards.
    on = 0;
    ::ioctlsocket(static_cast<SOCKET>(handle), FIONBIO, &on);
#else
    const int got = static_cast<int>(::recv(handle, &c, 1, MSG_DONTWAIT));
    // POSIX lets the two codes be different values, so both are tested.
    waiting = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
    return got;
}

// True when the server closes the connection of `handle` without sending
// anything more; the server is pumped meanwhile, as a loaded machine may
// take a while to get there.
bool ClosedByServer(Server& s, int handle)
{
    // Stays -1 when the time runs out with nothing received, which then counts as not closed.
    int got = -1;
    // Pumping goes on only while nothing is there. A byte gives 1, a failure such as a reset gives
    // -1, and an orderly close gives 0, the one result taken as closed.
    s.Pump([&] {
        bool waiting = false;
        got = ReceiveNow(handle, waiting);
        return !waiting;
    });
    return got == 0;
}

TEST(ReportServer, RefusesAWrongTokenAndTakesOneRunner)
{
    Server s;
    ASSERT_TRUE(s.server.Start());
    ASSERT_GT(s.server.Port(), 0);
    const auto env = s.server.Environment();
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env[0], (std::pair<std::string, std::string>{"ORVANE_REPORT_PORT", std::to_string(s.server.Port())}));
    EXPECT_EQ(env[1].second, s.server.Token());

    int intruder = loopback::Connect(s.server.Port());
    ASSERT_GE(intruder, 0);
    // The token has the right length and the wrong value, and a START follows at once: neither may
    // reach the events.
    ASSERT_TRUE(loopback::SendAll(intruder, HelloLine(std::string(32, '0'), 1, 1) + StartLine(1)));
    int waiting = loopback::Connect(s.server.Port()); // says nothing yet
    ASSERT_GE(waiting, 0);
    int runner = loopback::Connect(s.server.Port());
    ASSERT_GE(runner, 0);
    // Hello and ask go out together. The fixture answers the ask from inside the event, which is
    // why RUN 4 can be read further down without another round of pumping for it.
    ASSERT_TRUE(loopback::SendAll(runner, HelloLine(s.server.Token(), 321, 321) + AskLine(4)));
    ASSERT_TRUE(s.Pump([&] { return s.events.size() >= 2; }));
    EXPECT_EQ(s.events, (std::vector<std::string>{"HELLO 321 321", "ASK 4"}));
    EXPECT_TRUE(s.server.RunnerConnected());
    EXPECT_EQ(s.server.RunnerGroup(), 321);
    EXPECT_EQ(loopback::Receive(runner, 6), "RUN 4\n");
    EXPECT_TRUE(ClosedByServer(s, intruder));
    // Once the runner is in, nobody else is heard: a waiting connection is
    // dropped even with the right token, and new ones are refused.
    ASSERT_TRUE(loopback::SendAll(waiting, HelloLine(s.server.Token(), 9, 9) + StartLine(1)));
    // One round lets the server see what the waiting connection sent; the count of events checked
    // below must still be two.
    s.pump.RunOnce(100ms);
    EXPECT_TRUE(ClosedByServer(s, waiting));
    EXPECT_LT(loopback::Connect(s.server.Port()), 0);
    EXPECT_EQ(s.events.size(), 2u);
    loopback::Close(intruder);
    loopback::Close(waiting);
    loopback::Close(runner);
}

TEST(ReportServer, HoldsOnlyAFewSilentConnections)
{
    Server s;
    ASSERT_TRUE(s.server.Start());
    std::vector<int> silent;
    // The bound is inclusive, so this opens one connection more than the server holds. Pumping
    // after each lets the server take them in the order they were made, which makes the first in
    // the list the oldest.
    for (std::size_t i = 0; i <= progress::ReportServer::kMaxPending; ++i) {
        silent.push_back(loopback::Connect(s.server.Port()));
        s.pump.RunOnce(50ms);
    }
    s.pump.RunOnce(50ms);
    EXPECT_TRUE(ClosedByServer(s, silent.front())) << "the oldest silent connection goes";
    // The silent connections are still open on this side; they must not keep a runner with the
    // right token out.
    int runner = loopback::Connect(s.server.Port());
    ASSERT_TRUE(loopback::SendAll(runner, HelloLine(s.server.Token(), 7, 7)));
    ASSERT_TRUE(s.Pump([&] { return s.server.RunnerConnected(); }));
    for (int handle : silent)
        loopback::Close(handle);
    loopback::Close(runner);
}

TEST(ReportServer, ARunnerThatDiesMidLine)
{
    Server s;
    ASSERT_TRUE(s.server.Start());
    int runner = loopback::Connect(s.server.Port());
    ASSERT_TRUE(loopback::SendAll(runner, HelloLine(s.server.Token(), 7, 7) + StartLine(1)));
    ASSERT_TRUE(s.Pump([&] { return s.events.size() == 2; }));
    loopback::Reset(runner);
    ASSERT_TRUE(s.Pump([&] { return s.gone; }));
    EXPECT_FALSE(s.server.RunnerConnected());
    s.server.Answer(2, true); // nobody to answer: harmless
    EXPECT_EQ(s.events, (std::vector<std::string>{"HELLO 7 7", "START 1"}));
}

TEST(ReportServer, StopFromInsideAnEvent)
{
    Server s;
    // This replaces the fixture's handler, so the skip and keep sets have no effect here and
    // nothing is answered. The handler for a lost runner stays in place.
    s.server.OnEvent = [&](const RunnerEvent& e) {
        s.events.push_back(Describe(e));
        if (e.kind == RunnerEventKind::LineStart)
            s.server.Stop();
    };
    ASSERT_TRUE(s.server.Start());
    int runner = loopback::Connect(s.server.Port());
    // All three reports go out in one send, so START 2 may already be with the server when the
    // handler for START 1 stops it. It must be dropped, not delivered after the stop.
    ASSERT_TRUE(loopback::SendAll(runner, HelloLine(s.server.Token(), 7, 7) + StartLine(1) + StartLine(2)));
    ASSERT_TRUE(s.Pump([&] { return s.events.size() >= 2; }));
    // One more round gives a START 2 that was wrongly held back the chance to show.
    s.pump.RunOnce(100ms);
    EXPECT_EQ(s.events, (std::vector<std::string>{"HELLO 7 7", "START 1"}));
    EXPECT_TRUE(ClosedByServer(s, runner));
    EXPECT_FALSE(s.gone) << "a stop is no loss of the runner";
    loopback::Close(runner);
}

#ifndef _WIN32
std::string Runner()
{
    return BinFolder() + "orvane-batrun";
}

// Runs the runner on a thread while this thread pumps the server.
RunOutput RunWithServer(Server& s, const std::string& batch, const std::string& input = {})
{
    // Written by the thread and read here only after the join; the atomic flag is all that the two
    // share while the runner runs.
    RunOutput output;
    std::atomic<bool> finished{false};
    std::thread thread([&] {
        output = RunProgram({Runner(), batch}, input);
        finished = true;
    });
    // The server has to be pumped while the runner works, because the runner waits for an answer
    // before each line. Waiting for the program on this thread would leave its asks unanswered.
    s.Pump([&] { return finished.load(); }, 30s);
    thread.join();
    // What the runner sent last, and the end of its connection, may reach
    // the server only after the runner has exited.
    s.Pump([&] { return s.gone; }, 5s);
    return output;
}

// The process group of a process, from /proc.
long GroupOf(const std::string& statLine)
{
    // The second field is the program's name in parentheses and may itself hold spaces or a
    // parenthesis, so counting starts after the last one. From "12 (a b) S 10 9" the fields left
    // are S, 10 and 9, and the group is 9.
    std::size_t close = statLine.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(statLine.substr(close + 1));
    std::string state;
    long parent = 0;
    long group = -1;
    fields >> state >> parent >> group;
    return group;
}

TEST(RunnerReports, LineStartsEndsPausesAndASkip)
{
    TempFolder folder;
    Server s;
    ASSERT_TRUE(s.server.Start());
    const std::string marker = (folder / "skipped").string();
    const std::string environment = (folder / "env").string();
    const std::string stat = (folder / "stat").string();
    WriteFile(folder / "b.bat", "echo hi\r\n"
                                "\r\n"
                                "\"/bin/sh\" -c \"exit 3\"\r\n"
                                "\"/bin/sh\" -c \"kill -9 $$\"\r\n"
                                "pause\r\n"
                                "\"/bin/touch\" \"" + marker + "\"\r\n"
                                "\"/bin/sh\" -c \"env > '" + environment + "'; cat /proc/$PPID/stat > '" + stat + "'\"\r\n"
                                "\"/no/such/program\"\r\n");
    s.skip = {6};
    RunOutput run;
    {
        ScopedEnv port("ORVANE_REPORT_PORT", std::to_string(s.server.Port()));
        ScopedEnv token("ORVANE_REPORT_TOKEN", s.server.Token());
        run = RunWithServer(s, (folder / "b.bat").string(), "k");
    }
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_FALSE(s.events.empty());
    const std::string hello = s.events.front();
    // The hello carries a process id that isn't known beforehand, so it is taken out and checked
    // apart from the fixed list.
    s.events.erase(s.events.begin());
    EXPECT_EQ(hello.rfind("HELLO ", 0), 0u);
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "ASK 1", "START 1", "END 1 EXIT 0",
                            "ASK 3", "START 3", "END 3 EXIT 3",
                            "ASK 4", "START 4", "END 4 SIGNAL 9",
                            "ASK 5", "START 5", "PAUSE 5", "RESUME 5", "END 5 EXIT 0",
                            "ASK 6",
                            "ASK 7", "START 7", "END 7 EXIT 0",
                            "ASK 8", "START 8", "END 8 EXIT 127",
                            "DONE"}));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_NE(run.output.find("Skipped"), std::string::npos) << run.output;
    // The programs it starts never see the channel.
    const std::string env = ReadFile(environment);
    // An empty file would pass the search below without proving anything.
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env.find("ORVANE_REPORT"), std::string::npos);
    // The runner leads its own process group, which it told in its hello.
    const long group = GroupOf(ReadFile(stat));
    // The group must be another than the test's own. That the hello gives the same number as
    // process and as group is what makes the runner the leader of it.
    EXPECT_NE(group, static_cast<long>(::getpgrp()));
    EXPECT_EQ(hello, "HELLO " + std::to_string(group) + " " + std::to_string(group));
    EXPECT_TRUE(s.gone) << "the runner closed its end when it finished";
}

// A line answered with KEEP shows its output as it comes and keeps it, its
// standard error and what the runner says of the line in the output folder;
// other lines keep nothing, and the exit statuses are reported as ever.
TEST(RunnerReports, AKeptLineShowsItsOutputAsItComesAndKeepsIt)
{
    TempFolder folder;
    Server s;
    ASSERT_TRUE(s.server.Start());
    const std::filesystem::path kept = folder / "kept";
    std::filesystem::create_directories(kept);
    const std::string go = (folder / "go").string();
    const std::string environment = (folder / "env").string();
    // Output of any size goes through whole.
    std::string big;
    // At least 786432 bytes. The number in each line makes a lost or repeated stretch show when
    // the whole text is compared.
    for (int i = 0; big.size() < 3 * kOutputSizeForTests; ++i)
        big += "line " + std::to_string(i) + " of the big output\n";
    WriteFile(folder / "big.txt", big);
    WriteFile(folder / "b.bat",
              "\"/bin/sh\" -c \"echo first; echo to stderr >&2; while [ ! -e '" + go +
                  "' ]; do sleep 0.02; done; printf 'last, no line end'\"\r\n"
                  "\"/bin/sh\" -c \"echo not kept\"\r\n"
                  "\"/bin/sh\" -c \"env > '" + environment + "'; exit 4\"\r\n"
                  "\"/no/such/program\"\r\n"
                  "\"/bin/cat\" \"" + (folder / "big.txt").string() + "\"\r\n");
    s.keep = {1, 3, 4, 5};
    ScopedEnv port("ORVANE_REPORT_PORT", std::to_string(s.server.Port()));
    ScopedEnv token("ORVANE_REPORT_TOKEN", s.server.Token());
    ScopedEnv output("ORVANE_REPORT_OUTPUT", kept.string());
    RunningProgram runner({Runner(), (folder / "b.bat").string()});
    std::atomic<bool> finished{false};
    bool live = false;
    RunOutput run;
    std::thread reader([&] {
        // The first line shows while the program still runs.
        live = runner.ReadUntil("first\nto stderr\n", 20s) && !std::filesystem::exists(go);
        WriteFile(go, "");
        run = runner.Finish(30s);
        finished = true;
    });
    s.Pump([&] { return finished.load(); }, 60s);
    reader.join();
    s.Pump([&] { return s.gone; }, 5s);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(live) << runner.Output();
    EXPECT_EQ(ReadFile(kept / "1.out"), "first\nto stderr\nlast, no line end");
    EXPECT_FALSE(std::filesystem::exists(kept / "2.out"));
    EXPECT_EQ(ReadFile(kept / "3.out"), "");
    EXPECT_EQ(ReadFile(kept / "4.out"), "'/no/such/program' can't be run: No such file or directory\n");
    EXPECT_EQ(ReadFile(kept / "5.out"), big);
    EXPECT_NE(run.output.find("first\nto stderr\nlast, no line end"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nnot kept\n"), std::string::npos);
    EXPECT_NE(run.output.find(big), std::string::npos);
    EXPECT_EQ(ReadFile(environment).find("ORVANE_REPORT"), std::string::npos);
    const std::vector<std::string> ends(s.events.begin(), s.events.end());
    // Each ending is looked up by itself, as the order and the other reports are not what this
    // test is about.
    for (const char* end : {"END 1 EXIT 0", "END 2 EXIT 0", "END 3 EXIT 4", "END 4 EXIT 127", "END 5 EXIT 0"})
        EXPECT_NE(std::find(ends.begin(), ends.end(), end), ends.end()) << end;
}

// In a terminal window the kept line's program still writes to a terminal
// (a program prints in blocks into a pipe), and stays in the runner's
// process group, which Stop ends.
TEST(RunnerReports, InATerminalAKeptLineStillWritesToATerminal)
{
    TempFolder folder;
    Server s;
    ASSERT_TRUE(s.server.Start());
    const std::filesystem::path kept = folder / "kept";
    std::filesystem::create_directories(kept);
    const std::string stat = (folder / "stat").string();
    // Here $$ is the shell's own process, so the file tells the group of the line's program and
    // not that of the runner.
    WriteFile(folder / "b.bat", "\"/bin/sh\" -c \"if [ -t 1 ]; then echo a terminal; else echo no terminal; fi; "
                                "cat /proc/$$/stat > '" + stat + "'\"\r\n");
    s.keep = {1};
    ScopedEnv port("ORVANE_REPORT_PORT", std::to_string(s.server.Port()));
    ScopedEnv token("ORVANE_REPORT_TOKEN", s.server.Token());
    ScopedEnv output("ORVANE_REPORT_OUTPUT", kept.string());

    // The runner's output is a terminal of the test's own; all is made
    // before the fork, as this process has threads.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    char name[256];
    // The other end of the terminal can be opened only after these two calls, so they come before
    // the open.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    // Close-on-exec keeps this descriptor out of the runner. The copies that dup2 makes in the
    // child don't inherit the flag and stay open as its output.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Both strings are built before the fork: another thread may hold the allocator's lock at that
    // moment, and the child could then never allocate.
    const std::string runner = Runner();
    const std::string batch = (folder / "b.bat").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(none, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::execl(runner.c_str(), runner.c_str(), batch.c_str(), static_cast<char*>(nullptr));
        // Leaves at once if the exec failed, without running the exit handlers or flushing the
        // buffers copied from the test process.
        _exit(127);
    }
    ::close(slave);
    ::close(none);
    std::string shown;
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        char buffer[4096];
        // On Linux the read fails once the last descriptor of the other end is closed, and that is
        // how the loop ends. This process therefore closes its own copy above; with it open the
        // reader would never finish.
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
        finished = true;
    });
    EXPECT_TRUE(s.Pump([&] { return finished.load(); }, 30s));
    if (!finished)
        ::kill(child, SIGKILL); // its terminal then closes, and the reader ends
    int status = 0;
    ::waitpid(child, &status, 0);
    // The text shown may be read only after the join, as the reader appends to it until then.
    reader.join();
    ::close(master);
    // A terminal turns each line feed into a carriage return and a line feed on output. The kept
    // file must have the plain form, while the text on the screen is searched without its line
    // end.
    EXPECT_EQ(ReadFile(kept / "1.out"), "a terminal\n") << "kept as written, without carriage returns";
    EXPECT_NE(shown.find("a terminal"), std::string::npos) << shown;
    // The exec keeps the process id, so the child is the runner, and its id is also its group's
    // when it leads one.
    EXPECT_EQ(GroupOf(ReadFile(stat)), static_cast<long>(child)) << "the program stays in the runner's group";
}

TEST(RunnerReports, WithoutOrvaneTheRunnerRunsAsBefore)
{
    struct Case {
        const char* name;
        // No value leaves the variable out of the runner's environment.
        std::optional<std::string> port;
        std::optional<std::string> token;
    };
    const std::string closed = std::to_string(loopback::UnusedPort());
    // The last port is above 65535, the highest there is. In all four cases the batch must run to
    // its second line as if there were no channel.
    const Case cases[] = {
        {"no variables", std::nullopt, std::nullopt},
        {"nobody listens", closed, std::string(32, 'a')},
        {"a malformed token", closed, std::string("short")},
        {"a port that is no port", std::string("70000"), std::string(32, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string marker = (folder / "ran").string();
        const std::string stat = (folder / "stat").string();
        WriteFile(folder / "b.bat", "\"/bin/sh\" -c \"cat /proc/$PPID/stat > '" + stat + "'\"\r\n\"/bin/touch\" \"" +
                                        marker + "\"\r\n");
        ScopedEnv port("ORVANE_REPORT_PORT", c.port);
        ScopedEnv token("ORVANE_REPORT_TOKEN", c.token);
        RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(std::filesystem::exists(marker));
        // Without a port there is no channel, and the runner must not make a group of its own. The
        // other cases say nothing of the group.
        if (!c.port) {
            EXPECT_EQ(GroupOf(ReadFile(stat)), static_cast<long>(::getpgrp()))
                << "started by hand, the runner stays in its group";
        }
    }
}

TEST(RunnerReports, ASilentOrvaneDelaysEachLineOnlyAShortTime)
{
    TempFolder folder;
    // The system completes the connection for a listening socket even though nobody accepts it.
    // The runner thus finds a peer, sends its ask and gets no answer.
    const int listener = loopback::Listen();
    const std::string marker = (folder / "ran").string();
    WriteFile(folder / "b.bat", "\"/bin/touch\" \"" + marker + "\"\r\n");
    ScopedEnv port("ORVANE_REPORT_PORT", std::to_string(loopback::PortOf(listener)));
    ScopedEnv token("ORVANE_REPORT_TOKEN", std::string(32, 'a'));
    const auto started = std::chrono::steady_clock::now();
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(std::filesystem::exists(marker));
    // Shows that the runner did wait for an answer before it ran the line; starting the process
    // only adds to the time. The 100 ms allow for clocks and timers that are slightly off.
    EXPECT_GE(took, std::chrono::milliseconds(kAnswerTimeoutMs - 100));
    ::close(listener);
}

#endif // !_WIN32

} // namespace
