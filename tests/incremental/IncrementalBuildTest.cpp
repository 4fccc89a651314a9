// One map's build through the record, as the window and `orvane --build`
// run it: a first build makes the record, each row then edits the map or
// its outputs and expects the path, the reason and the batch file the short
// plan writes; then what a failed build, "Build fully" and a .bsp entry do.

#include "IncrementalBuild.h"

#include "BuildCommands.h"
#include "MapText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace incremental;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

std::string Brush(double x)
{
    return maptext::BoxBrush({x, 0, 0}, {x + 64, 64, 64}, "base_wall/concrete");
}

// A map shaped as an editor writes it, with an item, a light and a brush.
std::string BoxMap(const std::string& itemOrigin = "64 0 16", const std::string& lightOrigin = "0 0 128",
                   double brushAt = 0, const std::string& itemClass = "item_health")
{
    return "// entity 0\n{\n\"classname\" \"worldspawn\"\n\"message\" \"Box\"\n" + Brush(brushAt) + Brush(128) +
           "}\n// entity 1\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"32 32 24\"\n}\n"
           "// entity 2\n{\n\"classname\" \"" + itemClass + "\"\n\"origin\" \"" + itemOrigin + "\"\n}\n"
           "// entity 3\n{\n\"classname\" \"light\"\n\"origin\" \"" + lightOrigin + "\"\n\"light\" \"300\"\n}\n";
}

class Incremental : public ::testing::Test {
public:
    void SetUp() override
    {
        std::filesystem::create_directories(m_game.Path() / "baseq3" / "maps");
        WriteFile(MapFile(), BoxMap());
        m_context.appFolder = m_app.Slashed();
        m_context.separator = '/';
        m_context.window.entry = "baseq3/maps/box.map";
        m_context.window.modes = {build::StageMode::Custom, build::StageMode::Custom, build::StageMode::Custom,
                                  build::StageMode::Custom};
        m_context.window.bspcAvailable = true;
        m_context.settings.q3map2 = "/tools/q3map2";
        m_context.settings.gameDir = m_game.Path().string();
        m_context.settings.bspcExe = "/tools/bspc";
        m_context.settings.commandTexts = {" -meta", " -fast", " -fast -filter", " -forcesidesvisible"};
    }

    std::filesystem::path MapFile() const { return m_game.Path() / "baseq3" / "maps" / "box.map"; }
    std::filesystem::path Output(const char* ending) const
    {
        return m_game.Path() / "baseq3" / "maps" / (std::string("box") + ending);
    }
    build::ChoiceRecord Choices() const { return build::ChoiceRecord{m_context, {}}; }

    // A build as the window runs it: decided, its plan's batch text made;
    // the compiler's outputs written when it runs a BSP stage, and ended.
    struct Built {
        BuildChoice choice;
        std::string batch;
        std::string fullBatch;
    };
    Built Build(IncrementalMode mode = IncrementalMode::OnlyWhatChanged, bool succeeds = true)
    {
        const build::ChoiceRecord choices = Choices();
        IncrementalBuild build(choices, mode, m_records.Path());
        if (build.NeedsDecision())
            build.Decide();
        else
            build.ReadContentAside();
        const build::Result<build::BuildPlan> full = build::MakeBuildPlan(choices, 0);
        EXPECT_TRUE(full);
        Built built{build.Choice(), build::BatchTextOfPlan(build.Apply(*full)), build::BatchTextOfPlan(*full)};
        if (built.batch.find(m_context.settings.q3map2 + "\"") != std::string::npos) {
            WriteFile(Output(".bsp"), "IBSP" + built.batch);
            if (built.batch.find(" -bsp2aas ") != std::string::npos || built.batch.find(" -reach ") != std::string::npos ||
                built.batch.find(" -fixaas ") != std::string::npos)
                WriteFile(Output(".aas"), "EAAS" + built.batch);
        }
        EXPECT_EQ(build.Ended(succeeds), "");
        return built;
    }

    TempFolder m_app;
    TempFolder m_game;
    TempFolder m_records;
    build::CommandContext m_context;
};

const std::string kQ3 = "\"/tools/q3map2\" -fs_basepath \"";

