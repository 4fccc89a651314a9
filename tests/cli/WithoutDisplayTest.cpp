// Every command-line form of both programs run as processes with no
// display at all (no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or Wayland
// session): the forms that show no window do their work, the ones that do
// say in one line that they need a display; none aborts.
#include "InstalledOrvane.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::RunOutput;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

constexpr const char* kOrvaneNeedsDisplay =
    "orvane: Orvane needs a display to show its window, and none is set (DISPLAY and WAYLAND_DISPLAY are empty): "
    "run it in a desktop session, or over ssh with X forwarding (ssh -X); orvane --help lists what runs without "
    "one.\n";
constexpr const char* kHarkpostNeedsDisplay =
    "harkpost: Harkpost needs a display to show its window, and none is set (DISPLAY and WAYLAND_DISPLAY are "
    "empty): run it in a desktop session, or over ssh with X forwarding (ssh -X).\n";

class WithoutDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        m_orvane = testsupport::InstallOrvane(m_root / "prefix");
        fs::create_directories(m_root / "game/baseq3/maps");
        fs::copy_file(fs::path(ORVANE_TEST_DATA) / "box.map", Map());
        const std::string bin = platform::ExecutableFolder();
        WriteFile(m_root / "config/Kestrova/Orvane.conf",
                  "GameDir=" + (m_root / "game").string() + "\nQ3Map2=" + bin + "q3map2-standin\nPort=" +
                      std::to_string(20000 + ::getpid() % 20000) + "\n");
        fs::create_directories(m_root / "runtime");
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
    }

    std::string Map() const { return (m_root / "game/baseq3/maps/box.map").string(); }
    fs::path User() const { return m_root / "data/Kestrova/Orvane"; }
    std::string Harkpost() const { return platform::ExecutableFolder() + "harkpost"; }

    RunOutput Run(const std::string& program, std::vector<std::string> args)
    {
        args.insert(args.begin(), program);
        return testsupport::RunProgram(args, {}, std::chrono::seconds(60));
    }

    TempFolder m_folder;
    fs::path m_root = m_folder.Path();
    std::string m_orvane;
    ScopedEnv m_display{"DISPLAY", std::nullopt};
    ScopedEnv m_wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv m_platform{"QT_QPA_PLATFORM", std::nullopt};
    ScopedEnv m_session{"XDG_SESSION_TYPE", std::nullopt};
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
    ScopedEnv m_data{"XDG_DATA_HOME", (m_folder.Path() / "data").string()};
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", (m_folder.Path() / "runtime").string()};
};

} // namespace

TEST_F(WithoutDisplay, EachFormWorksOrSaysItNeedsOne)
{
    const std::string picture = (m_root / "box.png").string();
    struct Case {
        const char* name;
        bool harkpost;
        std::vector<std::string> args;
        int status;
        std::string output;  // part of what it prints; whole when `exact`
        bool exact;
        fs::path written;    // a file it makes; empty for none
    };
    const Case cases[] = {
        {"orvane --help", false, {"--help"}, 0, "Usage: orvane [MAP]", false, {}},
        {"orvane --version", false, {"--version"}, 0, "Orvane 1.0 build 25\n", true, {}},
        // The test's base game holds no .pk3 files, so no asset can be told
        // missing: one warning says so, and the status stays 0.
        {"orvane --check", false, {"--check", Map()}, 0,
         "holds no .pk3 files: the files the map uses were not looked for", false, {}},
        {"orvane --draw", false, {"--draw", Map(), "-o", picture}, 0, "", false, picture},
        // These two start the toolkit, which may have warnings of its own
        // (fonts missing, say).
        {"orvane --write-batch", false, {"--write-batch", Map()}, 0, (User() / "box.bat").string() + "\n", false,
         User() / "box.bat"},
        {"orvane --write-batch without a map", false, {"--write-batch"}, 2,
         "orvane: --write-batch needs a map file\nTry 'orvane --help'.\n", false, {}},
        {"orvane --build", false, {"--build", Map()}, 0, "box: Build succeeded", false, m_root / "game/baseq3/maps/box.bsp"},
        {"orvane --build --help", false, {"--build", "--help"}, 0, "Usage: orvane [MAP]", false, {}},
        {"orvane, the window", false, {}, 1, kOrvaneNeedsDisplay, true, {}},
        {"orvane MAP, the window", false, {Map()}, 1, kOrvaneNeedsDisplay, true, {}},
        {"orvane with a mistake", false, {"--bogus"}, 2, "orvane: unknown option --bogus\nTry 'orvane --help'.\n", true,
         {}},
        {"harkpost, the window", true, {}, 1, kHarkpostNeedsDisplay, true, {}},
        {"harkpost --port, the window", true, {"--port", "14700"}, 1, kHarkpostNeedsDisplay, true, {}},
        {"harkpost --help", true, {"--help"}, 0, "Usage: harkpost [--port N]", false, {}},
        {"harkpost --version", true, {"--version"}, 0, "Harkpost 1.0 build 25\n", true, {}},
        {"harkpost with a mistake", true, {"--port", "x"}, 2, "Try 'harkpost --help'.\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutput run = Run(c.harkpost ? Harkpost() : m_orvane, c.args);
        if (!run.finished) {
            ADD_FAILURE() << "ended by signal " << run.signal << ":\n" << run.output;
            continue;
        }
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        if (c.exact) {
            EXPECT_EQ(run.output, c.output);
        } else {
            EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        }
        if (!c.written.empty()) {
            EXPECT_TRUE(fs::is_regular_file(c.written)) << c.written;
        }
    }
}

// A display that is named but can't be opened (a DISPLAY left from another
// session): the toolkit says what it tried, then the program's own line
// ends the run with 1, not an abort.
TEST_F(WithoutDisplay, ADisplayThatCantBeOpenedIsSaidSoToo)
{
    const ScopedEnv gone("DISPLAY", ":31999");
    const std::string why = " needs a display to show its window, and the display could not be opened "
                            "(DISPLAY=:31999): run it in a desktop session, or over ssh with X forwarding (ssh -X)";
    for (const auto& [program, line] :
         {std::pair{m_orvane, "orvane: Orvane" + why + "; orvane --help lists what runs without one.\n"},
          std::pair{Harkpost(), "harkpost: Harkpost" + why + ".\n"}}) {
        SCOPED_TRACE(program);
        const RunOutput run = Run(program, {});
        ASSERT_TRUE(run.finished) << "ended by signal " << run.signal << ":\n" << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        ASSERT_GE(run.output.size(), line.size());
        EXPECT_EQ(run.output.substr(run.output.size() - line.size()), line) << run.output;
    }
    // --write-batch shows no window, so the display doesn't matter.
    const RunOutput batch = Run(m_orvane, {"--write-batch", Map()});
    EXPECT_EQ(batch.exitCode, 0) << batch.output;
    EXPECT_NE(batch.output.find((User() / "box.bat").string() + "\n"), std::string::npos) << batch.output;
}
