// Option definition lines, the saved option states and the command texts.
#include "OptionFiles.h"
#include "OptionDefinitions.h"
#include "SavedOptions.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace options;
using testsupport::ReadFile;
using TempFolder = testsupport::ScratchFolder;
using testsupport::WriteFile;

namespace {

// A LIGHT section with every kind of line, among other sections.
const std::vector<std::string> ExampleFile = {
    "BSP",
    "{",
    "NormalCmd(-meta)",
    "ChkButton(Meta,-meta,1)",
    "}",
    "LIGHT",
    "{",
    "NormalCmd(-fast)",
    "; switches offered in the LIGHT options dialog",
    "LabelLine(Quality)",
    "ChkButton(Fast,-fast,1,Quick lighting\\nfor test builds)",
    "ChkButton(Filter,-filter,0)",
    "ChkBtnTxt(Bounce,-bounce %t,0,2,40,Radiosity passes, 0 switches it off)",
    "NewColumn",
    "LabelLine(Extras)",
    "ChkButton(Patch shadows,-patchshadows,0)",
    "ChkButton(Shade angles,-shade %i,1)",
    "}",
};

// The options of ExampleFile's LIGHT section in their order; captions and column breaks have no
// state. Against the defaults there, Bounce is now ticked with 4 in place of 2, and Shade angles
// is cleared. Each entry holds the switch text, whether there is a text field, whether it is
// ticked, and the field's text. ExampleSavedFile must be changed together with this list.
std::vector<OptionState> ExampleStatesAfterTheUsersChanges()
{
    return {
        {"-fast", false, true, ""},
        {"-filter", false, false, ""},
        {"-bounce %t", true, true, "4"},
        {"-patchshadows", false, false, ""},
        {"-shade %i", false, false, ""},
    };
}

// What saving the states above gives: first a state line for each option, then the text lines,
// then the lines kept from other stages. The text of -bounce therefore stands after -shade and not
// beside its own state. Stage names are padded to five characters, hence the two spaces after BSP.
const std::string ExampleSavedFile = "LIGHT:-fast,1\r\n"
                                     "LIGHT:-filter,0\r\n"
                                     "LIGHT:-bounce %t,1\r\n"
                                     "LIGHT:-patchshadows,0\r\n"
                                     "LIGHT:-shade %i,0\r\n"
                                     "LIGHT:txt-bounce %t,4\r\n"
                                     "BSP  :-meta,1\r\n";

struct LineCase {
    // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
    const char* name;
    const char* line;
    // Holds nothing when the line defines no option.
    std::optional<OptionDefinition> expected;
};

// The base of the expected values: a plain tick box. Fields not set here keep the defaults of
// OptionDefinition, which the comparison in Same relies on.
OptionDefinition Check(std::string caption, std::string switchText, bool checked)
{
    OptionDefinition d;
    d.kind = OptionKind::Check;
    d.caption = std::move(caption);
    d.switchText = std::move(switchText);
    d.defaultChecked = checked;
    return d;
}

// Works on its own copy, so it can wrap either kind of option. The flag is set apart from the text
// because a missing tooltip and an empty one are different results.
OptionDefinition WithTooltip(OptionDefinition d, std::string tooltip)
{
    d.hasTooltip = true;
    d.tooltip = std::move(tooltip);
    return d;
}

// Starts from Check and then changes the kind, so the two stay alike in the fields they share. The
// width is kept as the text between its commas, and is empty when the line gives none.
OptionDefinition TextOption(std::string caption, std::string switchText, bool checked, std::string text,
                            std::string width)
{
    OptionDefinition d = Check(std::move(caption), std::move(switchText), checked);
    d.kind = OptionKind::CheckWithText;
    d.defaultText = std::move(text);
    d.widthField = std::move(width);
    return d;
}

OptionDefinition Caption(std::string text)
{
    OptionDefinition d;
    d.kind = OptionKind::Caption;
    d.caption = std::move(text);
    return d;
}

OptionDefinition Column()
{
    OptionDefinition d;
    d.kind = OptionKind::ColumnBreak;
    return d;
}

// Compares the fields that the helpers above set. A field added to OptionDefinition has to be
// added here and in Describe too, or a wrong value in it would go unnoticed.
bool Same(const OptionDefinition& a, const OptionDefinition& b)
{
    return a.kind == b.kind && a.caption == b.caption && a.switchText == b.switchText &&
           a.defaultChecked == b.defaultChecked && a.defaultText == b.defaultText && a.widthField == b.widthField &&
           a.hasTooltip == b.hasTooltip && a.tooltip == b.tooltip;
}

// Spells out a definition for failure messages. Texts stand in quotes so that stray spaces show,
// and a missing tooltip reads as none while an empty one reads as ''.
std::string Describe(const std::optional<OptionDefinition>& d)
{
    if (!d)
        return "nothing";
    return "kind " + std::to_string(static_cast<int>(d->kind)) + " caption '" + d->caption + "' switch '" +
           d->switchText + "' default " + (d->defaultChecked ? "1" : "0") + " text '" + d->defaultText +
           "' width '" + d->widthField + "' tooltip " + (d->hasTooltip ? "'" + d->tooltip + "'" : "none");
}

class OptionLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OptionLine, DefinesWhatItsFieldsSay)
{
    std::optional<OptionDefinition> got = ParseOptionLine(GetParam().line);
    const std::optional<OptionDefinition>& want = GetParam().expected;
    // Both must hold a definition or both be empty. The order matters: the optionals are read only
    // after the first half has shown that they agree and got is known to be filled.
    EXPECT_TRUE(got.has_value() == want.has_value() && (!got || Same(*got, *want)))
        << "got " << Describe(got) << "\nwant " << Describe(want);
}

