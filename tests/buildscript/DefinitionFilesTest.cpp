/*
 * Checks how the stage command file and the custom batch file are parsed into tables of commands
 * and lines. The parameterized tests share one path: a case's text is written into a scratch
 * folder, one reader turns it into a result, and the result is compared as a whole with the
 * expected value. The same stage command file feeds two readers with different rules: in the stage
 * table a later normal command replaces an earlier one, while for the GAME block the first one
 * counts. The remaining tests cover slot numbers, absent and unreadable files, and the files that
 * lie beside the test program.
 */
#include "DefinitionFiles.h"

#include "ScratchFolder.h"
#include "TextFile.h"
#include "UnreadableFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace build;
using TempFolder = testsupport::ScratchFolder;
using testsupport::WriteFile;

namespace {

// CR LF line ends, as the files are usually written.
std::string Crlf(std::string text)
{
    // Expects text with bare line feeds: "a\nb" becomes "a\r\nb", but a text that already holds
    // "\r\n" would come out with "\r\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// Used both through Crlf and as it stands, so the same four commands must come out with either
// line end. The GAME block is there for the game reader's example and must not show up in the
// stage table.
const char* const ExampleStageFile = R"(; stage command file
BSP
{
; the BSP stage in Normal mode
NormalCmd(-opt1)
}
VIS
{
NormalCmd(-opt2)
}
LIGHT
{
NormalCmd(-opt3)
}
BSPC
{
NormalCmd(-opt4)
}
GAME
{
NormalCmd(+set example 1)
}
)";

// One stage command file and the table it must give.
struct StageCase {
    // Becomes part of the test's name through the lambda at the end of the instantiation, so it
    // must be unique within the suite and use only letters and digits.
    const char* name;
    std::string file;
    // The slots stand in the order BSP, VIS, LIGHT, BSPC; a stage without a normal command has an
    // empty string.
    NormalCommandTable expected;
};

class StageCommandFile : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageCommandFile, GivesTheNormalCommandTable)
{
    TempFolder folder;
    WriteFile(folder / "orvane.bdf", GetParam().file);
    Result<NormalCommandTable> table = ReadStageCommandFile(folder / "orvane.bdf");
    // Stops the test on a failed read, since the next line takes the value out of the result.
    ASSERT_TRUE(table.ok()) << table.error().description;
    EXPECT_EQ(*table, GetParam().expected);
}

