// The stand-in compiler tools: what they write and the feedback stream of
// q3map2-standin, checked against the framing of streams recorded from the
// real Q3Map2.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <thread>

using namespace testsupport;

namespace {

const std::string Header = "<?xml version=\"1.0\"?><q3map_feedback version=\"1\">";

// Splits a stream into its frames (4-byte little-endian length, payload).
// Fails on a frame over 1014 bytes or a cut-off frame.
std::optional<std::vector<std::string>> Frames(const std::string& stream)
{
    std::vector<std::string> frames;
    size_t pos = 0;
    // An empty stream gives an empty list, not nullopt, so callers check for both.
    while (pos < stream.size()) {
        if (stream.size() - pos < 4)
            return std::nullopt;
        size_t size = 0;
        // Goes from the highest byte down: F6 03 00 00 gives 0x03F6, which is 1014. Without the
        // cast to unsigned char, a byte such as F6 could be sign-extended and set all the upper
        // bits.
        for (int i = 3; i >= 0; --i)
            size = (size << 8) | static_cast<unsigned char>(stream[pos + static_cast<size_t>(i)]);
        pos += 4;
        // Compares with the bytes that are left instead of adding size to pos, so a huge length
        // can't overflow the sum. A length of 0 is accepted and gives an empty frame.
        if (size > 1014 || stream.size() - pos < size)
            return std::nullopt;
        frames.push_back(stream.substr(pos, size));
        pos += size;
    }
    return frames;
}

struct Message {
    int level = 0;
    std::string text; // unescaped
};

std::string Unescape(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    std::string out;
    // One pass that never looks again at what it has put out: "&amp;lt;" becomes "&lt;" and not
    // "<". Replacing the entities one after another over the whole text could decode it twice. An
    // entity not in the table is copied as it stands.
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, plain] : entities) {
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                out += plain;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The message elements of the joined payload after the header; other
// elements between them are skipped.
std::vector<Message> Messages(const std::string& body)
{
    // Takes the joined payload because a message may run over several frames, so that a single
    // frame can hold only a part of an element.
    std::vector<Message> messages;
    size_t pos = 0;
    while ((pos = body.find("<message level=\"", pos)) != std::string::npos) {
        Message m;
        // The searched text is 16 characters long, so the level is the character right after it.
        // This reads one digit only.
        m.level = body[pos + 16] - '0';
        size_t tagEnd = body.find('>', pos);
        // The empty form "<message level="1"/>" has no closing tag. Searching for one would run
        // into the next message and swallow it, so the message is stored with an empty text here.
        if (body[tagEnd - 1] == '/') {
            messages.push_back(m);
            pos = tagEnd + 1;
            continue;
        }
        size_t close = body.find("</message>", tagEnd);
        m.text = Unescape(body.substr(tagEnd + 1, close - tagEnd - 1));
        messages.push_back(m);
        // Skips the 10 characters of "</message>", so the next search starts behind this element.
        pos = close + 10;
    }
    return messages;
}

std::string Joined(const std::vector<std::string>& frames)
{
    std::string all;
    for (const std::string& f : frames)
        all += f;
    return all;
}

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
public:
    // The port stays 0 in the zeroed address, which lets bind pick a free one; getsockname then
    // reads back which it was. From listen on, the system completes connections by itself, so a
    // program can connect, send and exit before the test accepts.
    Listener()
    {
        // Close-on-exec keeps the listening socket out of the programs the tests start.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }

    int Port() const { return m_port; }

    // The next connection, waiting at most `ms` for it; -1 when none came.
    int AcceptWithin(int ms)
    {
        pollfd p {m_fd, POLLIN, 0};
        // poll gives 0 when the time is up and -1 on an error; both count as no connection.
        if (::poll(&p, 1, ms) != 1)
            return -1;
        return ::accept(m_fd, nullptr, nullptr);
    }

    // Everything one connection sent, up to its close; nullopt when no
    // connection is waiting.
    std::optional<std::string> Receive()
    {
        pollfd p {m_fd, POLLIN, 0};
        // Doesn't wait at all, so it must be called after the program has ended. A nullopt then
        // means that the program never connected.
        if (::poll(&p, 1, 0) != 1)
            return std::nullopt;
        int connection = ::accept(m_fd, nullptr, nullptr);
        std::string data;
        char buffer[4096];
        for (;;) {
            pollfd q {connection, POLLIN, 0};
            // The 5 seconds count for each read, not for the whole stream. When they run out, what
            // has arrived so far is returned.
            if (::poll(&q, 1, 5000) != 1)
                break;
            ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<size_t>(n));
        }
        ::close(connection);
        return data;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

std::string Q3Map2()
{
    // Adds no separator, so this relies on BinFolder ending with one.
    return BinFolder() + "q3map2-standin";
}

std::string DataFile(const std::string& name)
{
    return std::string(ORVANE_TEST_DATA) + "/" + name;
}

TEST(RecordedStreams, AreFramedAsTheStandInFramesItsStream)
{
    for (const char* name : {"entities.bin", "leak.bin", "error-missingmap.bin"}) {
        std::optional<std::vector<std::string>> frames = Frames(ReadFile(DataFile(name)));
        ASSERT_TRUE(frames) << name;
        // The header's frame and at least one more with messages.
        ASSERT_GE(frames->size(), 2u);
        EXPECT_EQ(frames->front(), Header) << name;
        std::vector<Message> messages = Messages(Joined(*frames).substr(Header.size()));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().level, 1);
        EXPECT_TRUE(messages.back().text.ends_with("Disconnecting\n")) << name;
        EXPECT_EQ(Joined(*frames).find("</q3map_feedback>"), std::string::npos);
    }
}

// Checks the stream against the run's stdout and returns its messages.
std::vector<Message> CheckStream(const std::string& stream, const std::string& stdoutText)
{
    std::optional<std::vector<std::string>> frames = Frames(stream);
    // The ASSERT macros return without a value and can't be used in a function that returns one.
    // So this notes the failure and returns an empty list, on which callers that read the messages
    // stop by their own ASSERT.
    EXPECT_TRUE(frames);
    if (!frames || frames->empty())
        return {};
    EXPECT_EQ(frames->front(), Header);
    const std::string body = Joined(*frames).substr(Header.size());
    EXPECT_EQ(body.find("</q3map_feedback>"), std::string::npos);
    std::vector<Message> messages = Messages(body);
    std::string texts;
    for (const Message& m : messages) {
        // The limit counts unescaped characters. 511 ampersands would take 2555 bytes in the
        // stream, so a message within this limit can still need more than one frame.
        EXPECT_LE(m.text.size(), 511u);
        EXPECT_GE(m.level, 1);
        EXPECT_LE(m.level, 3);
        texts += m.text;
    }
    // The run's output holds stderr too, so this also fails when a program prints something there
    // that it doesn't stream.
    EXPECT_EQ(texts, stdoutText);
    EXPECT_EQ(texts.find('\r'), std::string::npos);
    EXPECT_FALSE(messages.empty());
    if (!messages.empty()) {
        EXPECT_TRUE(messages.back().text.ends_with("Disconnecting\n"));
    }
    return messages;
}

// The real compiler doesn't ignore SIGPIPE: a listener that closes the
// connection while a stage still sends kills the stage. The stand-in must
// show that, or no test could see a listener that does it.
TEST(Q3Map2Standin, DiesOfSigpipeWhenTheListenerClosesOnARunningStage)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "baseq3" / "maps");
    const std::filesystem::path map = folder / "baseq3" / "maps" / "box.map";
    std::filesystem::copy_file(DataFile("box.map"), map);
    Listener listener;
    // RunProgram blocks until the program ends, so the closing has to happen on another thread.
    // Its waits are bounded, so the join below returns even when nothing connects.
    std::thread closer([&listener] {
        // Takes the connection, reads its first bytes and closes on it.
        const int fd = listener.AcceptWithin(10000);
        if (fd < 0)
            return;
        char buffer[256];
        // The header's frame is 53 bytes long, so 200 bytes show that the stage is already sending
        // messages when the connection is closed.
        for (std::size_t got = 0; got < 200;) {
            pollfd p{fd, POLLIN, 0};
            const ssize_t n = ::poll(&p, 1, 10000) == 1 ? ::read(fd, buffer, sizeof buffer) : 0;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    ::setenv("Q3MAP2_STANDIN_MODE", "slow", 1);
    ::setenv("Q3MAP2_STANDIN_STEP_MS", "20", 1);
    // The child inherits the two variables set above; they are unset right after the run so that
    // later tests don't see them. The stage must go on sending for a while, since the first write
    // after the close can still succeed without a signal.
    const RunOutput run =
        RunProgram({Q3Map2(), "-meta", "-connect", "127.0.0.1:" + std::to_string(listener.Port()), map.string()});
    ::unsetenv("Q3MAP2_STANDIN_MODE");
    ::unsetenv("Q3MAP2_STANDIN_STEP_MS");
    // Must come before the end of the scope: destroying a thread that was not joined ends the
    // whole test process, and the thread uses the listener by reference.
    closer.join();
    EXPECT_FALSE(run.finished);
    // Tells this death from the time limit, at which the helper kills the program with SIGKILL.
    // Both leave finished false.
    EXPECT_EQ(run.signal, SIGPIPE) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "baseq3" / "maps" / "box.bsp"));
}

