// `orvane --build` on Windows as a user runs it at a command prompt: the
// console twin Orvane.com copied into a folder of its own with its batch
// runner and shipped files (a writable program folder keeps the batch files
// and logs beside the program), the stand-in compiler and BSPC as Windows
// programs, each batch line through cmd.exe. The settings are Orvane's own
// key, which the suite makes and deletes; it runs only where the prefix holds
// none.
#include "Registry.h"
#include "ScratchFolder.h"
#include "TestSupportWindows.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kOrvaneKey[] = L"Software\\Kestrova\\Orvane";

bool OrvaneKeyExists()
{
    HKEY key = nullptr;
    const bool found = ::RegOpenKeyExW(HKEY_CURRENT_USER, kOrvaneKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key)
        ::RegCloseKey(key);
    return found;
}

class CommandLineBuildWindows : public testing::Test {
protected:
    void SetUp() override
    {
        if (OrvaneKeyExists())
            GTEST_SKIP() << "this Wine prefix holds Orvane's own settings, which the suite would replace";
        m_madeKey = true;
        const fs::path bin = platform::ExecutableFolder();
        fs::create_directories(Installed());
        for (const char* file : {"Orvane.com", "orvane-batrun.exe", "orvane.bdf", "custombat.bdf", "suparsecrat.bdf",
                                 "profiles.bdf"})
            fs::copy_file(bin / file, Installed() / file);
        // A game folder with a space, as Windows installs games.
        fs::create_directories(Game() / "baseq3" / "maps");
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", Compiled(".map"));
        m_product = registry::SettingsProduct();
        registry::SetSettingsProduct("Orvane");
        registry::SaveSettingValue("GameExe", (Game() / "quake3.exe").string());
        registry::SaveSettingValue("GameDir", Game().string());
        registry::SaveSettingValue("Q3Map2", (bin / "q3map2-standin.exe").string());
        registry::SaveSettingValue("BSPCExe", (bin / "bspc-standin.exe").string());
        registry::SaveSettingValue("BSPC", "1");
        registry::SaveSettingValue("Port", std::to_string(20000 + ::GetCurrentProcessId() % 20000));
    }

    void TearDown() override
    {
        if (!m_madeKey)
            return;
        registry::SetSettingsProduct(m_product);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kOrvaneKey);
    }

    fs::path Installed() const { return m_root.Path() / "Orvane"; }
    fs::path Game() const { return m_root.Path() / "Quake III"; }
    fs::path Compiled(const char* ending) const { return Game() / "baseq3" / "maps" / (std::string("box") + ending); }

    // The run's output with the console's line ends made plain.
    testsupport::RunOutput Build(const std::optional<std::string>& mode)
    {
        testsupport::ScopedEnv standin("Q3MAP2_STANDIN_MODE", mode);
        testsupport::RunOutput run = testsupport::RunProgram(
            {(Installed() / "Orvane.com").string(), "--build", Compiled(".map").string()}, {}, std::chrono::seconds(60));
        std::string plain;
        for (const char c : run.output)
            if (c != '\r')
                plain += c;
        run.output = plain;
        return run;
    }

    testsupport::ScratchFolder m_root;
    // The data folder (stage timings) is the test's own too.
    testsupport::ScopedEnv m_appData{"APPDATA", (m_root.Path() / "AppData").string()};
    testsupport::ScopedEnv m_step{"Q3MAP2_STANDIN_STEP_MS", std::nullopt};
    std::string m_product;
    bool m_madeKey = false;
};

TEST_F(CommandLineBuildWindows, ExitStatusAndOutcomeOfEachWayABuildEnds)
{
    struct Case {
        const char* name;
        std::optional<std::string> mode;
        int status;
        std::string outcome;
        bool built; // the bot areas are there
        bool bsp;
    };
    const Case cases[] = {
        {"built, warnings included", std::nullopt, 0, "Build succeeded with 2 warnings", true, true},
        {"failed: the stages after it never start", "bsp:broken", 1, "Failed at BSP: Line 12 is incomplete", false,
         false},
        // An access violation is the runner's signal 11, as on Linux.
        {"crashed", "bsp:crash", 1, "Failed at BSP: Q3Map2 crashed (signal 11)", false, false},
        {"leaked: with Stop at a leak the later stages never start", "bsp:leak", 2, "Map leaked", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* ending : {".bsp", ".aas", ".lin", ".prt"})
            fs::remove(Compiled(ending));
        const testsupport::RunOutput run = Build(c.mode);
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        for (const std::string stage : {"BSP", "VIS", "LIGHT", "BSPC"}) {
            const bool told = run.output.find("box: " + stage + "\n") != std::string::npos;
            EXPECT_EQ(told, c.built || stage == "BSP") << stage << " in\n" << run.output;
        }
        const fs::path log = Installed() / "box.log";
        EXPECT_NE(run.output.find("box: " + c.outcome + " (log " + log.string()), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_regular_file(log));
        EXPECT_EQ(fs::exists(Compiled(".aas")), c.built);
        EXPECT_EQ(fs::exists(Compiled(".bsp")), c.bsp);
        // Each line of the batch file names the game folder in quotes, ends
        // in CR LF, and runs through cmd.exe.
        const std::string batch = testsupport::ReadFile(Installed() / "box.bat");
        EXPECT_NE(batch.find("-fs_basepath \"" + Game().string() + "\""), std::string::npos) << batch;
        EXPECT_NE(batch.find(" \"" + Compiled(".map").string() + "\"\r\n"), std::string::npos) << batch;
    }
    EXPECT_FALSE(fs::exists(Game() / "game-standin.txt")) << "no game without --play";
}

} // namespace