// A tick box needs three fields and a text option four, though the fourth may be empty. The last
// parenthesis closes the body, so "Shade (x),-shade),0" is split into "Shade (x)", "-shade)" and
// "0". What follows the third comma of a tick box, or the fifth of a text option, is the tooltip
// with its own commas. Fields keep their spaces, so " -fast" stays as it is, while the state " 1"
// still reads as ticked.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionLine,
    ::testing::Values(
        LineCase{"CheckWithTwoFields", "ChkButton(Fast,-fast)", std::nullopt},
        LineCase{"TextOptionWithThreeFields", "ChkBtnTxt(Bounce,-bounce %t,0)", std::nullopt},
        LineCase{"SpaceBeforeParenthesis", "ChkButton (Fast,-fast,0)", std::nullopt},
        LineCase{"NoClosingParenthesis", "ChkButton(Fast,-fast,0", std::nullopt},
        LineCase{"OtherLetterCase", "chkbutton(Fast,-fast,0)", std::nullopt},
        LineCase{"Comment", ";ChkButton(Fast,-fast,0)", std::nullopt},
        LineCase{"NormalCommand", "NormalCmd(-fast)", std::nullopt},
        LineCase{"ShortLine", "NewColum", std::nullopt},
        LineCase{"KeywordAndParenthesisOnly", "ChkButton(", std::nullopt},
        LineCase{"SpacesAroundTheLine", "  ChkButton(Fast,-fast,0)  ", Check("Fast", "-fast", false)},
        LineCase{"FieldsKeepTheirSpaces", "ChkButton(Fast, -fast, 1)", Check("Fast", " -fast", true)},
        LineCase{"ParenthesisInsideTheBody", "ChkButton(Shade (x),-shade),0)", Check("Shade (x)", "-shade)", false)},
        LineCase{"TooltipKeepsCommasAndBreakMarks", "ChkButton(Fast,-fast,1,Quick, rough\\nfor tests)",
                 WithTooltip(Check("Fast", "-fast", true), "Quick, rough\\nfor tests")},
        LineCase{"EmptyWidthFieldBeforeTooltip", "ChkBtnTxt(Threads,-threads %t,1,2,,Worker threads)",
                 WithTooltip(TextOption("Threads", "-threads %t", true, "2", ""), "Worker threads")},
        LineCase{"TextOptionTooltipAfterFifthComma",
                 "ChkBtnTxt(Bounce,-bounce %t,0,2,40,Radiosity passes, 0 switches it off)",
                 WithTooltip(TextOption("Bounce", "-bounce %t", false, "2", "40"), "Radiosity passes, 0 switches it off")},
        LineCase{"TextOptionWithoutWidth", "ChkBtnTxt(Gamma,-gamma %t,TRUE,)", TextOption("Gamma", "-gamma %t", true, "", "")},
        LineCase{"CaptionKeepsCommas", "LabelLine(Switches, set 1)", Caption("Switches, set 1")},
        LineCase{"ColumnBreak", "NewColumn", Column()},
        LineCase{"ColumnBreakIgnoresTheRest", "NewColumn(2)", Column()}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(OptionDefinitions, DefaultStateIsANumberOrTrueOrFalse)
{
    // The words are matched in any letter case and numbers may have spaces around them. Neither a
    // negative number nor a fraction such as 0.6 counts as clear.
    for (const char* on : {"1", "-1", "2", "0.6", " 1 ", "True", "TRUE", "true"})
        EXPECT_TRUE(ParseDefaultState(on)) << on;
    // The text must be a number as a whole: "1x" is not read as 1.
    for (const char* off : {"0", "0.0", "False", "fALSE", "", "yes", "1x"})
        EXPECT_FALSE(ParseDefaultState(off)) << off;
    // A saved state is read as a whole number; text that is none is clear.
    for (const char* on : {"1", "2", "0.5"})
        EXPECT_TRUE(ParseSavedState(on)) << on;
    // Rounding shows in the pair 0.5 and 0.4, of which only the first is ticked. "True" is fine as
    // a default in a definition line but clear as a saved state, so the two parsers can't replace
    // each other.
    for (const char* off : {"0", "0.4", "", "True", "on"})
        EXPECT_FALSE(ParseSavedState(off)) << off;
}

// The mark in the definition line is two characters, a backslash and a small n. TooltipText turns
// it into a line break and PlainTooltipText into a space.
TEST(OptionDefinitions, TooltipBreaksAtBackslashN)
{
    EXPECT_EQ(TooltipText("Faster lighting, no bounce\\nfor test builds"), "Faster lighting, no bounce\r\nfor test builds");
    EXPECT_EQ(PlainTooltipText("Quick lighting\\nfor test builds"), "Quick lighting for test builds");
    // The mark is replaced wherever it stands, even inside a path: the "\n" of "\new" becomes the
    // break and leaves "ew" behind it. A backslash with a capital N is left alone.
    EXPECT_EQ(TooltipText("C:\\new\\N"), "C:\r\new\\N");
}

TEST(OptionDefinitions, LightSectionInOrder)
{
    // The -meta option of the BSP section must not appear, and the NormalCmd line and the ";" note
    // add nothing, so twelve lines between the braces shrink to the eight entries below.
    std::vector<OptionDefinition> got = ReadStageDefinitions(ExampleFile, "LIGHT");
    std::vector<OptionDefinition> want = {
        Caption("Quality"),
        WithTooltip(Check("Fast", "-fast", true), "Quick lighting\\nfor test builds"),
        Check("Filter", "-filter", false),
        WithTooltip(TextOption("Bounce", "-bounce %t", false, "2", "40"), "Radiosity passes, 0 switches it off"),
        Column(),
        Caption("Extras"),
        Check("Patch shadows", "-patchshadows", false),
        Check("Shade angles", "-shade %i", true),
    };
    // Stops the test on a different count, since the loop uses the same index for both lists.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(Same(got[i], want[i])) << i << ": " << Describe(got[i]);
}

// Lines of a definition file and what must be found in them for one stage. Captions alone are
// compared, so each case gives its options captions that tell them apart.
struct SectionCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> captions; // of what the stage "BSP" defines, in order
};