TEST(Q3Map2Standin, BspStageWritesTheBspAndStreamsItsMessages)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "baseq3" / "maps");
    std::filesystem::copy_file(DataFile("box.map"), folder / "baseq3" / "maps" / "box.map");
    Listener listener;
    RunOutput run = RunProgram({Q3Map2(), "-fs_basepath", folder.Path().string(), "-fs_game", "baseq3", "-meta", "-connect",
                         "127.0.0.1:" + std::to_string(listener.Port()),
                         (folder / "baseq3" / "maps" / "box.map").string()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(ReadFile(folder / "baseq3" / "maps" / "box.bsp").starts_with("IBSP"));

    std::optional<std::string> stream = listener.Receive();
    ASSERT_TRUE(stream);
    std::vector<Message> messages = CheckStream(*stream, run.output);
    ASSERT_FALSE(messages.empty());
    // The empty form of an element is in the stream too.
    EXPECT_NE(stream->find("<message level=\"1\"/>"), std::string::npos);
    bool warned = false;
    for (const Message& m : messages)
        warned = warned || (m.level == 2 && m.text.find("textures/base_wall/concrete\n") != std::string::npos);
    EXPECT_TRUE(warned);
    EXPECT_NE(run.output.find("--- BSP ---"), std::string::npos);
}

TEST(Q3Map2Standin, EscapesMarkupAndSplitsLongMessagesOverFrames)
{
    TempFolder folder;
    // Quotes pass as they are; & < > are escaped. Many ampersands make a
    // message longer than one frame.
    const std::string odd = "a&b<c>\"d'e" + std::string(200, '&');
    // Escaped, this folder's name takes 20 bytes for its first ten characters and 1000 for the
    // ampersands. These 1020 bytes are more than the 1014 of a frame, so a message with the path
    // has to be split.
    std::filesystem::create_directories(folder / odd / "maps");
    const std::string map = (folder / odd / "maps" / "x.map").string();
    std::filesystem::copy_file(DataFile("box.map"), map);
    Listener listener;
    RunOutput run = RunProgram({Q3Map2(), "-connect", "127.0.0.1:" + std::to_string(listener.Port()), map});
    ASSERT_TRUE(run.finished);
    std::optional<std::string> stream = listener.Receive();
    ASSERT_TRUE(stream);
    CheckStream(*stream, run.output);
    // Searches the raw stream, frame lengths included, so the escaped name's beginning must lie
    // unbroken in one frame at least once.
    EXPECT_NE(stream->find("a&amp;b&lt;c&gt;\"d'e&amp;&amp;"), std::string::npos);
    std::optional<std::vector<std::string>> frames = Frames(*stream);
    ASSERT_TRUE(frames);
    bool continued = false;
    // Starts behind the header's frame. A full frame followed by one that doesn't begin with a new
    // message shows that the text went on across the border.
    for (size_t i = 1; i + 1 < frames->size(); ++i) {
        if ((*frames)[i].size() == 1014 && !(*frames)[i + 1].starts_with("<message"))
            continued = true;
    }
    EXPECT_TRUE(continued) << "no message was split over frames";
}

TEST(Q3Map2Standin, MissingMapFailsWithAnErrorMessage)
{
    TempFolder folder;
    Listener listener;
    const std::string map = (folder / "nosuch.map").string();
    RunOutput run = RunProgram({Q3Map2(), "-connect", "127.0.0.1:" + std::to_string(listener.Port()), map});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "nosuch.bsp"));
    std::optional<std::string> stream = listener.Receive();
    ASSERT_TRUE(stream);
    std::vector<Message> messages = CheckStream(*stream, run.output);
    // The checks below count from the end: the reason, then the error, then the farewell. Fewer
    // than three messages would make the indexes wrap around.
    ASSERT_GE(messages.size(), 3u);
    const Message& error = messages[messages.size() - 2];
    EXPECT_EQ(error.level, 3);
    EXPECT_NE(error.text.find("ERROR"), std::string::npos);
    const Message& reason = messages[messages.size() - 3];
    EXPECT_EQ(reason.level, 2);
    EXPECT_NE(reason.text.find(map + " was not found"), std::string::npos);
    EXPECT_EQ(messages.back().text, "Disconnecting\n");
}

