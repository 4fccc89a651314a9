// The build log listener over loopback, driven by the poll pump: the port
// search, the status texts, the log it writes and how it treats clients.

#include "BuildLogListener.h"

#include "CSocket.h"
#include "FeedbackFrames.h"
#include "LoopbackPeer.h"
#include "MessageExtractor.h"
#include "PollPump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#endif
#include <vector>

using namespace logging;
using namespace std::chrono_literals;

using testsupport::Frame;

namespace {

const std::string kOpening = Frame(testsupport::kFeedbackHeader);

// Texts as the compiler escapes them, and what the log must receive.
const std::string kStream = kOpening +
                            Frame("<message level=\"1\">Hello &lt;b&gt; &amp; &quot;x&quot; &apos;\n</message>") +
                            Frame("<message level=\"1\"/>") +
                            Frame("<message level=\"2\">WARNING: two\nlines\n</message>");
const std::string kStreamLog = "Hello <b> &amp; \"x\" &apos;\r\nWARNING: two\r\nlines\r\n";

// A text without entities as the log receives it: lines end in CR LF.
std::string AsLog(const std::string& text)
{
    std::string logged;
    for (char c : text)
        logged += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return logged;
}

// The decoded texts of a whole stream, one after another.
std::string Concatenated(const std::string& stream)
{
    feedback::MessageExtractor extractor;
    extractor.Append(stream);
    std::string all;
    extractor.Extract([&all](const std::string& text) { all += text; });
    return all;
}

// A port range of `count` free ports on 127.0.0.1, each held by a plain
// listener until the object goes.
class TakenPorts {
public:
    explicit TakenPorts(int count)
    {
        for (long first = 20000; first < 60000 && m_handles.empty(); first += 997) {
            for (int i = 0; i < count; ++i) {
                try {
                    m_handles.push_back(loopback::Listen(first + i));
                } catch (const std::exception&) {
                    Release();
                    break;
                }
            }
            if (!m_handles.empty())
                m_first = first;
        }
    }
    ~TakenPorts() { Release(); }
    long First() const { return m_first; }

private:
    void Release()
    {
        for (int handle : m_handles)
            loopback::Close(handle);
        m_handles.clear();
    }
    std::vector<int> m_handles;
    long m_first = -1;
};

#ifdef _WIN32
constexpr int kEndSending = SD_SEND;
#else
constexpr int kEndSending = SHUT_WR;
#endif

// True once the listener has closed its end of the client's connection.
bool ClosedByListener(int client)
{
#ifdef _WIN32
    // Windows Sockets tell a closed end by a read that finds the end.
    WSAPOLLFD probe{static_cast<SOCKET>(client), POLLRDNORM, 0};
    if (::WSAPoll(&probe, 1, 0) != 1)
        return false;
    if (probe.revents & (POLLHUP | POLLERR))
        return true;
    char byte = 0;
    return ::recv(static_cast<SOCKET>(client), &byte, 1, MSG_PEEK) <= 0;
#else
    pollfd probe{client, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#endif
}

// The bytes that wait to be read on a socket; -1 when it can't tell.
long Waiting(long handle)
{
#ifdef _WIN32
    u_long waiting = 0;
    return ::ioctlsocket(static_cast<SOCKET>(handle), FIONREAD, &waiting) == 0 ? static_cast<long>(waiting) : -1;
#else
    int waiting = 0;
    return ::ioctl(static_cast<int>(handle), FIONREAD, &waiting) == 0 ? waiting : -1;
#endif
}

class Listener : public ::testing::Test {
protected:
    net::PollPump m_pump;
    testsupport::TempFolder m_folder;
    std::vector<std::string> m_statuses;
    std::unique_ptr<BuildLogListener> m_listener;
    int m_dropped = 0;

    void SetUp() override { MakeListener({}); }

    void MakeListener(feedback::ExtractionOptions options)
    {
        m_listener = std::make_unique<BuildLogListener>(
            [this](const std::string& status) { m_statuses.push_back(status); }, options);
        m_listener->OnFeedbackDropped = [this] { ++m_dropped; };
        m_listener->SetLogFile(LogPath());
    }

    std::string LogPath() const { return (m_folder / "build_box.log").string(); }
    std::string Log() const { return testsupport::ReadFile(LogPath()); }
    std::string Status() const { return m_statuses.empty() ? std::string() : m_statuses.back(); }

    // Starts on a free port with auto-increment off.
    long Start()
    {
        const long port = loopback::UnusedPort();
        build::Result<int> started = m_listener->StartListen(std::to_string(port), "0");
        EXPECT_TRUE(started.ok());
        EXPECT_EQ(*started, port);
        return port;
    }

    bool RunUntil(const std::function<bool()>& done) { return m_pump.RunUntil(done, 5000ms); }

    // A client whose connection the listener has accepted.
    int ConnectClient(long port)
    {
        const int client = loopback::Connect(port);
        EXPECT_GE(client, 0);
        EXPECT_TRUE(RunUntil([this] { return Status() == "Connected (127.0.0.1)"; })) << Status();
        return client;
    }

    // Sends the bytes and lets the listener take them in one data event or
    // more before the next piece goes.
    void Send(int client, const std::string& bytes)
    {
        ASSERT_TRUE(loopback::SendAll(client, bytes));
        m_pump.RunUntil(
            [this] {
                const net::CSocket* socket = m_listener->Connection();
                return socket && socket->SocketHandle() >= 0 && Waiting(socket->SocketHandle()) == 0;
            },
            2000ms);
        m_pump.RunOnce(0ms);
    }

    // Sends a megabyte of the bytes, over and over, to a connection that
    // is not served, letting the listener read between the pieces; a reset
    // on the way fails the test.
    void SendWhileDraining(int client, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < (std::size_t(1) << 20)) {
            ASSERT_TRUE(loopback::SendAll(client, bytes + std::string(16384, 'x'))) << "after " << sent << " bytes";
            sent += bytes.size() + 16384;
            m_pump.RunOnce(0ms);
        }
        for (int i = 0; i < 20; ++i)
            m_pump.RunOnce(1ms);
    }

    void CloseClient(int client, long port)
    {
        loopback::Close(client);
        const std::string relistened = "Closed, listening on " + std::to_string(port);
        EXPECT_TRUE(RunUntil([&] { return Status() == relistened; })) << Status();
    }
};

TEST_F(Listener, FindsAFreePortOnLoopbackOnly)
{
    const long port = loopback::UnusedPort();
    build::Result<int> started = m_listener->StartListen(std::to_string(port), "1");
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(*started, port);
    EXPECT_EQ(m_listener->Port(), port);
    EXPECT_EQ(m_statuses, (std::vector<std::string>{"Starting socket", "Listening on " + std::to_string(port)}));
    ASSERT_NE(m_listener->Socket(), nullptr);
    EXPECT_EQ(m_listener->Socket()->State(), net::sckListening);
    EXPECT_EQ(loopback::AddressOf(m_listener->Socket()->SocketHandle()), "127.0.0.1");
}

TEST_F(Listener, TakenPortsAreSkippedOnlyWithAutoIncrement)
{
    TakenPorts taken(3);
    ASSERT_GT(taken.First(), 0);
    const std::string port = std::to_string(taken.First());

    build::Result<int> started = m_listener->StartListen(port, "1");
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(*started, taken.First() + 3);
    EXPECT_EQ(Status(), "Listening on " + std::to_string(taken.First() + 3));

    m_statuses.clear();
    started = m_listener->StartListen(port, "0");
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(*started, -1);
    EXPECT_EQ(m_statuses, (std::vector<std::string>{"Starting socket", "No valid port found"}));
    EXPECT_EQ(m_listener->Port(), 0);
    EXPECT_EQ(m_listener->Socket()->SocketHandle(), -1);
    // The listener of the earlier start-up went with it.
    EXPECT_LT(loopback::Connect(taken.First() + 3), 0);
}

TEST_F(Listener, NoValidPortWhenAllTwentyOneAreTaken)
{
    TakenPorts taken(21);
    ASSERT_GT(taken.First(), 0);
    build::Result<int> started = m_listener->StartListen(std::to_string(taken.First()), "1");
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(*started, -1);
    EXPECT_EQ(Status(), "No valid port found");
}

TEST_F(Listener, PortSettingThatIsNoNumberIsAFailure)
{
    build::Result<int> started = m_listener->StartListen("", "1");
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(m_statuses, std::vector<std::string>{"Starting socket"});
    EXPECT_FALSE(m_listener->StartListen("7525", "sometimes").ok());
}

TEST_F(Listener, ALaterStartUpTakesTheSamePortAgainAndLetsTheOldCompilerFinish)
{
    const long port = Start();
    const int client = ConnectClient(port);
    Send(client, kOpening + Frame("<message level=\"1\">cut off"));
    // The next build replaces the listener while the old connection lives.
    EXPECT_EQ(*m_listener->StartListen(std::to_string(port), "0"), port);
    EXPECT_EQ(m_listener->PendingSize(), 0u);
    EXPECT_EQ(m_listener->DrainedConnections(), 1u);
    // The old compiler goes on sending and is neither logged nor cut off.
    SendWhileDraining(client, Frame("</message>") + Frame("<message level=\"1\">late\n</message>"));
    EXPECT_FALSE(ClosedByListener(client));
    ::shutdown(client, kEndSending);
    EXPECT_TRUE(RunUntil([this] { return m_listener->DrainedConnections() == 0; }));
    char byte;
    EXPECT_EQ(::recv(client, &byte, 1, 0), 0) << "an orderly close, not a reset";
    loopback::Close(client);

    const int next = ConnectClient(port);
    Send(next, kStream);
    CloseClient(next, port);
    EXPECT_EQ(Log(), kStreamLog);
}

TEST_F(Listener, StreamCutAtEveryByteGivesTheDecodedTexts)
{
    const long port = Start();
    const int client = ConnectClient(port);
    for (char byte : kStream)
        Send(client, std::string(1, byte));
    EXPECT_EQ(Log(), kStreamLog);
    CloseClient(client, port);
    EXPECT_EQ(m_listener->PendingSize(), 0u);

    // The next stage connects anew and appends to the same file.
    const int second = ConnectClient(port);
    Send(second, kStream);
    CloseClient(second, port);
    EXPECT_EQ(Log(), kStreamLog + kStreamLog);
}

TEST_F(Listener, RecordedCompilerStreamsLandWholeInTheLog)
{
    const long port = Start();
    std::string expected;
    for (const char* name : {"leak.bin", "longleak.bin", "entities.bin", "error-missingmap.bin"}) {
        const std::string stream = testsupport::ReadFile(std::filesystem::path(ORVANE_STREAM_DATA) / name);
        ASSERT_FALSE(stream.empty()) << name;
        expected += Concatenated(stream);
        const int client = ConnectClient(port);
        // Pieces that never match the frames.
        const size_t sizes[] = {1, 7, 300, 2, 1019};
        size_t at = 0;
        for (size_t i = 0; at < stream.size(); ++i) {
            const size_t size = std::min(sizes[i % 5], stream.size() - at);
            Send(client, stream.substr(at, size));
            at += size;
        }
        CloseClient(client, port);
    }
    EXPECT_EQ(Log(), expected);
    EXPECT_NE(Log().find("entering /srv/q3map/game/testmod/maps/a&amp;b<c>\"d'e.map\r\n"), std::string::npos);
    // The long leak's polyline came cut across three frames: the log holds
    // it without the frames' length bytes.
    EXPECT_NE(Log().find("<point>-11264.000000 128.000000 128.000000</point><point>-12288.000000"), std::string::npos);
    EXPECT_TRUE(testsupport::OnlyTextBytes(Log()));
}

TEST_F(Listener, ASecondClientWhileOneIsServedIsReadToItsEndAndNotLogged)
{
    const long port = Start();
    const int first = ConnectClient(port);
    Send(first, kOpening + Frame("<message level=\"1\">first "));
    const int second = loopback::Connect(port);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(RunUntil([this] { return m_listener->DrainedConnections() == 1; }));
    SendWhileDraining(second, kStream);
    EXPECT_FALSE(ClosedByListener(second)) << "a compiler closed on dies of SIGPIPE";
    ::shutdown(second, kEndSending);
    EXPECT_TRUE(RunUntil([this] { return m_listener->DrainedConnections() == 0; }));
    char byte;
    EXPECT_EQ(::recv(second, &byte, 1, 0), 0) << "an orderly close, not a reset";
    loopback::Close(second);

    Send(first, Frame("and only\n</message>"));
    CloseClient(first, port);
    EXPECT_EQ(Log(), "first and only\r\n"); // nothing of the second client
    const int third = ConnectClient(port);
    Send(third, kStream);
    CloseClient(third, port);
    EXPECT_EQ(Log(), "first and only\r\n" + kStreamLog);
}

TEST_F(Listener, StagesConnectingBeforeTheEndsWereHandledWaitTheirTurn)
{
    // The batch file starts each stage the moment the last one exits, and
    // quick stages may come and go before the listener has seen the first
    // one's end.
    const long port = Start();
    const int first = ConnectClient(port);
    std::string expected;
    for (const char* stage : {"BSP", "VIS", "LIGHT"}) {
        const int client = stage == std::string("BSP") ? first : loopback::Connect(port);
        ASSERT_GE(client, 0) << stage;
        const std::string text = std::string("--- ") + stage + " ---\n";
        ASSERT_TRUE(loopback::SendAll(client, kOpening + Frame("<message level=\"1\">" + text + "</message>")));
        loopback::Close(client);
        expected += AsLog(text);
    }
    const std::string relistened = "Closed, listening on " + std::to_string(port);
    EXPECT_TRUE(RunUntil([&] { return Log() == expected && Status() == relistened; })) << Status() << '\n' << Log();
    EXPECT_EQ(m_listener->Connection(), nullptr);
}

TEST_F(Listener, TheNextStageIsNotCutOffByANewStartUpWhateverItsTurn)
{
    // The next stage has connected while the end of the one before may not
    // have been handled yet: waiting its turn or served, a new build's
    // start-up must leave it running.
    const long port = Start();
    const int first = ConnectClient(port);
    Send(first, kStream);
    loopback::Close(first);
    const int next = loopback::Connect(port);
    ASSERT_GE(next, 0);
    m_pump.RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(*m_listener->StartListen(std::to_string(port), "0"), port);
    SendWhileDraining(next, kStream);
    EXPECT_FALSE(ClosedByListener(next)) << "a compiler closed on dies of SIGPIPE";
    ::shutdown(next, kEndSending);
    EXPECT_TRUE(RunUntil([this] { return m_listener->DrainedConnections() == 0; }));
    char byte;
    EXPECT_EQ(::recv(next, &byte, 1, 0), 0) << "an orderly close, not a reset";
    loopback::Close(next);
}

// True when nobody listens on the port: a connection is refused.
bool Refused(long port)
{
    const int client = loopback::Connect(port);
    if (client >= 0) {
        loopback::Close(client);
        return false;
    }
    return errno == ECONNREFUSED;
}

// Once the build has ended the port is given up at once, whatever is still
// connected; the connections the build's stages had made are still served
// to their ends and logged, the one the system had accepted but not yet
// handed over included, and then none is listened for. The next start-up
// listens again.
TEST_F(Listener, TheEndOfTheBuildGivesUpThePortAndServesWhatHadConnected)
{
    const long port = Start();
    const std::string stopped = "Stopped listening on " + std::to_string(port);
    m_listener->StopListening();
    EXPECT_EQ(Status(), stopped);
    EXPECT_FALSE(m_listener->Listening());
    EXPECT_TRUE(Refused(port));
    m_pump.RunUntil([] { return false; }, 20ms);
    EXPECT_EQ(Status(), stopped) << "no listening again";
    EXPECT_TRUE(Refused(port));

    // A compiler still sends when the build's end is heard (one that was
    // stopped, or whose end was told before its connection's).
    ASSERT_EQ(*m_listener->StartListen(std::to_string(port), "0"), port);
    EXPECT_TRUE(m_listener->Listening());
    const int last = ConnectClient(port);
    Send(last, kOpening + Frame("<message level=\"1\">last "));
    m_listener->StopListening();
    EXPECT_EQ(Status(), "Connected (127.0.0.1)") << "until what is served ends";
    EXPECT_TRUE(Refused(port));
    EXPECT_FALSE(ClosedByListener(last)) << "a compiler closed on dies of SIGPIPE";
    Send(last, Frame("stage\n</message>"));
    EXPECT_EQ(Log(), "last stage\r\n");
    loopback::Close(last);
    EXPECT_TRUE(RunUntil([&] { return Status() == stopped; })) << Status();
    EXPECT_EQ(m_listener->Connection(), nullptr);
    EXPECT_TRUE(Refused(port));
    m_pump.RunUntil([] { return false; }, 20ms);
    EXPECT_EQ(Status(), stopped);

    // The last two stages came and went before anything of them was
    // handled: the second is still in the system's queue at the end.
    ASSERT_EQ(*m_listener->StartListen(std::to_string(port), "0"), port);
    const int vis = ConnectClient(port);
    ASSERT_TRUE(loopback::SendAll(vis, kOpening + Frame("<message level=\"1\">VIS\n</message>")));
    loopback::Close(vis);
    const int light = loopback::Connect(port);
    ASSERT_GE(light, 0);
    ASSERT_TRUE(loopback::SendAll(light, kStream));
    loopback::Close(light);
    m_listener->StopListening();
    EXPECT_TRUE(Refused(port));
    EXPECT_TRUE(RunUntil([&] { return Status() == stopped; })) << Status();
    EXPECT_EQ(Log(), "last stage\r\nVIS\r\n" + kStreamLog);
    EXPECT_EQ(m_listener->DrainedConnections(), 0u);

    // A second end changes nothing.
    m_statuses.clear();
    m_listener->StopListening();
    EXPECT_TRUE(m_statuses.empty());
}

TEST_F(Listener, ResetMidMessageKeepsWhatWasCompleteAndListensAgain)
{
    const long port = Start();
    const int client = ConnectClient(port);
    loopback::SendAll(client, kStream + Frame("<message level=\"1\">never fini"));
    loopback::Reset(client);
    const std::string relistened = "Closed, listening on " + std::to_string(port);
    EXPECT_TRUE(RunUntil([&] { return Status() == relistened; })) << Status();
    EXPECT_EQ(Log(), kStreamLog);
    EXPECT_EQ(m_listener->PendingSize(), 0u);

    // The next stage finds the port open, and nothing of the cut message
    // leaks into its messages.
    const int next = ConnectClient(port);
    Send(next, kStream);
    CloseClient(next, port);
    EXPECT_EQ(Log(), kStreamLog + kStreamLog);
}

TEST_F(Listener, LogThatCannotBeOpenedKeepsTheFeedbackWaiting)
{
    const std::filesystem::path folder = m_folder / "logs";
    m_listener->SetLogFile((folder / "box.log").string());
    const long port = Start();
    const int client = ConnectClient(port);
    Send(client, kStream);
    EXPECT_FALSE(std::filesystem::exists(folder / "box.log"));
    EXPECT_GT(m_listener->PendingSize(), 0u);

    std::filesystem::create_directories(folder);
    Send(client, Frame("<message level=\"1\">after\n</message>"));
    EXPECT_EQ(testsupport::ReadFile(folder / "box.log"), kStreamLog + "after\r\n");
    CloseClient(client, port);
    EXPECT_EQ(m_dropped, 0);
}

TEST_F(Listener, WaitingFeedbackIsCappedAndTheDropIsToldOnce)
{
    feedback::ExtractionOptions options;
    options.maxPending = 4096;
    MakeListener(options);
    m_listener->SetLogFile((m_folder / "missing" / "box.log").string());
    const long port = Start();
    const int client = ConnectClient(port);
    const std::string message = Frame("<message level=\"1\">" + std::string(500, 'x') + "\n</message>");
    for (int i = 0; i < 7; ++i)
        Send(client, message);
    EXPECT_EQ(m_dropped, 0); // 3738 bytes so far
    for (int i = 0; i < 20; ++i)
        Send(client, message);
    EXPECT_EQ(m_dropped, 1);
    EXPECT_LE(m_listener->PendingSize(), 4096u);
    CloseClient(client, port);

    // A new connection may tell it again.
    const int next = ConnectClient(port);
    for (int i = 0; i < 20; ++i)
        Send(next, message);
    EXPECT_EQ(m_dropped, 2);
    CloseClient(next, port);
}

TEST_F(Listener, DroppedFeedbackIsToldWithItsCause)
{
    feedback::ExtractionOptions options;
    options.maxPending = 4096;
    MakeListener(options);
    const long port = Start();

    // A message that never ends, with a log that can be written.
    int client = ConnectClient(port);
    Send(client, kOpening + Frame("<message level=\"1\">" + std::string(5000, 'x')));
    EXPECT_EQ(m_dropped, 1);
    EXPECT_FALSE(m_listener->LogUnwritable());
    Send(client, Frame("</message>") + Frame("<message level=\"1\">after\n</message>"));
    CloseClient(client, port);
    EXPECT_EQ(Log(), "after\r\n");
    EXPECT_EQ(m_dropped, 1);

    // Complete messages that still wait for the log when the connection
    // ends are lost with it, and that is told; a connection with nothing
    // waiting tells nothing.
    m_listener->SetLogFile((m_folder / "gone" / "box.log").string());
    client = ConnectClient(port);
    Send(client, kStream);
    EXPECT_TRUE(m_listener->LogUnwritable());
    EXPECT_EQ(m_dropped, 1);
    CloseClient(client, port);
    EXPECT_EQ(m_dropped, 2);
    client = ConnectClient(port);
    Send(client, kOpening);
    CloseClient(client, port);
    EXPECT_EQ(m_dropped, 2);
}

} // namespace