// A header picks the slot and the next "{" opens its block. In SkipRunsToTheNextBrace the VIS line
// is passed over while BSP still waits for its brace, so "-b" lands in the BSP slot. In
// LastNormalCommandCounts the commands -a, -b, -c and an empty one follow each other, and the
// empty one wins. Only spaces are trimmed around a line, so a tab before a keyword keeps it from
// being recognized.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageCommandFile,
    ::testing::Values(
        StageCase{"Example", Crlf(ExampleStageFile), {"-opt1", "-opt2", "-opt3", "-opt4"}},
        StageCase{"LoneLineFeeds", ExampleStageFile, {"-opt1", "-opt2", "-opt3", "-opt4"}},
        StageCase{"LoneCarriageReturns", "BSP\r{\rNormalCmd(-a)\r}\rVIS\r{\rNormalCmd(-b)\r}", {"-a", "-b", "", ""}},
        StageCase{"SpacesInsideParenthesesKept", Crlf("BSP\n{\n   NormalCmd( -opt1 )   \n}\n"), {" -opt1 ", "", "", ""}},
        StageCase{"EmptyNormalCommand", Crlf("VIS\n{\nNormalCmd()\n}\n"), {"", "", "", ""}},
        StageCase{"MalformedLinesGiveNothing",
                  Crlf("BSP\n{\nNormalCmd\nNormalCmd(-x\nNormalCmd -x)\nNormalCmd)\n}\n"),
                  {"", "", "", ""}},
        StageCase{"KeywordsAreCaseSensitive", Crlf("bsp\n{\nNormalCmd(-a)\n}\nVIS\n{\nnormalcmd(-b)\n}\n"),
                  {"", "", "", ""}},
        StageCase{"HeaderTrimmedOfSpacesOnly",
                  Crlf("  LIGHT  \n{\nNormalCmd(-a)\n}\n\tBSP\n{\nNormalCmd(-b)\n}\n"),
                  {"", "", "-a", ""}},
        StageCase{"TabIsNotTrimmed", Crlf("BSP\n{\n\tNormalCmd(-a)\n}\n"), {"", "", "", ""}},
        StageCase{"BlankLineBetweenHeaderAndBrace", Crlf("BSPC\n     \n  {  \nNormalCmd(-a)\n}\n"), {"", "", "", "-a"}},
        StageCase{"LinesBeforeTheBraceAreSkipped", Crlf("BSP\nNormalCmd(-skipped)\n{\n}\n"), {"", "", "", ""}},
        // Everything up to the next "{" is skipped, even another header.
        StageCase{"SkipRunsToTheNextBrace", Crlf("BSP\nNormalCmd(-a)\n}\nVIS\n{\nNormalCmd(-b)\n}\n"),
                  {"-b", "", "", ""}},
        StageCase{"LastNormalCommandCounts",
                  Crlf("BSP\n{\nNormalCmd(-a)\nNormalCmd(-b)\n}\nBSP\n{\nNormalCmd(-c)\n}\nBSP\n{\nNormalCmd()\n}\n"),
                  {"", "", "", ""}},
        StageCase{"SecondBlockOverridesFirst", Crlf("BSP\n{\nNormalCmd(-a)\n}\nBSP\n{\nNormalCmd(-c)\n}\n"),
                  {"-c", "", "", ""}},
        StageCase{"OutsideBlocksIgnored", Crlf("{\nNormalCmd(-a)\n}\nBSP\n{\nNormalCmd(-b)\n}\nNormalCmd(-c)\n"),
                  {"-b", "", "", ""}},
        StageCase{"GameBlockIsNotInTheTable", Crlf("GAME\n{\nNormalCmd(-g)\n}\n"), {"", "", "", ""}},
        StageCase{"UnclosedBlockRunsToTheEnd", Crlf("LIGHT\n{\nChkButton(a,-b,0)\nNormalCmd(-fast)"),
                  {"", "", "-fast", ""}},
        StageCase{"OptionLinesIgnored",
                  Crlf("BSP\n{\nChkButton(Meta,-meta,1)\nChkBtnTxt(a,-b %t,0,1)\nLabelLine(x)\nNewColumn\n"
                       "NormalCmd(-meta)\n}\n"),
                  {"-meta", "", "", ""}}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// One stage command file and the GAME command it must give; an empty string stands both for an
// empty command and for none.
struct GameCase {
    const char* name;
    std::string file;
    std::string expected;
};

class GameNormalCommand : public ::testing::TestWithParam<GameCase> {};

TEST_P(GameNormalCommand, GivesTheGameBlocksCommand)
{
    TempFolder folder;
    WriteFile(folder / "orvane.bdf", GetParam().file);
    Result<std::string> command = ReadGameNormalCommand(folder / "orvane.bdf");
    ASSERT_TRUE(command.ok()) << command.error().description;
    EXPECT_EQ(*command, GetParam().expected);
}

// The search ends at the first NormalCmd line of the GAME block, even an empty one: with
// "NormalCmd()" before "NormalCmd(+b)" the answer is "". Unlike the stage table, this reader takes
// a command that follows the header without a brace.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameNormalCommand,
    ::testing::Values(
        GameCase{"Example", Crlf(ExampleStageFile), "+set example 1"},
        GameCase{"FirstOfTwoBlocksCounts", Crlf("GAME\n{\nNormalCmd(+a)\n}\nGAME\n{\nNormalCmd(+b)\n}\n"), "+a"},
        GameCase{"FirstLineCountsEvenWhenEmpty", Crlf("GAME\n{\nNormalCmd()\nNormalCmd(+b)\n}\n"), ""},
        GameCase{"NoBraceNeeded", Crlf("GAME\nNormalCmd(+a)\n"), "+a"},
        GameCase{"NoGameBlock", Crlf("BSP\n{\nNormalCmd(-meta)\n}\n"), ""},
        GameCase{"OutsideTheBlockIgnored", Crlf("NormalCmd(+x)\nGAME\n{\n}\nNormalCmd(+y)\n"), ""},
        GameCase{"SpacesKept", Crlf("GAME\n{\nNormalCmd( +set a 1 )\n}\n"), " +set a 1 "}),
    [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

// One custom batch file and the slots it must fill, numbered as GetCustomIndex numbers them.
struct CustomCase {
    const char* name;
    std::string file;
    std::vector<std::pair<int, std::string>> filled; // every other slot is empty
};

class CustomBatchFile : public ::testing::TestWithParam<CustomCase> {};

TEST_P(CustomBatchFile, GivesTheCustomLineTable)
{
    TempFolder folder;
    WriteFile(folder / "custombat.bdf", GetParam().file);
    // The map name replaces %n and the folder replaces %d. The folder ends in a separator, so
    // "%d%n.bsp" gives a full path without one of its own.
    Result<CustomLineTable> table =
        ReadCustomBatchFile(folder / "custombat.bdf", "arena1", "C:\\Games\\Quake III Arena\\baseq3\\maps\\");
    ASSERT_TRUE(table.ok()) << table.error().description;
    // Starts with empty slots and sets just the listed ones, so comparing whole tables also
    // catches text that landed in a wrong slot.
    CustomLineTable expected;
    for (const auto& [slot, text] : GetParam().filled)
        expected[static_cast<size_t>(slot)] = text;
    EXPECT_EQ(*table, expected);
}

// A line break goes in before a line only when the slot already holds text. So "first", an empty
// line, "second" and an empty line give "first\r\n\r\nsecond\r\n", while empty lines ahead of the
// first text leave no trace. The same joining carries over to a later block of the same keyword:
// "a" and "b" from two PREBSPC blocks give "a\r\nb". A hash sign drops a line only where it comes
// first after trimming.
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomBatchFile,
    ::testing::Values(
        CustomCase{"Example",
                   Crlf("# lines that begin with a hash sign are comments\nPREBSP\n{\necho Building %n\n}\n"
                        "POSTLIGHT\n{\ncopy \"%d%n.bsp\" \"C:\\Backup\\\"\n}\n"),
                   {{0, "echo Building arena1"},
                    {5, "copy \"C:\\Games\\Quake III Arena\\baseq3\\maps\\arena1.bsp\" \"C:\\Backup\\\""}}},
        CustomCase{"PlaceholdersInAnyCase", Crlf("POSTBSPC\n{\n%N in %D and %n%d\n}\n"),
                   {{7, "arena1 in C:\\Games\\Quake III Arena\\baseq3\\maps\\ and arena1C:\\Games\\Quake III "
                        "Arena\\baseq3\\maps\\"}}},
        CustomCase{"LinesJoinedByCrLfAndTrimmed", Crlf("PREVIS\n{\n   first  \n\nsecond\n\n}\n"),
                   {{2, "first\r\n\r\nsecond\r\n"}}},
        CustomCase{"LeadingEmptyLinesAddNothing", Crlf("POSTVIS\n{\n\n   \nonly\n}\n"), {{3, "only"}}},
        CustomCase{"HashLinesDropped", Crlf("PRELIGHT\n{\n# gone\n   # gone too\na # kept\n}\n"), {{4, "a # kept"}}},
        CustomCase{"BlocksOfOneKeywordAdd", Crlf("PREBSPC\n{\na\n}\nPOSTBSP\n{\nx\n}\nPREBSPC\n{\nb\n}\n"),
                   {{6, "a\r\nb"}, {1, "x"}}},
        CustomCase{"LinesBeforeTheBraceSkipped", Crlf("PREBSP\nskipped\n  {  \nkept\n}\n"), {{0, "kept"}}},
        CustomCase{"TextOutsideBlocksIgnored", Crlf("{\nstray\n}\nPREFOO\n{\nfoo\n}\nprebsp\n{\nlow\n}\n"), {}},
        CustomCase{"LoneLineFeeds", "PREBSP\n{\na\nb\n}\n", {{0, "a\r\nb"}}}),
    [](const ::testing::TestParamInfo<CustomCase>& info) { return std::string(info.param.name); });

// Zero is both the slot of PREBSP and the answer for an unknown word, so the number alone can't
// tell whether a keyword was recognized. The TextOutsideBlocksIgnored case above holds the reader
// to that: text under PREFOO or prebsp must not reach slot 0.
TEST(GetCustomIndex, GivesTheSlotOfEachKeywordAndZeroOtherwise)
{
    const std::pair<const char*, int> cases[] = {
        {"PREBSP", 0},  {"POSTBSP", 1},  {"PREVIS", 2},  {"POSTVIS", 3}, {"PRELIGHT", 4},
        {"POSTLIGHT", 5}, {"PREBSPC", 6}, {"POSTBSPC", 7}, {"postbspc", 0}, {"BSP", 0}, {"", 0},
    };
    for (const auto& [keyword, slot] : cases)
        EXPECT_EQ(GetCustomIndex(keyword), slot) << keyword;
}

// An absent file is a success with nothing in it, not an error, so a build can go on without these
// files.
TEST(DefinitionFiles, MissingFilesGiveEmptyTables)
{
    TempFolder folder;
    Result<NormalCommandTable> stages = ReadStageCommandFile(folder / "orvane.bdf");
    Result<CustomLineTable> custom = ReadCustomBatchFile(folder / "custombat.bdf", "a", "/b/");
    Result<std::string> game = ReadGameNormalCommand(folder / "orvane.bdf");
    ASSERT_TRUE(stages.ok());
    ASSERT_TRUE(custom.ok());
    ASSERT_TRUE(game.ok());
    EXPECT_EQ(*stages, NormalCommandTable{});
    EXPECT_EQ(*custom, CustomLineTable{});
    EXPECT_EQ(*game, "");
}

TEST(DefinitionFiles, AFolderInPlaceOfTheFileCountsAsMissing)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "orvane.bdf");
    Result<NormalCommandTable> stages = ReadStageCommandFile(folder / "orvane.bdf");
    ASSERT_TRUE(stages.ok());
    EXPECT_EQ(*stages, NormalCommandTable{});
}