class StageSection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(StageSection, DefinesTheseOptions)
{
    std::vector<std::string> captions;
    // A column break has no caption of its own, so "|" stands for it and its place in the order is
    // checked as well.
    for (const OptionDefinition& d : ReadStageDefinitions(GetParam().lines, "BSP"))
        captions.push_back(d.kind == OptionKind::ColumnBreak ? "|" : d.caption);
    EXPECT_EQ(captions, GetParam().captions);
}

// In FirstDefinitionWins the switch -x belongs to a; b and d repeat it and are dropped, even
// though b is of another kind and d stands in a later section. Captions may repeat, and -X is a
// different switch. In SectionWithoutCloseRunsToTheEnd the lines "VIS" and "{" are met inside the
// open section, where they define nothing and don't end it, so v counts as an option of BSP.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageSection,
    ::testing::Values(
        SectionCase{"HeaderTrimmedBraceExact", {"  BSP ", "{", "ChkButton(a,-a,0)", "}"}, {"a"}},
        SectionCase{"BraceWithSpacesDoesNotOpen", {"BSP", " {", "ChkButton(a,-a,0)", "}"}, {}},
        SectionCase{"BlankLineBeforeBraceDoesNotOpen", {"BSP", "", "{", "ChkButton(a,-a,0)", "}"}, {}},
        SectionCase{"HeaderOnTheLastLine", {"ChkButton(a,-a,0)", "BSP"}, {}},
        // The line after a header is used up even when it is no "{".
        SectionCase{"LineAfterHeaderIsUsedUp", {"BSP", "BSP", "{", "ChkButton(a,-a,0)", "}"}, {}},
        SectionCase{"OtherStagesAreNotRead",
                    {"BSPC", "{", "ChkButton(c,-c,0)", "}", "bsp", "{", "ChkButton(d,-d,0)", "}"}, {}},
        SectionCase{"SectionsThatRepeatAddUp",
                    {"BSP", "{", "ChkButton(a,-a,0)", "}", "VIS", "{", "ChkButton(v,-v,0)", "}", "BSP", "{",
                     "NewColumn", "LabelLine(b)", "}"},
                    {"a", "|", "b"}},
        SectionCase{"FirstDefinitionWins",
                    {"BSP", "{", "ChkButton(a,-x,0)", "ChkBtnTxt(b,-x,0,1)", "LabelLine(c)", "LabelLine(c)", "}",
                     "BSP", "{", "ChkButton(d,-x,1)", "ChkButton(e,-X,1)", "}"},
                    {"a", "c", "c", "e"}},
        SectionCase{"SectionWithoutCloseRunsToTheEnd",
                    {"BSP", "{", "ChkButton(a,-a,0)", "VIS", "{", "ChkButton(v,-v,0)"}, {"a", "v"}},
        SectionCase{"OnlySkippedLines", {"BSP", "{", "NormalCmd(-meta)", "; note", "", "Chkbutton(a,-a,0)", "}"}, {}}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return info.param.name; });

