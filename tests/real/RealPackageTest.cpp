// `orvane --package` with the real tools: the test mod (TestMod.h) built by
// the real Q3Map2 and BSPC over OpenArena's data, packaged by an installed
// Orvane, then a clean game folder holding only OpenArena's data and the
// package: the real server loads the map with its bots' areas, and the real
// compiler finds there every image it found in the development folder.
// The compiler's own `-pk3` packs nothing of the mod's that ours leaves out.
#include "InstalledOrvane.h"
#include "RealTools.h"
#include "TestMod.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::RunOutput;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

constexpr const char* kMod = "tmod";

class RealPackage : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_tools = realtools::Find(why);
        if (!m_tools)
            GTEST_SKIP() << why;
        m_orvane = testsupport::InstallOrvane(m_root / "prefix");
        testsupport::WriteFile(m_root / "config/Kestrova/Orvane.conf", "BaseGame=baseoa\n");
        for (const fs::path& game : {Dev(), Clean()}) {
            fs::create_directories(game);
            fs::create_directory_symlink(fs::canonical(m_tools->game / "baseoa"), game / "baseoa");
        }
        m_map = testmod::MakeMod(Dev() / kMod, testmod::Options{false});
        // Images the compiler decodes: a JPEG of the game's own for the
        // mod's .jpg files.
        const std::string jpeg =
            testmod::Pk3Entry(m_tools->game / "baseoa/pak4-textures.pk3", "textures/base_floor/clanggrate.jpg");
        ASSERT_EQ(jpeg.substr(0, 2), "\xff\xd8");
        for (const char* image : {"textures/tm/plain.jpg", "textures/base_floor/clangdark.jpg"})
            testmod::Write(Dev() / kMod / image, jpeg);
    }

    fs::path Dev() const { return m_root / "dev"; }
    fs::path Clean() const { return m_root / "clean"; }

    RunOutput Q3Map2(const fs::path& game, const std::vector<std::string>& stage, const fs::path& file) const
    {
        std::vector<std::string> command{m_tools->q3map2.string()};
        command.insert(command.end(), stage.begin(), stage.end());
        for (const std::string& option :
             std::vector<std::string>{"-fs_basepath", game.string(), "-fs_homepath", (m_root / "home").string(),
                                      "-fs_basegame", "baseoa", "-fs_game", kMod})
            command.push_back(option);
        command.push_back(file.string());
        return testsupport::RunProgram(command, {}, std::chrono::seconds(120));
    }

    // BSP and LIGHT, then the bots' areas; the stages' output.
    std::string Build(const fs::path& game, const fs::path& map) const
    {
        std::string output;
        for (const std::vector<std::string>& stage : {std::vector<std::string>{"-meta"}, {"-light", "-fast"}}) {
            const RunOutput run = Q3Map2(game, stage, map);
            EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output;
            output += run.output;
        }
        return output;
    }

    // The images the compiler could not find, from its warnings.
    static std::set<std::string> UnfoundImages(const std::string& output)
    {
        std::set<std::string> names;
        const std::regex unfound("Couldn't find image for shader ([^\\s]+)");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), unfound); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1]);
        return names;
    }

    std::optional<realtools::Tools> m_tools;
    TempFolder m_folder;
    fs::path m_root = m_folder.Path();
    std::string m_orvane;
    fs::path m_map;
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
    ScopedEnv m_data{"XDG_DATA_HOME", (m_folder.Path() / "data").string()};
};

} // namespace