TEST(Q3Map2Standin, StageComesFromTheFirstArgumentAfterTheGlobalOptions)
{
    TempFolder folder;
    const std::string map = (folder / "m.map").string();
    WriteFile(map, ReadFile(DataFile("box.map")));
    Listener listener;
    const std::string connect = "127.0.0.1:" + std::to_string(listener.Port());
    // The steps share one folder and build on each other: each run adds its stage's name to the
    // same .bsp, so bspAfter lists all stages so far and the order of the steps matters.
    struct Step {
        std::vector<std::string> args;
        std::string bspAfter;
    };
    const Step steps[] = {
        {{"-fs_basepath", folder.Path().string(), "-fs_game", "baseq3", "-meta", "-connect", connect}, "BSP\n"},
        {{"-fs_basepath", folder.Path().string(), "-fs_game", "baseq3", "-vis", "-fast", "-connect", connect},
         "BSP\nVIS\n"},
        {{"-connect", connect, "-light", "-fast", "-filter"}, "BSP\nVIS\nLIGHT\n"},
        {{"-v", "-vis", "-saveprt"}, "BSP\nVIS\nLIGHT\nVIS\n"},
    };
    for (const Step& step : steps) {
        std::vector<std::string> argv = {Q3Map2()};
        argv.insert(argv.end(), step.args.begin(), step.args.end());
        argv.push_back(map);
        RunOutput run = RunProgram(argv);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The stage names start after the file's first 8 bytes. After the second step, the rest
        // reads "BSP" and "VIS", each on its own line.
        EXPECT_EQ(ReadFile(folder / "m.bsp").substr(8), step.bspAfter);
        std::optional<std::string> stream = listener.Receive();
        // A stream is expected just when the arguments hold the address, which the last step
        // leaves out. Receive also takes this step's connection off the shared listener, so the
        // next step can't read it by mistake.
        EXPECT_EQ(stream.has_value(), std::find(step.args.begin(), step.args.end(), connect) != step.args.end());
        if (stream)
            CheckStream(*stream, run.output);
    }
}