// A line belongs to a stage when its first five characters equal the padded name in exact case.
// That is why "BSPC :" and "bsp  :" are left out here, and why the bare "BSP" is too short to
// match.
TEST(SavedOptions, StageEntriesMatchThePaddedKey)
{
    // The key runs from the seventh character to the first comma, and the value from there to the
    // next comma or the end: "16,8" gives "16". A line without a comma has no value and is
    // skipped.
    const std::vector<std::string> lines = {
        "BSPC :-forcesidesvisible,1",
        "",
        "BSP  :-meta,1",
        "BSP  ;-nodetail,0", // the 6th character is not looked at
        "BSP  :no comma here",
        "BSP  :",
        "bsp  :-nofog,1",
        "BSP  :txt-samplesize %t,16,8",
        "BSP",
    };
    std::vector<SavedEntry> entries = ReadStageEntries(lines, "BSP");
    // An assertion, because the entries are read by index below.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "-meta");
    EXPECT_EQ(entries[0].value, "1");
    EXPECT_EQ(entries[1].key, "-nodetail");
    EXPECT_EQ(entries[2].key, "txt-samplesize %t");
    EXPECT_EQ(entries[2].value, "16");
    // A name that already has five characters gets no padding.
    EXPECT_EQ(PaddedStageKey("LIGHT"), "LIGHT");
    EXPECT_EQ(PaddedStageKey("VIS"), "VIS  ");
}