// Unlike an absent file, one that is there but can't be opened must fail in all three readers, so
// that its content isn't silently taken as empty.
TEST(DefinitionFiles, AnUnreadableFileIsAFailureWithTheSystemsNumberAndText)
{
    TempFolder folder;
    // Declared after the folder, so both are destroyed before it.
    const testsupport::UnreadableFile stageFile(folder / "orvane.bdf");
    const testsupport::UnreadableFile customFile(folder / "custombat.bdf");
    Result<NormalCommandTable> stages = ReadStageCommandFile(folder / "orvane.bdf");
    Result<CustomLineTable> custom = ReadCustomBatchFile(folder / "custombat.bdf", "a", "/b/");
    Result<std::string> game = ReadGameNormalCommand(folder / "orvane.bdf");
    ASSERT_FALSE(stages.ok());
    ASSERT_FALSE(custom.ok());
    ASSERT_FALSE(game.ok());
    const int unreadable = testsupport::UnreadableFile::ErrorNumber();
    EXPECT_EQ(stages.error().number, unreadable);
    EXPECT_EQ(custom.error().number, unreadable);
    EXPECT_EQ(game.error().number, unreadable);
#ifndef _WIN32
    // The C library's words; Windows' own differ between its versions (and Wine's).
    EXPECT_NE(stages.error().description.find(std::strerror(ELOOP)), std::string::npos);
#endif
    EXPECT_NE(stages.error().description.find("orvane.bdf"), std::string::npos);
}

TEST(DefinitionFiles, ShippedFilesGiveEveryStageAndTheGameANormalCommandAndNoCustomLines)
{
    // The file names are appended directly, so the folder must come with its closing separator.
    const std::string bin = platform::ExecutableFolder();
    Result<NormalCommandTable> stages = ReadStageCommandFile(bin + "orvane.bdf");
    ASSERT_TRUE(stages.ok());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(*stages, (NormalCommandTable{"-meta", "", "-fast -filter", "-forcesidesvisible"}));
    Result<std::string> game = ReadGameNormalCommand(bin + "orvane.bdf");
    ASSERT_TRUE(game.ok());
    EXPECT_EQ(*game, "+set sv_pure 0");
    Result<CustomLineTable> custom = ReadCustomBatchFile(bin + "custombat.bdf", "a", "/b/");
    ASSERT_TRUE(custom.ok());
    EXPECT_EQ(*custom, CustomLineTable{});
    // An absent file would also give an empty table, so this shows that the custom batch file is
    // really there and has its blocks.
    EXPECT_NE(testsupport::ReadFile(bin + "custombat.bdf").find("POSTLIGHT"), std::string::npos);
}

} // namespace
