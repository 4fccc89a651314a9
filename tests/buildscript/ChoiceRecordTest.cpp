#include "ChoiceRecord.h"

#include "BuildPlan.h"
#include "ScratchFolder.h"
#include "UnreadableFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace build;
using namespace testsupport;
using TempFolder = testsupport::ScratchFolder;

namespace {

// An app folder with the three files a build reads (a Custom LIGHT stage
// whose text was never stored takes its switches from the definitions and
// the saved states), a game folder, and a recorder in place of starting.
class Record : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFiles("-meta", "echo Building %n", "LIGHT:-bounce %t,1\r\nLIGHT:txt-bounce %t,4\r\n");
        m_context.appFolder = m_app.Slashed();
        m_context.separator = '/';
        m_context.window.entry = "baseq3/maps/box.map";
        m_context.window.modes = {StageMode::Normal, StageMode::None, StageMode::Custom, StageMode::Normal};
        m_context.window.bspcAvailable = true;
        m_context.settings.q3map2 = "/tools/q3map2";
        m_context.settings.gameDir = m_game.Path().string();
        m_context.settings.bspcExe = "/tools/bspc";
        m_context.settings.logDir = m_app.Slashed();
        m_context.settings.logFilename = "%f";
    }

    // The stage command file with that BSP normal command, the custom
    // batch file with that line before BSP, and the saved option states.
    // Whatever stood there before (a file, a link) goes first.
    void WriteFiles(const std::string& bspNormal, const std::string& preBsp, const std::string& saved)
    {
        m_unreadable.clear();
        for (const char* file : {"orvane.bdf", "custombat.bdf", "buildoptions.bdf"})
            std::filesystem::remove(m_app / file);
        WriteFile(m_app / "orvane.bdf", "BSP\r\n{\r\nNormalCmd(" + bspNormal +
                                            ")\r\n}\r\nLIGHT\r\n{\r\nChkButton(Fast,-fast,1)\r\n"
                                            "ChkBtnTxt(Bounce,-bounce %t,0,2)\r\n}\r\nBSPC\r\n{\r\n"
                                            "NormalCmd(-forcesidesvisible)\r\n}\r\nGAME\r\n{\r\n"
                                            "NormalCmd(+set sv_pure 0)\r\n}\r\n");
        WriteFile(m_app / "custombat.bdf", "PREBSP\r\n{\r\n" + preBsp + "\r\n}\r\n");
        WriteFile(m_app / "buildoptions.bdf", saved);
    }

    // The file of the app folder made one that is there but can't be opened
    // (until WriteFiles writes the files again).
    void MakeUnreadable(const char* file)
    {
        m_unreadable.push_back(std::make_unique<UnreadableFile>(m_app / file));
    }

    ProgramStarter Recorder()
    {
        return [this](const std::string& commandLine) {
            m_started.push_back(commandLine);
            platform::StartResult result;
            result.ok = true;
            return result;
        };
    }

    std::string Batch() const { return ReadFile(m_app / "box.bat"); }

    // The batch file as the record's choices make it.
    std::string Expected() const
    {
        const std::string left = "\"/tools/q3map2\" -fs_basepath \"" + m_game.Path().string() + "\" -fs_game \"baseq3\"";
        const std::string map = "\"" + m_game.Path().string() + "/baseq3/maps/box";
        return "echo Building box\r\n" + left + " -meta " + map + ".map\"\r\n" + left + " -light -fast -bounce 4 " +
               map + ".map\"\r\npushd \"" + m_game.Path().string() + "/baseq3/maps\"\r\n\"/tools/bspc\" -bsp2aas " + map +
               ".bsp\" -forcesidesvisible\r\npopd\r\n";
    }

    TempFolder m_app;
    TempFolder m_game;
    // Declared after the folders, so the holds end before they go.
    std::vector<std::unique_ptr<UnreadableFile>> m_unreadable;
    CommandContext m_context;
    MadeBatchList m_list;
    std::vector<std::string> m_started;
};

// Once read, the record is what the build is made of: files changed,
// removed or made unreadable after it change neither the nothing-to-build
// check nor the batch file, while a build read afresh follows the disk.
TEST_F(Record, TheBatchFollowsTheRecordNotTheDisk)
{
    const ChoiceRecord record = ReadChoiceRecord(m_context);
    ASSERT_TRUE(MakeBatchFile(record, 0, m_list));
    ASSERT_EQ(Batch(), Expected());

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"rewritten",
         [this] { WriteFiles("-meta -patchmeta", "echo Other %n", "LIGHT:-fast,0\r\nLIGHT:-bounce %t,0\r\n"); }},
        {"removed",
         [this] {
             for (const char* file : {"orvane.bdf", "custombat.bdf", "buildoptions.bdf"})
                 std::filesystem::remove(m_app / file);
         }},
        {"unreadable",
         [this] {
             for (const char* file : {"orvane.bdf", "custombat.bdf", "buildoptions.bdf"})
                 MakeUnreadable(file);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        std::filesystem::remove(m_app / "box.bat");
        const bool afresh = MakeBatchFile(m_context, 0, m_list).ok();
        EXPECT_TRUE(!afresh || Batch() != Expected()) << "a build read afresh follows the disk";

        EXPECT_FALSE(NothingToBuild(record));
        const Result<std::string> made = MakeBatchFile(record, 0, m_list);
        ASSERT_TRUE(made) << made.error().description;
        EXPECT_EQ(Batch(), Expected());

        m_started.clear();
        std::filesystem::remove(m_app / "box.bat");
        const BuildCommandResult built = RunBuild(record, 0, m_list, Recorder());
        EXPECT_FALSE(built.makeBatchError);
        EXPECT_FALSE(built.error);
        EXPECT_EQ(m_started.size(), 1u);
        EXPECT_EQ(Batch(), Expected());
        ASSERT_TRUE(built.plan);
        EXPECT_EQ(built.plan->rows.size(), 3u);
    }
}