namespace {

// Another reader of the stream sees each connection's bytes between its
// opening and its end, in order, while the log and the status texts stay
// what they are without it.
TEST_F(Listener, HooksSeeEachConnectionBetweenItsOpeningAndItsEnd)
{
    std::vector<std::string> seen; // "open", bytes of one connection..., "close"
    m_listener->OnConnectionOpened = [&] { seen.push_back("open"); };
    m_listener->OnConnectionData = [&](std::string_view bytes) {
        ASSERT_FALSE(seen.empty());
        ASSERT_NE(seen.back(), "close") << "data outside a connection";
        if (seen.back() == "open")
            seen.emplace_back();
        seen.back() += bytes;
    };
    m_listener->OnConnectionClosed = [&] { seen.push_back("close"); };

    const long port = Start();
    const int first = ConnectClient(port);
    std::vector<std::string> streams;
    std::string expected;
    for (const char* stage : {"BSP", "VIS", "LIGHT"}) {
        // Quick stages: the next connects before the end of the last one was handled.
        const int client = stage == std::string("BSP") ? first : loopback::Connect(port);
        ASSERT_GE(client, 0) << stage;
        const std::string text = std::string("--- ") + stage + " ---\n";
        streams.push_back(kOpening + Frame("<message level=\"1\">" + text + "</message>"));
        ASSERT_TRUE(loopback::SendAll(client, streams.back()));
        loopback::Close(client);
        expected += AsLog(text);
    }
    const std::string relistened = "Closed, listening on " + std::to_string(port);
    EXPECT_TRUE(RunUntil([&] { return Log() == expected && Status() == relistened; })) << Status();
    const std::vector<std::string> whole = {"open", streams[0], "close", "open", streams[1], "close",
                                            "open", streams[2], "close"};
    EXPECT_EQ(seen, whole);
    EXPECT_EQ(m_statuses.back(), relistened);

    // A connection that the next start-up replaces ends too.
    seen.clear();
    const int cut = ConnectClient(port);
    Send(cut, kOpening);
    EXPECT_EQ(seen, (std::vector<std::string>{"open", kOpening}));
    m_statuses.clear();
    ASSERT_TRUE(m_listener->StartListen(std::to_string(port), "0").ok());
    EXPECT_EQ(seen, (std::vector<std::string>{"open", kOpening, "close"}));
    EXPECT_EQ(m_statuses, (std::vector<std::string>{"Starting socket", "Listening on " + std::to_string(port)}));
    loopback::Close(cut);
}

} // namespace