TEST_F(Incremental, EachEditTakesItsPathAndTheBatchFileOfItsPlan)
{
    struct Case {
        const char* name;
        std::function<void(Incremental&)> edit;
        BuildPath path;
        std::string reason;         // the start of the reason
        std::vector<std::string> in;  // texts the batch file holds
        std::vector<std::string> out; // and those it doesn't
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](Incremental&) {}, BuildPath::UpToDate, "up to date", {}, {"q3map2", "bspc"}},
        {"one item moved", [](Incremental& t) { WriteFile(t.MapFile(), BoxMap("96 0 16")); },
         BuildPath::EntitiesOnly, "entities only: 1 item moved",
         {" -meta -onlyents \"", "\"/tools/bspc\" -reach \""}, {" -vis ", " -light ", "-bsp2aas"}},
        {"an item moved, the .aas gone",
         [](Incremental& t) {
             WriteFile(t.MapFile(), BoxMap("96 0 16"));
             std::filesystem::remove(t.Output(".aas"));
         },
         BuildPath::EntitiesOnly, "entities only", {" -onlyents ", "\"/tools/bspc\" -bsp2aas \""},
         {" -vis ", " -light ", " -reach "}},
        {"a light moved", [](Incremental& t) { WriteFile(t.MapFile(), BoxMap("64 0 16", "0 0 160")); },
         BuildPath::EntitiesAndLight, "entities and light: 1 light moved",
         {" -meta -onlyents \"", " -light -fast -filter \"", " -reach "}, {" -vis "}},
        {"a brush changed", [](Incremental& t) { WriteFile(t.MapFile(), BoxMap("64 0 16", "0 0 128", 8)); },
         BuildPath::Full, "full", {" -meta \"", " -vis -fast \"", " -light ", " -bsp2aas "}, {"-onlyents", "-reach"}},
        {"an unknown class changed",
         [](Incremental& t) { WriteFile(t.MapFile(), BoxMap("64 0 16", "0 0 128", 0, "xyz_thing")); },
         BuildPath::Full, "full", {" -vis "}, {"-onlyents"}},
        {"the .bsp deleted, nothing else", [](Incremental& t) { std::filesystem::remove(t.Output(".bsp")); },
         BuildPath::Full, "full", {" -vis ", " -bsp2aas "}, {"-onlyents"}},
        {"a stage's switches changed",
         [](Incremental& t) { t.m_context.settings.commandTexts[1] = " -saveprt"; }, BuildPath::Full, "full",
         {" -vis -saveprt "}, {"-onlyents"}},
        // -onlyents never finds a leak: the full build does.
        {"an item moved below the world", [](Incremental& t) { WriteFile(t.MapFile(), BoxMap("64 0 -3000")); },
         BuildPath::Full, "full: item_health moved outside the world",
         {" -meta \"", " -vis -fast \"", " -light ", " -bsp2aas "}, {"-onlyents", "-reach"}},
        // BSPC off: the compiled map is as it was, and nothing runs for it.
        {"BSPC turned off", [](Incremental& t) { t.m_context.window.modes[3] = build::StageMode::None; },
         BuildPath::UpToDate, "up to date", {}, {"q3map2", "bspc"}},
        {"BSPC turned off, an item moved",
         [](Incremental& t) {
             t.m_context.window.modes[3] = build::StageMode::None;
             WriteFile(t.MapFile(), BoxMap("96 0 16"));
         },
         BuildPath::EntitiesOnly, "entities only: 1 item moved", {" -meta -onlyents \""},
         {"bspc", " -vis ", " -light "}},
        // Back on after a build without it: the .aas left is of an older map.
        {"BSPC turned on again",
         [](Incremental& t) {
             t.m_context.window.modes[3] = build::StageMode::None;
             t.Build();
             t.m_context.window.modes[3] = build::StageMode::Custom;
         },
         BuildPath::EntitiesOnly, "entities only: the BSPC stage is on now",
         {" -meta -onlyents \"", "\"/tools/bspc\" -bsp2aas \""}, {" -reach ", " -vis ", " -light "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(IncrementalMode::Full); // the record of the map as SetUp wrote it
        const Built first = Build();
        EXPECT_EQ(first.choice.path, BuildPath::UpToDate) << first.choice.reason;
        c.edit(*this);
        const Built built = Build();
        EXPECT_EQ(built.choice.path, c.path) << built.choice.reason;
        EXPECT_EQ(built.choice.reason.rfind(c.reason, 0), 0u) << built.choice.reason;
        for (const std::string& text : c.in)
            EXPECT_NE(built.batch.find(text), std::string::npos) << text << " in\n" << built.batch;
        for (const std::string& text : c.out)
            EXPECT_EQ(built.batch.find(text), std::string::npos) << text << " in\n" << built.batch;
        if (c.path == BuildPath::Full) {
            EXPECT_EQ(built.batch, built.fullBatch);
        }
        // Recorded as it was built: the same map again is up to date.
        EXPECT_EQ(Build().choice.path, BuildPath::UpToDate);
        WriteFile(MapFile(), BoxMap());
        m_context.settings.commandTexts[1] = " -fast";
        m_context.window.modes[3] = build::StageMode::Custom;
    }
}

