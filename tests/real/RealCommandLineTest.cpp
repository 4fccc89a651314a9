// `orvane --build` over a folder with the real Q3Map2 and BSPC, as a build
// server runs it: an installed copy, no display, the settings a user
// stored. Maps in each form the editors write (classic brushes, brush
// primitives, CR LF line ends), a leak and a map the compiler refuses, and
// an item moved, whose short build keeps the bots' routes.
#include "InstalledOrvane.h"
#include "Process.h"
#include "RealTools.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunOutput;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

class RealCommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_tools = realtools::Find(why);
        if (!m_tools)
            GTEST_SKIP() << why;
        m_orvane = testsupport::InstallOrvane(m_root / "prefix");
        // A user's settings: the real tools, BSPC on, no Logging Options.
        WriteFile(m_root / "config/Kestrova/Orvane.conf",
                  "GameExe=" + (Game() / "oa_ded").string() + "\nGameDir=" + Game().string() +
                      "\nQ3Map2=" + m_tools->q3map2.string() + "\nBSPCExe=" + m_tools->bspc.string() +
                      "\nBSPC=1\nPort=" + std::to_string(20000 + ::getpid() % 20000) + "\n");
    }

    fs::path Game() const { return m_root / "game"; }
    fs::path User() const { return m_root / "data/Kestrova/Orvane"; }

    RunOutput Build(const std::vector<std::string>& args) const
    {
        std::vector<std::string> command = {m_orvane, "--build"};
        command.insert(command.end(), args.begin(), args.end());
        return testsupport::RunProgram(command, {}, std::chrono::seconds(240));
    }

    std::optional<realtools::Tools> m_tools;
    TempFolder m_folder;
    fs::path m_root = m_folder.Path();
    std::string m_orvane;
    ScopedEnv m_display{"DISPLAY", std::nullopt};
    ScopedEnv m_wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv m_platform{"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
    ScopedEnv m_data{"XDG_DATA_HOME", (m_folder.Path() / "data").string()};
};

} // namespace

// The game folder given: each map below it built with every stage.
TEST_F(RealCommandLine, AFolderOfMapsInEachFormBuilds)
{
    const fs::path maps = realtools::LayOutGame(*m_tools, Game(), {"rooms.map", "prims.map", "crlf.map"});
    const RunOutput run = Build({Game().string()});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const std::string name : {"rooms", "prims", "crlf"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(run.output.find(name + ": Build succeeded"), std::string::npos) << run.output;
        EXPECT_EQ(ReadFile(maps / (name + ".bsp")).substr(0, 4), "IBSP");
        EXPECT_TRUE(fs::exists(maps / (name + ".aas")));
        // The log holds the real compiler's own lines.
        EXPECT_NE(ReadFile(User() / (name + ".log")).find("--- BSP ---"), std::string::npos);
    }
}