TEST_F(RealPackage, CleanGameLoadsThePackagedMapAndTheCompilerFindsEveryImage)
{
    const std::string devBuild = Build(Dev(), m_map);
    {
        const fs::path maps = m_map.parent_path();
        const RunOutput bspc = testsupport::RunProgram(
            {"/bin/sh", "-c", "cd '" + maps.string() + "' && exec '" + m_tools->bspc.string() +
                                  "' -forcesidesvisible -bsp2aas tmbox.bsp"},
            {}, std::chrono::seconds(120));
        ASSERT_TRUE(bspc.finished && bspc.exitCode == 0) << bspc.output;
    }

    const fs::path package = Clean() / kMod / "tmbox.pk3";
    fs::create_directories(package.parent_path());
    const RunOutput packed =
        testsupport::RunProgram({m_orvane, "--package", m_map.string(), "-o", package.string()}, {},
                                std::chrono::seconds(60));
    ASSERT_TRUE(packed.finished) << packed.output;
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    EXPECT_EQ(testmod::Pk3Names(package), testmod::ExpectedPackage(true)) << packed.output;

    // The real server, in the clean folder: the map and its bots' areas load.
    {
        const fs::path home = m_root / "home";
        fs::create_directories(home);
        testsupport::RunningProgram server(
            {"/usr/bin/timeout", "-s", "KILL", "120", (m_tools->game / "oa_ded").string(), "+set", "fs_basepath",
             Clean().string(), "+set", "fs_homepath", home.string(), "+set", "dedicated", "1", "+set", "fs_game",
             kMod, "+set", "net_port", std::to_string(30000 + ::getpid() % 20000), "+devmap", "tmbox"});
        const bool loaded = server.ReadUntil("AAS initialized", std::chrono::seconds(90));
        server.Signal(SIGTERM);
        const RunOutput ended = server.Finish(std::chrono::seconds(20));
        EXPECT_TRUE(loaded) << ended.output;
        EXPECT_EQ(ended.output.find("out of date"), std::string::npos) << ended.output;
        EXPECT_EQ(ended.output.find("Couldn't"), std::string::npos) << ended.output;
    }

    // The real compiler, in the clean folder, on a copy of the map: it
    // finds every image it found in the development folder.
    const fs::path copy = Clean() / kMod / "maps/tmbox.map";
    fs::create_directories(copy.parent_path());
    fs::copy_file(m_map, copy);
    const std::string cleanBuild = Build(Clean(), copy);
    const std::set<std::string> unfoundInDev = UnfoundImages(devBuild);
    for (const std::string& shader : UnfoundImages(cleanBuild))
        EXPECT_TRUE(unfoundInDev.count(shader)) << shader << " had an image in the development folder\n" << cleanBuild;
    EXPECT_EQ(cleanBuild.find("Couldn't load"), std::string::npos) << cleanBuild;
}

TEST_F(RealPackage, EveryModFileTheCompilersPk3PacksIsInOurs)
{
    Build(Dev(), m_map);
    const fs::path bsp = m_map.parent_path() / "tmbox.bsp";
    const RunOutput theirs = Q3Map2(Dev(), {"-pk3"}, bsp);
    ASSERT_TRUE(theirs.finished) << theirs.output;
    // The compiler writes its package into the game folder.
    std::optional<fs::path> theirPackage;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dev()))
        if (entry.path().extension() == ".pk3")
            theirPackage = entry.path();
    ASSERT_TRUE(theirPackage) << theirs.output;
    const std::set<std::string> theirNames = testmod::Pk3Names(*theirPackage);
    const fs::path theirCopy = m_root / "theirs.pk3";
    fs::rename(*theirPackage, theirCopy);

    const fs::path ours = m_root / "ours.pk3";
    const RunOutput packed = testsupport::RunProgram({m_orvane, "--package", m_map.string(), "-o", ours.string()}, {},
                                                     std::chrono::seconds(60));
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    const std::set<std::string> ourNames = testmod::Pk3Names(ours);
    // What the base game ships is left out of ours; everything else the
    // compiler packed is in it.
    std::set<std::string> baseShips;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dev() / "baseoa"))
        if (entry.path().extension() == ".pk3")
            for (const std::string& name : testmod::Pk3Names(entry.path()))
                baseShips.insert(name);
    for (const std::string& name : theirNames) {
        if (name.back() == '/' || baseShips.count(name))
            continue;
        EXPECT_TRUE(ourNames.count(name)) << name << " is in the compiler's package, not in ours\n" << theirs.output;
    }
    for (const std::string& name : ourNames)
        EXPECT_FALSE(baseShips.count(name)) << name << " is shipped by the base game";
}