// The two kinds follow opposite rules when a key repeats: a tick box takes its first entry, a text
// option the last one of each of its two keys. A text option also hangs on its state entry.
// Without it a saved text is ignored and both defaults return; with it but without a text entry
// the field becomes empty instead of getting its default 2.
TEST(SavedOptions, RestoringAnOption)
{
    const OptionDefinition fast = Check("Fast", "-fast", false);
    const OptionDefinition bounce = TextOption("Bounce", "-bounce %t", true, "2", "");
    struct Case {
        const char* name;
        // Refers to one of the two definitions above, which must outlive the table.
        const OptionDefinition& def;
        std::vector<SavedEntry> saved;
        bool checked;
        std::string text;
    } cases[] = {
        {"check defaults", fast, {}, false, ""},
        {"check first entry wins", fast, {{"-fast", "1"}, {"-fast", "0"}}, true, ""},
        {"check key in exact case", fast, {{"-FAST", "1"}}, false, ""},
        {"check value not a number", fast, {{"-fast", "yes"}}, false, ""},
        {"text defaults", bounce, {}, true, "2"},
        {"text state and text", bounce, {{"-bounce %t", "0"}, {"txt-bounce %t", "8"}}, false, "8"},
        {"text last entry wins", bounce, {{"-bounce %t", "0"}, {"txt-bounce %t", "8"}, {"-bounce %t", "1"}, {"txt-bounce %t", "9"}}, true, "9"},
        {"state without text gives an empty text", bounce, {{"-bounce %t", "0"}}, false, ""},
        {"text without state gives the defaults", bounce, {{"txt-bounce %t", "8"}}, true, "2"},
    };
    for (const Case& c : cases) {
        RestoredOption got = RestoreOption(c.def, c.saved);
        EXPECT_EQ(got.checked, c.checked) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
    }
}