// A leak and maps the compiler refuses, in one folder: the leak stops its
// build ("Map leaked"); a refused map fails at BSP with the compiler's own
// words, in the outcome and the JUnit report, and nothing after BSP runs
// on it. An empty map file ends the compiler with a signal.
TEST_F(RealCommandLine, ALeakAndRefusedMapsAreToldApart)
{
    const fs::path maps = realtools::LayOutGame(*m_tools, Game(), {"leaky.map", "cut.map"});
    WriteFile(maps / "empty.map", "");
    const RunOutput run = Build({Game().string(), "--junit", (m_root / "report.xml").string()});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("leaky: Map leaked"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(maps / "leaky.lin"));
    EXPECT_FALSE(fs::exists(maps / "leaky.aas"));

    const std::string report = ReadFile(m_root / "report.xml");
    struct Refused {
        const char* map;
        const char* why;
    };
    for (const Refused& refused : {Refused{"cut", "Line 12 is incomplete"}, Refused{"empty", "Q3Map2 crashed (signal 11)"}}) {
        SCOPED_TRACE(refused.map);
        const std::string name = refused.map;
        EXPECT_NE(run.output.find(name + ": Failed at BSP"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(maps / (name + ".bsp")));
        for (const char* later : {"VIS", "LIGHT", "BSPC"})
            EXPECT_EQ(run.output.find(name + ": " + later + "\n"), std::string::npos) << later << " ran:\n" << run.output;
        // The outcome's line says why, and so does the report.
        bool told = false;
        for (std::size_t at = 0; (at = run.output.find(name + ": Failed at BSP", at)) != std::string::npos; ++at)
            told = told || run.output.substr(at, run.output.find('\n', at) - at).find(refused.why) != std::string::npos;
        EXPECT_TRUE(told) << run.output;
        EXPECT_NE(report.find(refused.why), std::string::npos) << report;
    }
}

// BSPC alone on a map that was never built finds no file: the real BSPC
// says "no files found" and exits with 0, and that is a failure.
TEST_F(RealCommandLine, BspcThatFindsNoFileFails)
{
    const fs::path maps = realtools::LayOutGame(*m_tools, Game(), {"rooms.map"});
    WriteFile(m_root / "config/Kestrova/Orvane.conf",
              ReadFile(m_root / "config/Kestrova/Orvane.conf") + "BSP=0\nVIS=0\nLIGHT=0\n");
    const RunOutput run = Build({(maps / "rooms.map").string()});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("rooms: Failed at BSPC"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(maps / "rooms.aas"));
}

// OpenArena's data as it installs it, in "baseoa" with no "baseq3" beside
// it: a stored set-up without BaseGame builds as before, and the compiler
// can't find the game's shaders ("Couldn't find image for shader
// textures/common/caulk"); with BaseGame=baseoa it is told where they are
// (-fs_basegame) and finds every one, and the short rebuild's asset times
// look there too.
TEST_F(RealCommandLine, BaseGameBaseoaFindsTheGamesShaders)
{
    const fs::path maps = realtools::LayOutGame(*m_tools, Game(), {"caulked.map"}, realtools::BaseData::BaseoaOnly);
    const fs::path conf = m_root / "config/Kestrova/Orvane.conf";
    const std::string stored = ReadFile(conf);
    const std::string missing = "Couldn't find image for shader";

    RunOutput run = Build({(maps / "caulked.map").string()});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string log = ReadFile(User() / "caulked.log");
    EXPECT_NE(log.find(missing + " textures/common/caulk"), std::string::npos) << log;
    EXPECT_EQ(log.find("-fs_basegame"), std::string::npos);

    WriteFile(conf, stored + "BaseGame=baseoa\n");
    run = Build({(maps / "caulked.map").string()});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Another base game is another compile: every stage ran again.
    EXPECT_NE(run.output.find("caulked: Build succeeded"), std::string::npos) << run.output;
    log = ReadFile(User() / "caulked.log");
    EXPECT_NE(log.find("--- BSP ---"), std::string::npos) << log;
    EXPECT_EQ(log.find(missing), std::string::npos) << log;
    EXPECT_EQ(ReadFile(maps / "caulked.bsp").substr(0, 4), "IBSP");
    EXPECT_TRUE(fs::exists(maps / "caulked.aas"));

    // Nothing changed: up to date. A shader of the base game newer than the
    // build is a change, as the compiler reads it from there.
    run = Build({(maps / "caulked.map").string()});
    EXPECT_NE(run.output.find("caulked: up to date"), std::string::npos) << run.output;
    WriteFile(Game() / "baseoa/scripts/extra.shader", "textures/extra/glow\n{\n\tsurfaceparm nomarks\n}\n");
    run = Build({(maps / "caulked.map").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("caulked: full: a shader or texture changed"), std::string::npos) << run.output;
}

// An item moved on a map built with BSPC on: the short build rewrites the
// entities and, no route having changed, writes only the new checksum into
// the bots' areas (q3map2 -fixaas) in BSPC's place; a fresh server then
// loads those areas without "out of date".
TEST_F(RealCommandLine, AnItemMovedKeepsTheBotsRoutesAndAFreshServerLoadsThem)
{
    const fs::path maps = realtools::LayOutGame(*m_tools, Game(), {"rooms.map"});
    const RunOutput first = Build({(maps / "rooms.map").string()});
    ASSERT_TRUE(first.finished) << first.output;
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string areas = ReadFile(maps / "rooms.aas");
    ASSERT_GT(areas.size(), 12u) << first.output;

    std::string map = ReadFile(maps / "rooms.map");
    const std::string from = "\"origin\" \"-352 0 16\"";
    ASSERT_NE(map.find(from), std::string::npos);
    map.replace(map.find(from), from.size(), "\"origin\" \"-352 32 16\"");
    WriteFile(maps / "rooms.map", map);
    const RunOutput moved = Build({(maps / "rooms.map").string()});
    ASSERT_TRUE(moved.finished) << moved.output;
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    EXPECT_NE(moved.output.find("rooms: entities only: 1 item moved; bots' routes kept"), std::string::npos)
        << moved.output;
    const std::string log = ReadFile(User() / "rooms.log");
    EXPECT_NE(log.find("--- FixAAS ---"), std::string::npos) << log;
    EXPECT_EQ(log.find("BSPC version"), std::string::npos) << log;
    // Only the checksum, the third 4 bytes of the header, changed.
    const std::string fixed = ReadFile(maps / "rooms.aas");
    ASSERT_EQ(fixed.size(), areas.size());
    EXPECT_NE(fixed.substr(8, 4), areas.substr(8, 4));
    EXPECT_EQ(fixed.substr(0, 8) + fixed.substr(12), areas.substr(0, 8) + areas.substr(12));

    // A fresh server on the map: its console goes to server.log.
    const fs::path console = m_root / "server.log";
    const platform::ChildStart server = platform::StartChildInOwnGroup(
        {(Game() / "oa_ded").string(), "+set", "fs_basepath", Game().string(), "+set", "fs_homepath",
         (m_root / "home").string(), "+set", "dedicated", "1", "+set", "fs_game", realtools::kMod, "+set", "net_port",
         std::to_string(30000 + ::getpid() % 20000), "+devmap", "rooms"},
        {}, (m_root / "server.out").string());
    ASSERT_TRUE(server.status.ok) << server.status.errorText;
    auto said = [&console](const char* text) {
        return fs::exists(console) && ReadFile(console).find(text) != std::string::npos;
    };
    const bool loaded =
        testsupport::WaitUntil([&] { return said("AAS initialized.") || said("out of date"); }, std::chrono::seconds(60));
    platform::StopProcessGroup(server.pid);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return platform::ChildEnded(server.pid).has_value(); }));
    const std::string text = fs::exists(console) ? ReadFile(console) : std::string();
    EXPECT_TRUE(loaded) << text;
    EXPECT_NE(text.find("loaded maps/rooms.aas"), std::string::npos) << text;
    EXPECT_EQ(text.find("out of date"), std::string::npos) << text;
}