// A short build that fails leaves no record: the next build is full, and
// the one after that, having succeeded, is short again.
TEST_F(Incremental, AFailedBuildForgetsTheRecord)
{
    Build();
    WriteFile(MapFile(), BoxMap("96 0 16"));
    EXPECT_EQ(Build(IncrementalMode::OnlyWhatChanged, false).choice.path, BuildPath::EntitiesOnly);
    const Built next = Build();
    EXPECT_EQ(next.choice.path, BuildPath::Full);
    EXPECT_NE(next.choice.reason.find("full"), std::string::npos);
    EXPECT_EQ(Build().choice.path, BuildPath::UpToDate);
}

// A map saved while it is built may hold what the compiled map doesn't:
// that build keeps no record, so the next one is full, whether the map was
// compared with a record or only read to make one.
TEST_F(Incremental, AMapSavedDuringItsBuildIsNotRecorded)
{
    struct Case {
        const char* name;
        bool recordBefore;
    };
    for (const Case& c : {Case{"compared with a record", true}, Case{"read to make the first record", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_records.Path());
        std::filesystem::create_directories(m_records.Path());
        WriteFile(MapFile(), BoxMap());
        if (c.recordBefore) {
            Build();
            WriteFile(MapFile(), BoxMap("96 0 16"));
        }
        const build::ChoiceRecord choices = Choices();
        IncrementalBuild build(choices, IncrementalMode::OnlyWhatChanged, m_records.Path());
        EXPECT_EQ(build.NeedsDecision(), c.recordBefore);
        if (build.NeedsDecision())
            build.Decide();
        else
            build.ReadContentAside();
        // Saved again, one item moved on, while the compiler works.
        WriteFile(MapFile(), BoxMap("128 0 16"));
        EXPECT_EQ(build.Ended(true), "");
        const Built next = Build();
        EXPECT_EQ(next.choice.path, BuildPath::Full);
        EXPECT_EQ(next.choice.reason, "full: no record of an earlier build");
        EXPECT_EQ(Build().choice.path, BuildPath::UpToDate);
    }
}

// "Build fully" and `--full` ignore the record yet make it anew; the full
// batch file is the one made without any record.
TEST_F(Incremental, BuildFullyIgnoresTheRecordAndMakesItAnew)
{
    Build();
    WriteFile(MapFile(), BoxMap("96 0 16"));
    const Built fully = Build(IncrementalMode::Full);
    EXPECT_EQ(fully.choice.path, BuildPath::Full);
    EXPECT_EQ(fully.batch, fully.fullBatch);
    EXPECT_NE(fully.batch.find(" -vis -fast "), std::string::npos);
    EXPECT_EQ(Build().choice.path, BuildPath::UpToDate);
}

// A .bsp entry (BSPC alone) and a plan without BSP keep to the full build;
// the first keeps no record at all.
TEST_F(Incremental, BuildsThatCantBeShortStayFull)
{
    m_context.window.entry = "baseq3/maps/box.bsp";
    m_context.window.kind = build::BuildKind::BspcOnly;
    IncrementalBuild bspOnly(Choices(), IncrementalMode::OnlyWhatChanged, m_records.Path());
    EXPECT_FALSE(bspOnly.NeedsDecision());
    EXPECT_EQ(bspOnly.Ended(true), "");
    EXPECT_TRUE(std::filesystem::is_empty(m_records.Path()));

    m_context.window.entry = "baseq3/maps/box.map";
    m_context.window.kind = build::BuildKind::Full;
    m_context.window.modes[0] = build::StageMode::None;
    Build();
    WriteFile(MapFile(), BoxMap("96 0 16"));
    EXPECT_EQ(Build().choice.path, BuildPath::Full);
}

// With the routes holding, a compiler whose -help lists -fixaas writes the
// new checksum into the .aas in BSPC's place; one whose help doesn't list
// it, or that can't be run, leaves BSPC's -reach. The help is read once for
// each program as it lies on the disk, and only for a build that could use it.
// (A base game that can't stand in quotes stops the build before this.)
TEST_F(Incremental, TheCompilersHelpDecidesBetweenFixAasAndReach)
{
    const std::filesystem::path runs = m_app.Path() / "help-runs.txt";
    const std::filesystem::path compiler = m_app.Path() / "q3map2";
    auto writeCompiler = [&](bool listsFixAas, const char* spare) {
        WriteFile(compiler, std::string("#!/bin/sh\n# ") + spare + "\necho \"$@\" >> '" + runs.string() +
                                "'\necho 'Usage: q3map2 [stage] [common options...]'\n"
                                "echo '  -fixaasx                  not it'\n"
                                "echo '  -info                     Get info about BSP file'\n" +
                                (listsFixAas ? "echo '  -fixaas                   Fixing AAS checksum'\n" : ""));
        std::filesystem::permissions(compiler, std::filesystem::perms::owner_all);
    };
    auto helpRuns = [&] {
        return std::filesystem::exists(runs) ? testsupport::ReadFile(runs) : std::string();
    };
    const std::string bsp = "\"" + Output(".bsp").string() + "\"";
    writeCompiler(true, "");
    m_context.settings.q3map2 = compiler.string();
    m_context.settings.baseGame = "baseoa";
    const std::string q3 = "\"" + compiler.string() + "\" -fs_basepath \"" + m_game.Path().string() +
                           "\" -fs_game \"baseq3\"";

    struct Case {
        const char* name;
        std::function<void()> before; // what changes besides the item moved
        std::string reason;
        std::string bspcLine; // the line in BSPC's place
        std::string helpRuns; // what -help runs the compiler saw, all in all
        std::string map = BoxMap("96 0 16");
    };
    const std::string reach = "\"/tools/bspc\" -reach " + bsp + " -forcesidesvisible";
    const std::vector<Case> cases = {
        {"the compiler lists -fixaas", [] {}, "entities only: 1 item moved; bots' routes kept",
         q3 + " -fs_basegame \"baseoa\" -fixaas " + bsp, "-help\n"},
        {"again: its help is not read again", [] {}, "entities only: 1 item moved; bots' routes kept",
         q3 + " -fs_basegame \"baseoa\" -fixaas " + bsp, "-help\n"},
        {"the base game Quake III's: not named", [&] { m_context.settings.baseGame = "baseq3"; },
         "entities only: 1 item moved; bots' routes kept", q3 + " -fixaas " + bsp, "-help\n"},
        {"a rocket launcher in the item's place: BSPC works the routes out", [] {},
         "entities only: 1 item removed, 1 item added", reach, "-help\n",
         BoxMap("96 0 16", "0 0 128", 0, "weapon_rocketlauncher")},
        {"a compiler put in its place that has no -fixaas", [&] { writeCompiler(false, "an older one"); },
         "entities only: 1 item moved", reach, "-help\n-help\n"},
        {"a compiler that isn't there",
         [&] {
             m_context.settings.baseGame = "baseq3";
             m_context.settings.q3map2 = (m_app.Path() / "missing").string();
         },
         "entities only: 1 item moved", reach, "-help\n-help\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        Build(IncrementalMode::Full);
        EXPECT_EQ(Build().choice.path, BuildPath::UpToDate);
        WriteFile(MapFile(), c.map);
        const Built built = Build();
        EXPECT_EQ(built.choice.reason, c.reason);
        EXPECT_NE(built.batch.find(c.bspcLine + "\r\n"), std::string::npos) << c.bspcLine << " in\n" << built.batch;
        EXPECT_EQ(built.batch.find(c.bspcLine == reach ? " -fixaas " : "/tools/bspc"), std::string::npos)
            << built.batch;
        EXPECT_EQ(helpRuns(), c.helpRuns);
        WriteFile(MapFile(), BoxMap());
    }
}

// The base game the compiler is told (BaseGame other than baseq3), else
// that of its -game; a set-up without BaseGame reads as before.
TEST(IncrementalAssets, TheModAndTheBaseGameTheCompilerReads)
{
    using Folders = std::vector<std::filesystem::path>;
    const struct {
        const char* mod;
        const char* baseGame;
        const char* compGame;
        Folders expected;
    } cases[] = {
        {"mymod", "baseq3", "", {"/g/mymod", "/g/baseq3"}},
        {"baseq3", "baseq3", "", {"/g/baseq3"}},
        {"mymod", "baseq3", "ET", {"/g/mymod", "/g/etmain"}},
        {"mymod", "", "", {"/g/mymod", "/g/baseq3"}},
        {"mymod", "baseoa", "", {"/g/mymod", "/g/baseoa"}},
        {"mymod", "baseoa", "quake3", {"/g/mymod", "/g/baseoa"}},
        {"baseoa", "baseoa", "", {"/g/baseoa"}},
        {"mymod", "etmain", "et", {"/g/mymod", "/g/etmain"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssetFolders("/g", c.mod, c.baseGame, c.compGame), c.expected)
            << c.mod << " " << c.baseGame << " " << c.compGame;
}

} // namespace
