// The stand-in compiler, BSPC and game built as Windows programs: started
// through the Windows start operation, they write what the real tools write,
// stream their feedback over loopback, and crash as a Windows program does.
#include "Process.h"

#include "ScratchFolder.h"
#include "TextFile.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <thread>

using namespace platform;
using testsupport::ScratchFolder;
using testsupport::WaitUntil;

namespace {

struct Ended {
    int exitCode = -1;
    std::string output;
};

// Runs the program to its end (at most 20 s), its output into a file.
Ended RunTool(const ScratchFolder& folder, const std::vector<std::string>& argv, const EnvironmentAdditions& environment = {})
{
    const std::string output = (folder / "output.txt").string();
    const ChildStart started = StartChildInOwnGroup(argv, environment, output);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // After a failed start the caller gets exit code -1 and no output.
    EXPECT_TRUE(started.status.ok) << started.status.errorText;
    Ended ended;
    if (!started.status.ok)
        return ended;
    std::optional<int> status;
    // The condition stores its result in status, so success leaves it filled. On a timeout the
    // group is stopped first, then the child is waited for, which supplies the status read below.
    if (!WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }, std::chrono::seconds(20))) {
        StopProcessGroup(started.pid);
        status = WaitForChild(started.pid);
    }
    ended.exitCode = ExitCodeOfStatus(*status);
    ended.output = ScratchFolder::Read(output);
    return ended;
}

std::string Tool(const char* name)
{
    // The folder already ends in a backslash, so the name is appended directly.
    return ExecutableFolder() + name;
}

TEST(Standins, TheCompilerWritesTheBspAndStreamsItsFeedbackOverLoopback)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "baseq3" / "maps");
    std::filesystem::copy_file(std::filesystem::path(ORVANE_TEST_DATA) / "box.map",
                               folder / "baseq3" / "maps" / "box.map");
    WSADATA data{};
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays zero, so the system picks a free one; getsockname reads it back for the
    // -connect argument.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::string stream;
    std::thread reader([&] {
        WSAPOLLFD wait{listener, POLLIN, 0};
        // The bounded wait lets the thread finish, and the join return, even if the program never
        // connects.
        if (::WSAPoll(&wait, 1, 20000) != 1)
            return;
        const SOCKET connection = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        for (int n; (n = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
            stream.append(buffer, static_cast<size_t>(n));
        ::closesocket(connection);
    });
    const Ended ended = RunTool(folder, {Tool("q3map2-standin.exe"), "-meta", "-connect",
                                     "127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                                     (folder / "baseq3" / "maps" / "box.map").string()});
    // The stream has no lock, so it may be read only after the join.
    reader.join();
    ::closesocket(listener);
    ::WSACleanup();
    EXPECT_EQ(ended.exitCode, 0) << ended.output;
    EXPECT_TRUE(std::filesystem::exists(folder / "baseq3" / "maps" / "box.bsp"));
    EXPECT_NE(stream.find("<q3map_feedback"), std::string::npos);
    EXPECT_NE(stream.find("Disconnecting"), std::string::npos);
}

TEST(Standins, BspcWritesTheAreaFileAndACrashEndsAsAnAccessViolation)
{
    ScratchFolder folder;
    folder.Write("dm.bsp", "IBSP");
    const Ended built = RunTool(folder, {Tool("bspc-standin.exe"), "-bsp2aas", (folder / "dm.bsp").string()});
    EXPECT_EQ(built.exitCode, 0) << built.output;
    EXPECT_TRUE(ScratchFolder::Read(folder / "dm.aas").starts_with("EAAS"));

    folder.Write("crash.bsp", "IBSP");
    const Ended crashed = RunTool(folder, {Tool("bspc-standin.exe"), "-bsp2aas", (folder / "crash.bsp").string()},
                              {{"BSPC_STANDIN_MODE", "crash"}});
    // The exit code of a crashed process is the exception code, 0xC0000005, which is negative as
    // an int; both sides are compared as unsigned.
    EXPECT_EQ(static_cast<unsigned>(crashed.exitCode), static_cast<unsigned>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_FALSE(std::filesystem::exists(folder / "crash.aas"));
}

TEST(Standins, TheGameRecordsItsStartAndEndsAtItsTimeLimit)
{
    ScratchFolder folder;
    const std::string record = (folder / "game.txt").string();
    // The 300 ms limit is far below RunTool's 20 s, so the program can end by itself before it
    // would be stopped.
    const Ended ended = RunTool(folder, {Tool("game-standin.exe"), "+set", "fs_game", "baseq3", "+devmap", "box"},
                            {{"GAME_STANDIN_RECORD", record}, {"GAME_STANDIN_LIMIT_MS", "300"}});
    EXPECT_EQ(ended.exitCode, 0) << ended.output;
    const std::string lines = ScratchFolder::Read(record);
    EXPECT_TRUE(lines.starts_with("start ")) << lines;
    EXPECT_NE(lines.find("end time limit"), std::string::npos) << lines;
}

} // namespace