// Each contribution begins with its own space, so the pieces can be joined without separators. A
// clear option adds nothing, except one with %i and no text field, which is written in both states
// because the placeholder itself carries the 0 or 1.
TEST(CommandText, ContributionsOfEachKindOfOption)
{
    struct Case {
        const char* name;
        std::vector<OptionState> states;
        std::string command;
    } cases[] = {
        {"all clear", {{"-fast", false, false, ""}, {"-bounce %t", true, false, "2"}}, ""},
        {"state placeholder clear", {{"-shade %i", false, false, ""}}, " -shade 0"},
        {"state placeholder checked, every one", {{"-a %i -b %i", false, true, ""}}, " -a 1 -b 1"},
        {"empty text keeps the switch's own space",
         {{"-bounce %t", true, true, ""}, {"-fast", false, true, ""}},
         " -bounce  -fast"},
        {"text put in as typed", {{"-threads %t", true, true, "2 -v"}}, " -threads 2 -v"},
        {"text option without placeholder", {{"-super", true, true, "4"}}, " -super"},
        {"placeholders in exact case", {{"-x %I %T", false, true, ""}, {"-y %T %t", true, true, "z"}}, " -x %I %T -y %T z"},
        {"text placeholder means nothing without a field", {{"-t %t", false, true, ""}}, " -t %t"},
        {"state placeholder means nothing with a field", {{"-s %i", true, false, "1"}}, ""},
        {"state placeholder kept with a field", {{"-s %i %t", true, true, "1"}}, " -s %i 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCommandText(c.states), c.command) << c.name;
}

TEST(CommandText, LightDialogCommandAndFile)
{
    const std::vector<OptionState> states = ExampleStatesAfterTheUsersChanges();
    // -filter and -patchshadows are clear and add nothing, while -shade is clear too but has %i
    // and so gives "-shade 0".
    EXPECT_EQ(BuildCommandText(states), " -fast -bounce 4 -shade 0");
    // The line of the other stage is passed in as it was read and comes out unchanged after the
    // stage's own lines.
    EXPECT_EQ(BuildSavedOptionsText("LIGHT", states, {"BSP  :-meta,1"}), ExampleSavedFile);
}

TEST(CommandText, SavedFileOrderAndDroppedLines)
{
    // Only lines that start with the padded key "BSP  " are replaced. "BSPC " is another stage,
    // and the bare "BSP" lacks the padding, so both are carried over, in their old order. The
    // empty line is dropped.
    const std::vector<std::string> old = {
        "VIS  :-fast,1", "BSP  :-meta,0", "", "GAME :+set developer 1,1", "BSP  :txt-samplesize %t,8", "BSPC :-optimize,1",
        "BSP",
    };
    // The text is saved even though -samplesize is not ticked, so a value typed earlier is still
    // there when the option is ticked again.
    const std::vector<OptionState> bsp = {{"-meta", false, true, ""}, {"-samplesize %t", true, false, "16"}};
    EXPECT_EQ(BuildSavedOptionsText("BSP", bsp, old),
              "BSP  :-meta,1\r\nBSP  :-samplesize %t,0\r\nBSP  :txt-samplesize %t,16\r\n"
              "VIS  :-fast,1\r\nGAME :+set developer 1,1\r\nBSPC :-optimize,1\r\nBSP\r\n");
    // A stage without options gives a file that begins with an empty line.
    EXPECT_EQ(BuildSavedOptionsText("GAME", {}, {"BSP  :-meta,1"}), "\r\nBSP  :-meta,1\r\n");
    // With nothing to keep either, the line break is all that remains.
    EXPECT_EQ(BuildSavedOptionsText("GAME", {}, {}), "\r\n");
}

TEST(OptionFiles, SaveRewritesTheFileAndKeepsOtherStages)
{
    TempFolder folder;
    const auto file = folder / SavedOptionsFileName;
    // The stage's old lines stand on both sides of the BSP line and include an old text of 9, so
    // the save has to remove each of them and not merely replace a block at the top.
    WriteFile(file, "LIGHT:-fast,0\r\nBSP  :-meta,1\r\nLIGHT:txt-bounce %t,9\r\n");
    FileOutcome outcome = SaveOptionStates(file, "LIGHT", ExampleStatesAfterTheUsersChanges());
    ASSERT_TRUE(outcome.ok) << outcome.errorText;
    EXPECT_EQ(ReadFile(file), ExampleSavedFile);
    // Saving again without changes writes the same file.
    ASSERT_TRUE(SaveOptionStates(file, "LIGHT", ExampleStatesAfterTheUsersChanges()).ok);
    // Rewriting must not let the file grow: the lines written by the first save are recognised as
    // the stage's own and replaced.
    EXPECT_EQ(ReadFile(file), ExampleSavedFile);
    std::vector<SavedEntry> back = ReadSavedEntries(file, "LIGHT");
    // Five states and one text. The BSP line in the same file is not counted, and the text comes
    // last because text lines follow all state lines.
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[5].key, "txt-bounce %t");
    EXPECT_EQ(back[5].value, "4");
}

TEST(OptionFiles, SaveCreatesAMissingFileAndMissingFilesReadAsNothing)
{
    TempFolder folder;
    const auto file = folder / SavedOptionsFileName;
    // A missing file is the normal case before the first save and counts as having no entries, so
    // options then come out with their defaults.
    EXPECT_TRUE(ReadSavedEntries(file, "BSP").empty());
    ASSERT_TRUE(SaveOptionStates(file, "BSP", {{"-meta", false, true, ""}}).ok);
    // Exactly one line: a missing old file adds no blank line at the end.
    EXPECT_EQ(ReadFile(file), "BSP  :-meta,1\r\n");
}

// Three ways in which a save can fail. Each must be reported in the outcome, and what was there
// before must survive.
TEST(OptionFiles, FilesThatCantBeRewrittenAreLeftAsTheyAre)
{
    TempFolder folder;
    const auto file = folder / SavedOptionsFileName;
    const std::string old = "BSP  :-meta,1\r\nVIS  :-fast,1\r\n";
    WriteFile(file, old);
    // Takes away the right to write but leaves reading possible, so the failure comes from the
    // writing. This needs a user to whom file permissions apply; for root the save would succeed.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    FileOutcome outcome = SaveOptionStates(file, "BSP", {{"-meta", false, false, ""}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorNumber, EACCES);
    // The old text must be whole, so the file may not be emptied before it is known that it can be
    // written.
    EXPECT_EQ(ReadFile(file), old);

    // A folder in the file's place.
    const auto dir = folder / "other" / SavedOptionsFileName;
    // Makes a folder that bears the name of the options file.
    std::filesystem::create_directories(dir);
    // Only the failure itself is checked here, not which error number comes with it.
    outcome = SaveOptionStates(dir, "BSP", {{"-meta", false, false, ""}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // Reading is as lenient as with a missing file: a folder gives no entries.
    EXPECT_TRUE(ReadSavedEntries(dir, "BSP").empty());

    // No folder to write into.
    outcome = SaveOptionStates(folder / "missing" / SavedOptionsFileName, "BSP", {});
    EXPECT_FALSE(outcome.ok);
    // The save does not create the missing parent folder; it reports that the path was not found.
    // The empty list of states does not spare it the attempt to write.
    EXPECT_EQ(outcome.errorNumber, ENOENT);
}

} // namespace
