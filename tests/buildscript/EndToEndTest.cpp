// A whole build without a window: the batch file made from the shipped
// definition files, started through the start operation in a stand-in
// terminal, run by the batch runner with the stand-in compiler and BSPC, and
// ending with the game launch line.

#include "BuildCommands.h"
#include "MakeBatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace build;
using namespace testsupport;

namespace {

// The batch file runs in another process after RunBuild returns, so the order here is fixed. The
// listener must have its port before RunBuild, since the port is written into the batch text, and
// the compiled files may be read only once the game has left its mark.
TEST(EndToEnd, BatchFileBuildsTheMapThroughTheRunnerAndStartsTheGame)
{
    TempFolder app;
    TempFolder root;
    const std::string bin = BinFolder();
    // The application folder is a fresh one because the batch file is written next to the
    // definition files, here as box.bat.
    std::filesystem::copy_file(bin + "orvane.bdf", app / "orvane.bdf");
    std::filesystem::copy_file(bin + "custombat.bdf", app / "custombat.bdf");
    const std::filesystem::path game = root.Path() / "Quake III Arena";
    std::filesystem::create_directories(game / "baseq3" / "maps");
    std::filesystem::copy_file(std::string(ORVANE_TEST_DATA) + "/box.map", game / "baseq3" / "maps" / "box.map");
    // The game records the arguments it was started with.
    const std::filesystem::path launched = root.Path() / "launched";
    // The arguments go into a .tmp file that is then renamed, so once "launched" exists its text
    // is complete and the wait below can't catch it half written.
    WriteFile(game / "quake3", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + launched.string() + ".tmp'\nmv '" +
                                   launched.string() + ".tmp' '" + launched.string() + "'\n");
    MakeExecutable(game / "quake3");
    std::filesystem::create_directory(root.Path() / "terminal");
    std::filesystem::create_symlink(bin + "terminal-standin", root.Path() / "terminal" / "x-terminal-emulator");
    ScopedEnv path("PATH", (root.Path() / "terminal").string() + ":/usr/bin:/bin");

    // Something listens, as the build log listener would.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The braces leave the port at zero, so bind takes any free one and getsockname below tells
    // which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing is accepted until the game has started, so the three compiler connections wait in
    // this queue, which has room for eight.
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);

    CommandContext context;
    context.appFolder = app.Slashed();
    context.separator = '/';
    context.window.entry = "baseq3/maps/box.map";
    context.window.modes = {StageMode::Normal, StageMode::Normal, StageMode::Normal, StageMode::Normal};
    context.window.bspcAvailable = true;
    context.window.playAfterBuild = true;
    context.window.useLogging = true;
    context.settings.q3map2 = bin + "q3map2-standin";
    context.settings.bspcExe = bin + "bspc-standin";
    context.settings.gameDir = game.string();
    context.settings.gameExe = (game / "quake3").string();
    context.settings.logDir = root.Path().string() + "/";
    context.settings.logFilename = "%f";

    MadeBatchList list;
    BuildCommandResult result = RunBuild(context, port, list);
    ASSERT_FALSE(result.makeBatchError) << result.makeBatchError->description;
    ASSERT_FALSE(result.error) << result.error->description;
    EXPECT_TRUE(result.playEnabled);

    // The options -meta, -light -fast -filter and -forcesidesvisible aren't set in the context:
    // they are the Normal commands of the shipped definition file, so a change there has to be
    // followed here.
    const std::string left = "\"" + bin + "q3map2-standin\" -fs_basepath \"" + game.string() + "\" -fs_game \"baseq3\"";
    const std::string map = "-connect 127.0.0.1:" + std::to_string(port) + " \"" + game.string() +
                            "/baseq3/maps/box.map\"";
    EXPECT_EQ(ReadFile(app / "box.bat"),
              left + " -meta " + map + "\r\n" + left + " -vis " + map + "\r\n" + left + " -light -fast -filter " +
                  map + "\r\npushd \"" + game.string() + "/baseq3/maps\"\r\n\"" + bin + "bspc-standin\" -bsp2aas \"" +
                  game.string() + "/baseq3/maps/box.bsp\" -forcesidesvisible\r\npopd\r\n\"" + (game / "quake3").string() +
                  "\" +set fs_basepath \"" + game.string() + "\" +set fs_game baseq3 +devmap \"box\"\r\n");

    // The launch line is the last of the batch file, so when this file appears the compiler and
    // BSPC lines before it have had their turn.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(launched); }, std::chrono::seconds(30)))
        << "the game was not started";
    // The first eight bytes are left out of the comparison. The rest shows that the three stages
    // worked on the same file in the order BSP, VIS, LIGHT.
    EXPECT_EQ(ReadFile(game / "baseq3" / "maps" / "box.bsp").substr(8), "BSP\nVIS\nLIGHT\n");
    EXPECT_TRUE(std::filesystem::exists(game / "baseq3" / "maps" / "box.aas"));
    EXPECT_EQ(ReadFile(launched), "+set\nfs_basepath\n" + game.string() + "\n+set\nfs_game\nbaseq3\n+devmap\nbox\n");

    // Each compiler line connected back and sent a closed stream.
    int connections = 0;
    // The clients are done by now and their connections already queued, so a wait of one
    // millisecond is enough to tell that none is left.
    for (;;) {
        pollfd p {listener, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1)
            break;
        int c = ::accept(listener, nullptr, nullptr);
        std::string data;
        char buffer[4096];
        for (;;) {
            // The limit of five seconds for each read keeps a connection that is never closed from
            // hanging the test.
            pollfd q {c, POLLIN, 0};
            if (::poll(&q, 1, 5000) != 1)
                break;
            ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<size_t>(n));
        }
        ::close(c);
        EXPECT_NE(data.find("Disconnecting\n</message>"), std::string::npos);
        ++connections;
    }
    ::close(listener);
    // BSP, VIS and LIGHT connect; the BSPC line carries no -connect.
    EXPECT_EQ(connections, 3);
}

} // namespace
