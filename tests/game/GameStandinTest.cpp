// The stand-in game answers the remote console as the engine does, records
// what it was told, and never outlives a test for long.
#include "LoopbackUdp.h"
#include "Process.h"
#include "RemoteConsole.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace game;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WaitUntil;
using testsupport::WriteFile;

namespace {

// The stand-in started with the arguments, its record in the folder.
class StandinGame {
public:
    // The arguments come without the program, which is put in front here. Record and output lie in
    // the test's folder, so the folder must outlive the game.
    StandinGame(const TempFolder& folder, std::vector<std::string> arguments,
                platform::EnvironmentAdditions environment = {})
        : m_record((folder / "record.txt").string())
    {
        arguments.insert(arguments.begin(), testsupport::BinFolder() + "game-standin");
        environment.emplace_back("GAME_STANDIN_RECORD", m_record);
        m_child = platform::StartChildInOwnGroup(arguments, environment, (folder / "output.txt").string());
    }
    ~StandinGame()
    {
        // Only a child that was started and whose end hasn't been seen is killed: once its status
        // has been collected, the pid may belong to another process.
        if (m_child.pid > 0 && !m_status) {
            ::kill(static_cast<pid_t>(m_child.pid), SIGKILL);
            WaitUntil([&] { return Ended(); });
        }
    }

    bool Started() const { return m_child.status.ok; }
    long Pid() const { return m_child.pid; }
    std::string Record() const { return ReadFile(m_record); }
    // The newline keeps a line still being written, or a longer one, from matching: "map box"
    // isn't found in "map box2".
    bool Recorded(const std::string& line) const { return Record().find(line + "\n") != std::string::npos; }
    bool WaitFor(const std::string& line) const
    {
        return WaitUntil([&] { return Recorded(line); });
    }
    // Polls for the child's end and keeps the first status it gets, since a wait status can be
    // collected only once. ExitCode() and Signal() read the kept status, so they give -1 and 0
    // until this has returned true.
    bool Ended()
    {
        if (!m_status)
            m_status = platform::ChildEnded(m_child.pid);
        return m_status.has_value();
    }
    int ExitCode() const { return m_status && WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1; }
    int Signal() const { return m_status && WIFSIGNALED(*m_status) ? WTERMSIG(*m_status) : 0; }

private:
    std::string m_record;
    platform::ChildStart m_child;
    std::optional<int> m_status;
};

// Sends the command and collects the replies until `until` holds of them
// or the time is up.
RconReplies Ask(int port, const std::string& datagram, const std::function<bool(const RconReplies&)>& until,
                std::size_t* datagrams = nullptr, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    RconReplies replies(port);
    platform::LoopbackUdp socket;
    // On a socket failure the replies come back as Waiting and the caller's datagram count is left
    // as it was.
    if (socket.Open(port) != 0 || socket.Send(datagram) != 0)
        return replies;
    std::size_t count = 0;
    WaitUntil([&] {
        int error = 0;
        // Each poll empties the socket before the condition is asked, so a long output is gathered
        // in few polls. Datagrams that Take() passes over aren't counted.
        while (std::optional<platform::LoopbackUdp::Datagram> got = socket.Receive(error))
            count += replies.Take(got->bytes, got->address, got->port) ? 1 : 0;
        return until(replies);
    }, limit);
    if (datagrams)
        *datagrams = count;
    return replies;
}

bool Answered(const RconReplies& replies)
{
    return replies.State() != RconState::Waiting;
}

} // namespace

