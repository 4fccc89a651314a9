// `orvane --build` over a folder with the real Q3Map2 and BSPC, as a build
// server runs it: an installed copy, no display, the settings a user
// stored. Maps in each form the editors write (classic brushes, brush
// primitives, CR LF line ends), a leak and a map the compiler refuses.
#include "InstalledOrvane.h"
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

// A leak and a map cut in the middle of a plane in one folder: the leak
// stops its build ("Map leaked"); the refused map fails at BSP with the
// compiler's own words, and nothing after BSP runs on it.
TEST_F(RealCommandLine, ALeakAndARefusedMapAreToldApart)
{
    const fs::path maps = realtools::LayOutGame(*m_tools, Game(), {"leaky.map", "cut.map"});
    const RunOutput run = Build({Game().string(), "--junit", (m_root / "report.xml").string()});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("leaky: Map leaked"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(maps / "leaky.lin"));
    EXPECT_FALSE(fs::exists(maps / "leaky.aas"));

    EXPECT_NE(run.output.find("cut: Failed at BSP"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(maps / "cut.bsp"));
    EXPECT_EQ(run.output.find("cut: VIS"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cut: LIGHT"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cut: BSPC"), std::string::npos) << run.output;
    // The outcome says why, in the compiler's words, and so does the report.
    EXPECT_NE(run.output.find("Line 12 is incomplete"), std::string::npos) << run.output;
    EXPECT_NE(ReadFile(m_root / "report.xml").find("Line 12 is incomplete"), std::string::npos)
        << ReadFile(m_root / "report.xml");
}