// A file that can't be read is told where the batch file is made, in the
// order a build always told it, and is still told once the disk is mended:
// the record holds the failure. A saved-option file that can't be read is
// no failure; the options start from their definitions.
TEST_F(Record, ReadFailuresAreToldFromTheRecordInTheirUsualOrder)
{
    struct Case {
        const char* name;
        std::vector<const char*> unreadable;
        const char* entry;
        int number;
        std::string names; // a text the description holds
    };
    const int unreadable = UnreadableFile::ErrorNumber();
    const Case cases[] = {
        {"stage command file", {"orvane.bdf"}, "baseq3/maps/box.map", unreadable, "orvane.bdf"},
        {"custom batch file", {"custombat.bdf"}, "baseq3/maps/box.map", unreadable, "custombat.bdf"},
        {"both: the stage command file first", {"custombat.bdf", "orvane.bdf"}, "baseq3/maps/box.map", unreadable,
         "orvane.bdf"},
        {"an entry without a map name before the custom batch file", {"custombat.bdf"}, "baseq3/maps/box", EINVAL,
         "no dot"},
        {"the stage command file before an entry without a map name", {"orvane.bdf"}, "baseq3/maps/box", unreadable,
         "orvane.bdf"},
        {"an entry that can't be quoted before any file", {"orvane.bdf", "custombat.bdf"}, "baseq3/maps/b\"x.map",
         EINVAL, "double-quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFiles("-meta", "echo Building %n", "");
        for (const char* file : c.unreadable)
            MakeUnreadable(file);
        m_context.window.entry = c.entry;
        const ChoiceRecord record = ReadChoiceRecord(m_context);
        WriteFiles("-meta", "echo Building %n", "");

        const Result<BatchInput> input = BatchInputOf(record, 0);
        ASSERT_FALSE(input);
        EXPECT_EQ(input.error().number, c.number);
        EXPECT_NE(input.error().description.find(c.names), std::string::npos) << input.error().description;
        // The C library's words on POSIX; Windows' own differ between its
        // versions (and Wine's).
        if (c.number == ELOOP) {
            EXPECT_NE(input.error().description.find(std::strerror(ELOOP)), std::string::npos);
        }
        const Result<std::string> made = MakeBatchFile(record, 0, m_list);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().number, c.number);
        EXPECT_EQ(made.error().description, input.error().description);
        EXPECT_FALSE(NothingToBuild(record)) << "the build tells why it can't be made";
        EXPECT_FALSE(std::filesystem::exists(m_app / "box.bat"));
    }

    m_context.window.entry = "baseq3/maps/box.map";
    MakeUnreadable("buildoptions.bdf");
    const ChoiceRecord record = ReadChoiceRecord(m_context);
    EXPECT_TRUE(record.files.savedOptions.empty());
    ASSERT_TRUE(MakeBatchFile(record, 0, m_list));
    EXPECT_NE(Batch().find(" -light -fast \""), std::string::npos) << Batch();
}

// What the build runs is the same whether its steps read the disk each
// time or take the record: the record is the files as they were.
TEST_F(Record, PlanOfTheRecordIsThePlanOfTheFilesItWasReadFrom)
{
    m_context.window.useLogging = true;
    m_context.window.playAfterBuild = true;
    m_context.settings.gameExe = "/games/quake3";
    m_context.settings.gameCmd = "";
    const ChoiceRecord record = ReadChoiceRecord(m_context);
    const Result<BuildPlan> plan = MakeBuildPlan(record, 7525);
    ASSERT_TRUE(plan) << plan.error().description;
    ASSERT_EQ(plan->stages.size(), 3u);
    EXPECT_EQ(plan->stages[0].command.switches, " -meta");
    EXPECT_EQ(plan->stages[0].command.connectPort, 7525);
    EXPECT_EQ(plan->stages[0].customBefore, "echo Building box");
    EXPECT_EQ(plan->stages[1].stage, Stage::Light);
    EXPECT_EQ(plan->stages[1].command.switches, " -fast -bounce 4") << "from the saved states";
    EXPECT_EQ(plan->stages[2].command.connectPort, 0) << "BSPC doesn't know -connect";
    const std::string game = plan->gameLine.value_or("");
    EXPECT_NE(game.find(" +set sv_pure 0 "), std::string::npos) << "the GAME block's normal command: " << game;
    EXPECT_TRUE(game.ends_with(" +devmap \"box\"")) << game;
    ASSERT_TRUE(MakeBatchFile(m_context, 7525, m_list));
    EXPECT_EQ(BatchTextOfPlan(*plan), Batch());
}

} // namespace