TEST(GameStandin, AnswersTheRemoteConsoleAsTheEngineDoes)
{
    TempFolder folder;
    const int port = platform::FreeUdpPort();
    ASSERT_GT(port, 0);
    WriteFile(folder / "game/mymod/pw.cfg", "// the password\r\nseta rconpassword \"s3cret\"\r\n");
    StandinGame game(folder, {"-dedicated", "+set", "fs_basepath", (folder / "game").string(), "+set", "fs_game",
                              "mymod", "+set", "net_port", std::to_string(port), "+exec", "pw.cfg", "+exec",
                              "absent.cfg", "+wait", "+devmap", "box"});
    ASSERT_TRUE(game.Started());
    // The map is the last thing recorded at startup, so the record is complete when it is compared
    // as a whole. Commands sent later add lines, so the comparison has to come first.
    ASSERT_TRUE(game.WaitFor("map box")) << game.Record();
    EXPECT_EQ(game.Record(), "start " + std::to_string(game.Pid()) + "\narg -dedicated\narg +set\narg fs_basepath\narg " +
                                 (folder / "game").string() + "\narg +set\narg fs_game\narg mymod\narg +set\narg "
                                 "net_port\narg " + std::to_string(port) + "\narg +exec\narg pw.cfg\narg +exec\narg "
                                 "absent.cfg\narg +wait\narg +devmap\narg box\nlisten " + std::to_string(port) +
                                 "\nexec pw.cfg\nexec absent.cfg missing\nmap box\n");

    for (const std::string& datagram : {RconPacket("wrong", "devmap other"), std::string(kOutOfBand) + "rcon",
                                        RconPacket("", "devmap other"), RconPacket("s3cre", "echo x")}) {
        const RconReplies replies = Ask(port, datagram, Answered);
        EXPECT_EQ(replies.State(), RconState::Refused) << datagram;
        EXPECT_EQ(replies.Text(), "Bad rconpassword.\n");
    }
    EXPECT_FALSE(game.Recorded("map other"));

    EXPECT_EQ(Ask(port, RconPacket("s3cret", "echo orvane"), Answered).Text(), "orvane\n");
    // The load's output comes in several replies, each at most 1000 bytes of text.
    std::size_t datagrams = 0;
    // The end is known by the last 10 bytes, nine dashes and a newline; the title line closes with
    // only six dashes and doesn't match. With fewer than 10 bytes of text the subtraction wraps to
    // a huge position, from which find gives npos, so the wait goes on.
    const RconReplies loaded = Ask(
        port, RconPacket("s3cret", "devmap other"),
        [](const RconReplies& r) { return r.Text().find("---------\n", r.Text().size() - 10) != std::string::npos; },
        &datagrams);
    EXPECT_EQ(loaded.State(), RconState::Answered);
    EXPECT_TRUE(loaded.Text().starts_with("------ Server Initialization ------\nServer: other\n")) << loaded.Text();
    EXPECT_GE(datagrams, 2u);
    // Rounding up: 2000 bytes make (2000 + 999) / 1000 = 2 replies and 2001 make 3, so every reply
    // but the last must be full.
    EXPECT_EQ(datagrams, (loaded.Text().size() + 999) / 1000);
    EXPECT_TRUE(game.Recorded("rcon devmap other"));
    EXPECT_TRUE(game.Recorded("map other"));

    // "quit" ends it at once, without a reply.
    platform::LoopbackUdp socket;
    ASSERT_EQ(socket.Open(port), 0);
    ASSERT_EQ(socket.Send(RconPacket("s3cret", "quit")), 0);
    ASSERT_TRUE(WaitUntil([&] { return game.Ended(); }));
    EXPECT_EQ(game.ExitCode(), 0);
    EXPECT_TRUE(game.Recorded("end quit"));
}

TEST(GameStandin, WithoutAPasswordSetItRefusesEveryCommand)
{
    TempFolder folder;
    const int port = platform::FreeUdpPort();
    StandinGame game(folder, {"+set", "fs_basepath", folder.Path().string(), "+set", "net_port", std::to_string(port),
                              "+devmap", "box"});
    ASSERT_TRUE(game.WaitFor("map box"));
    const RconReplies replies = Ask(port, RconPacket("anything", "quit"), Answered);
    EXPECT_EQ(replies.State(), RconState::Refused);
    EXPECT_EQ(replies.Text(), "No rconpassword set on the server.\n");
    EXPECT_FALSE(game.Ended());
}

TEST(GameStandin, TheWaysItEnds)
{
    TempFolder folder;
    WriteFile(folder / "baseq3/pw.cfg", "set rconpassword p\n");
    const int port = platform::FreeUdpPort();
    const std::vector<std::string> arguments = {"+set", "fs_basepath", folder.Path().string(), "+set", "net_port",
                                                std::to_string(port), "+exec", "pw.cfg"};
    {
        // Told to ignore the remote console, it answers nothing, even to "quit".
        StandinGame ignoring(folder, arguments, {{"GAME_STANDIN_MODE", "ignore-rcon"}});
        ASSERT_TRUE(ignoring.WaitFor("exec pw.cfg"));
        // Silence shows only by waiting out the whole limit, so it is cut from 5 seconds to half a
        // second.
        const RconReplies none = Ask(port, RconPacket("p", "quit"), Answered, nullptr, std::chrono::milliseconds(500));
        EXPECT_EQ(none.State(), RconState::Waiting);
        EXPECT_FALSE(ignoring.Ended());
        // SIGTERM ends it.
        ::kill(static_cast<pid_t>(ignoring.Pid()), SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return ignoring.Ended(); }));
        EXPECT_EQ(ignoring.Signal(), SIGTERM);
    }
    // Its time limit ends it.
    StandinGame limited(folder, arguments, {{"GAME_STANDIN_LIMIT_MS", "200"}});
    ASSERT_TRUE(WaitUntil([&] { return limited.Ended(); }));
    // It exits by itself, so there is an exit code here, where SIGTERM above left only a signal.
    EXPECT_EQ(limited.ExitCode(), 0);
    EXPECT_TRUE(limited.Recorded("end time limit"));
}