TEST(Q3Map2Standin, VisWithoutTheBspFails)
{
    TempFolder folder;
    RunOutput run = RunProgram({Q3Map2(), "-vis", (folder / "m.map").string()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("ERROR"), std::string::npos);
}

TEST(Q3Map2Standin, CompilesOnWhenNothingListensOrTheAddressIsAName)
{
    TempFolder folder;
    const std::string map = (folder / "m.map").string();
    WriteFile(map, ReadFile(DataFile("box.map")));
    int closedPort = 0;
    {
        // The inner scope closes the socket again, which leaves a port number that was free a
        // moment ago and has no listener.
        Listener gone;
        closedPort = gone.Port();
    }
    RunOutput run = RunProgram({Q3Map2(), "-connect", "127.0.0.1:" + std::to_string(closedPort), map});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "m.bsp"));

    // This time something does listen, so a missing connection is due to the host name and not to
    // a closed port. The .bsp is left from the run before, so only the exit code is checked.
    Listener listener;
    run = RunProgram({Q3Map2(), "-connect", "localhost:" + std::to_string(listener.Port()), map});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(listener.Receive()) << "connected to a host name";
}

TEST(BspcStandin, WritesTheAreaFileBesideTheBsp)
{
    TempFolder folder;
    // The second dot shows that only the last extension is replaced: the result is dm.test.aas,
    // not dm.aas.
    WriteFile(folder / "dm.test.bsp", "IBSP");
    RunOutput run = RunProgram({BinFolder() + "bspc-standin", "-bsp2aas", (folder / "dm.test.bsp").string(), "-forcesidesvisible"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(ReadFile(folder / "dm.test.aas").starts_with("EAAS"));
}

TEST(BspcStandin, RejectsConnectLikeTheRealOneWithoutWritingAnything)
{
    TempFolder folder;
    WriteFile(folder / "m.bsp", "IBSP");
    RunOutput run = RunProgram({BinFolder() + "bspc-standin", "-bsp2aas", "-connect", "127.0.0.1:468",
                         (folder / "m.bsp").string()});
    ASSERT_TRUE(run.finished);
    // The exit code is 0 although nothing was done, so only the output and the missing .aas tell
    // of the refusal.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("unknown parameter"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "m.aas"));

}

// The ways the real one fails, as its console tells them: a missing .bsp
// exits 0 all the same.
TEST(BspcStandin, FailsAsTheRealOneDoes)
{
    struct Case {
        const char* mode;
        const char* bsp;
        bool finished;  // false: ended by a signal
        int exitCode;   // or the signal
        const char* says;
    };
    const Case cases[] = {
        {"", "missing.bsp", true, 0, "\nno files found\n"},
        {"leak", "m.bsp", true, 1, "\nERROR: **** leaked ****\n"},
        {"crash", "m.bsp", false, SIGSEGV, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new folder for each case, so a file left by one can't affect the check for m.aas in
        // the next.
        TempFolder folder;
        WriteFile(folder / "m.bsp", "IBSP");
        ScopedEnv mode("BSPC_STANDIN_MODE", std::string(c.mode));
        RunOutput run = RunProgram({BinFolder() + "bspc-standin", "-bsp2aas", (folder / c.bsp).string()});
        EXPECT_EQ(run.finished, c.finished);
        // For the crash case this compares the signal, so a program killed at the time limit
        // doesn't pass for one that crashed.
        EXPECT_EQ(run.finished ? run.exitCode : run.signal, c.exitCode);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(folder / "m.aas"));
    }
}

} // namespace
