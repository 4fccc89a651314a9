// The profiles file: reading, rewriting without losing what a person wrote,
// and the lines that can't be read.
#include "ProfileBook.h"
#include "TextFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace profiles;
using testsupport::ReadFile;
using TempFolder = testsupport::ScratchFolder;
using testsupport::WriteFile;

namespace {

// Uneven on purpose: spaces around some equals signs only, a name in lower case, values with and
// without quotes, "True" beside "1". The tests below rely on its details, such as LIGHT having
// options but no mode.
const std::string kHandWritten = "; my profiles\n"
                                 "\n"
                                 "[Fast]\n"
                                 "BSP=Custom\n"
                                 "  bspcmd = -meta  \n"
                                 "VIS = 2\n"
                                 "VISCmd = \" -fast\"\n"
                                 "PauseAfterVis = True\n"
                                 "PlayAfterBuild = 1\n"
                                 "; LIGHT stays as it is\n"
                                 "LIGHTOptions = \"-fast,1\"\n"
                                 "LIGHTOptions = \"txt-bounce %t,2\"\n"
                                 "BSPCOptions = \"\"\n"
                                 "\n"
                                 "[Final build]\n"
                                 "GAMECmd = \" \"\n"
                                 "UseLogging = 0\n";

// The search goes on one character after each hit, so overlapping matches count as well: "aa" in
// "aaa" gives 2.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Joins the names in the book's order, so one comparison checks both which profiles there are and
// how they are ordered. An empty book gives an empty string.
std::string Names(const ProfileBook& book)
{
    std::string names;
    for (const std::string& name : book.Names())
        names += (names.empty() ? "" : "|") + name;
    return names;
}

} // namespace

TEST(ProfileBook, ReadsWhatAPersonWrites)
{
    const ProfileBook book = ProfileBook::Parse(kHandWritten);
    EXPECT_TRUE(book.Problems().empty());
    EXPECT_EQ(Names(book), "Fast|Final build");
    const Profile* fast = book.Find("Fast");
    ASSERT_TRUE(fast);
    // The index is the stage: 0 for BSP, 1 for VIS, 2 for LIGHT.
    EXPECT_EQ(fast->modes[0], build::StageMode::Custom);
    // The file says "VIS = 2": a mode may be given as a number, and 2 is read as Custom.
    EXPECT_EQ(fast->modes[1], build::StageMode::Custom);
    // A mode that isn't in the file has no value at all, which is kept apart from an explicit
    // None.
    EXPECT_FALSE(fast->modes[2].has_value());
    // Typed without its leading space, as the dialog never would.
    EXPECT_EQ(fast->commandTexts[0], " -meta");
    EXPECT_EQ(fast->commandTexts[1], " -fast");
    EXPECT_EQ(fast->pauses[1], true);
    // The same holds for the boxes: not named is something other than 0.
    EXPECT_FALSE(fast->pauses[0].has_value());
    EXPECT_EQ(fast->playAfterBuild, true);
    EXPECT_FALSE(fast->useLogging.has_value());
    // Option lines of one name add up in file order, whereas a second line for a single value such
    // as BSP is a problem.
    EXPECT_EQ(fast->options.at("LIGHT"), (std::vector<std::string>{"-fast,1", "txt-bounce %t,2"}));
    // Held with no entries: the stage's saved options are to be cleared.
    ASSERT_TRUE(fast->options.count("BSPC"));
    EXPECT_TRUE(fast->options.at("BSPC").empty());
    EXPECT_FALSE(fast->options.count("VIS"));
    const Profile* final = book.Find("Final build");
    ASSERT_TRUE(final);
    // The quotes are what keeps this lone space, as blanks around an unquoted value are dropped.
    EXPECT_EQ(final->gameCmd, " ");
    EXPECT_EQ(final->useLogging, false);
    EXPECT_FALSE(book.Find("fast")) << "names compare in exact letter case";
}

TEST(ProfileBook, RewritingKeepsCommentsAndReadsTheSame)
{
    const ProfileBook book = ProfileBook::Parse(kHandWritten);
    const std::string text = book.Text();
    EXPECT_NE(text.find("; my profiles\n"), std::string::npos);
    EXPECT_NE(text.find("; LIGHT stays as it is\n"), std::string::npos);
    // The hand-typed "  bspcmd = -meta  " comes back in the book's own form: usual letter case,
    // quotes, and the leading space put in.
    EXPECT_NE(text.find("BSPCmd = \" -meta\"\n"), std::string::npos);
    const ProfileBook again = ProfileBook::Parse(text);
    EXPECT_EQ(again.Text(), text) << "a second rewrite changes nothing";
    EXPECT_EQ(again.Find("Fast")->options.at("LIGHT"), book.Find("Fast")->options.at("LIGHT"));
    // "Held with no entries" has to survive the rewrite. If the empty line were dropped, at()
    // would throw here.
    EXPECT_TRUE(again.Find("Fast")->options.at("BSPC").empty());
}

TEST(ProfileBook, UnreadableLinesAreToldWithTheirNumbersAndKept)
{
    struct Case {
        const char* name;
        std::string text;
        // Counted from 1, so the line is found at index line - 1 after splitting.
        int line;
        std::string says;
        // The profiles still held after reading, joined by Names. It is empty where the name line
        // itself couldn't be read.
        std::string names;
    };
    // Each text must give exactly one problem. In "empty name" and "unclosed name" the BSP line
    // below the bad name is not told as well, although no profile holds it. The order counts too,
    // as two cases are used again by index after the loop.
    const Case cases[] = {
        {"outside a profile", "BSP = Custom\n[A]\n", 1, "stands outside a profile", "A"},
        {"no equals sign", "[A]\nBSP Custom\n", 2, "is no \"Name = value\" line", "A"},
        {"unknown name", "[A]\nFOG = 1\n", 2, "\"FOG\" is no value", "A"},
        {"bad mode", "[A]\nLIGHT = Sometimes\n", 2, "LIGHT must be None, Normal or Custom", "A"},
        {"bad box state", "[A]\nPauseAfterBSP = 2\n", 2, "PauseAfterBSP must be 0 or 1", "A"},
        {"twice", "[A]\nBSP = None\nBSP = Custom\n", 3, "given twice", "A"},
        {"option entry without value", "[A]\nVISOptions = \"-fast\"\n", 2, "needs an entry", "A"},
        {"same name again", "[A]\nBSP = None\n[A]\nBSP = Custom\n", 3, "profile named \"A\" already", "A"},
        {"empty name", "[]\nBSP = None\n", 1, "needs a name", ""},
        {"unclosed name", "[A\nBSP = None\n", 1, "ends with ']'", ""},
        {"name with a space around", "[ A]\n", 1, "start or end with a space", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileBook book = ProfileBook::Parse(c.text);
        ASSERT_EQ(book.Problems().size(), 1u);
        EXPECT_EQ(book.Problems()[0].line, c.line);
        EXPECT_NE(book.Problems()[0].Text().find(c.says), std::string::npos) << book.Problems()[0].Text();
        EXPECT_EQ(book.Problems()[0].Text().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
        EXPECT_EQ(Names(book), c.names);
        // The line told of comes back when the file is rewritten.
        const std::vector<std::string> lines = platform::SplitLines(c.text);
        EXPECT_NE(book.Text().find(lines[static_cast<std::size_t>(c.line - 1)] + "\n"), std::string::npos);
    }
    // The first of two values of the same name counts.
    EXPECT_EQ(ProfileBook::Parse(cases[5].text).Find("A")->modes[0], build::StageMode::None);
    // The second [A] block is not merged into the first either, so its "BSP = Custom" has no
    // effect.
    EXPECT_EQ(ProfileBook::Parse(cases[7].text).Find("A")->modes[0], build::StageMode::None);
}

// A value whose double quotes would change how the batch line it goes into
// is split: told with its line number and left out, a good line of the same
// name taken wherever it stands, and the broken line written back as it was.
TEST(ProfileBook, QuotesThatWouldChangeTheBatchLine)
{
    struct Case {
        const char* name;
        std::string body; // the lines of the profile [A]
        int line;         // of the one problem, counting "[A]" as 1; 0 for none
        std::string says;
        std::string held; // the line the profile's value is written as, empty when none is held
    };
    // What counts is whether the quotes pair up once the outer ones are off. From "\" -lightmapdir
    // \"lm dir\" -fast\"" two remain and the value is held; from "\" -fast\" -saveprt\"" one
    // remains and the line is told. A lone quote must not pass as both the opening and the closing
    // one. The text of an option is stricter: there even a pair is told, though the quotes around
    // %t belong to the option and may stay.
    const Case cases[] = {
        {"unclosed quote", "LIGHTCmd = \" -fast\n", 2, "LIGHTCmd opens a double quote it never closes", ""},
        {"unclosed above a good line", "LIGHTCmd = \" -fast\nLIGHTCmd = \" -fast -filter\"\n", 2,
         "never closes", "LIGHTCmd = \" -fast -filter\""},
        {"good line above an unclosed one", "LIGHTCmd = \" -fast -filter\"\nLIGHTCmd = \" -fast\n", 3,
         "never closes", "LIGHTCmd = \" -fast -filter\""},
        {"a lone quote", "GAMECmd = \"\n", 2, "never closes", ""},
        {"quote in the middle", "BSPCmd = -meta \"-v\n", 2, "BSPCmd holds a double quote it never closes", ""},
        {"quoted, a third quote inside", "VISCmd = \" -fast\" -saveprt\"\n", 2, "never closes", ""},
        {"game switches", "GAMECmd = \"+set sv_hostname \"my server\"\n", 2, "never closes", ""},
        {"paired quotes in the middle", "LIGHTCmd = \" -lightmapdir \"lm dir\" -fast\"\n", 0, "",
         "LIGHTCmd = \" -lightmapdir \"lm dir\" -fast\""},
        {"mode", "BSP = \"Custom\n", 2, "BSP opens a double quote", ""},
        {"unclosed option entry", "LIGHTOptions = \"-fast,1\n", 2, "never closes", ""},
        {"option key with its quotes", "LIGHTOptions = \"-lightmapdir \"%t\",1\"\n", 0, "",
         "LIGHTOptions = \"-lightmapdir \"%t\",1\""},
        {"quote in an option's text", "LIGHTOptions = \"txt-lightmapdir \"%t\",lm \"x\" dir\"\n", 2,
         "holds a double quote in the text of \"-lightmapdir \"%t\"\"", ""},
        {"quote in a number's text", "BSPOptions = \"txt-samplesize %t,1\"6\"\n", 2, "in the text of", ""},
        {"text without a quote", "LIGHTOptions = \"txt-lightmapdir \"%t\",lm dir\"\n", 0, "",
         "LIGHTOptions = \"txt-lightmapdir \"%t\",lm dir\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "[A]\n" + c.body;
        const ProfileBook book = ProfileBook::Parse(text);
        ASSERT_EQ(book.Problems().size(), c.line ? 1u : 0u) << (book.Problems().empty() ? "" : book.Problems()[0].Text());
        const std::string written = book.Text();
        // The value must stand right below "[A]", even where the broken line came first in the
        // input: held values are written ahead of lines that couldn't be read.
        if (!c.held.empty()) {
            EXPECT_NE(written.find("[A]\n" + c.held + "\n"), std::string::npos) << written;
        }
        if (c.line == 0)
            continue;
        EXPECT_EQ(book.Problems()[0].line, c.line);
        EXPECT_NE(book.Problems()[0].Text().find(c.says), std::string::npos) << book.Problems()[0].Text();
        const std::string broken = platform::SplitLines(text)[static_cast<std::size_t>(c.line - 1)];
        // Nothing of the broken line is taken in, and it is written back as it was.
        const std::string name = broken.substr(0, broken.find(' '));
        // The newline in front ties the match to the start of a line. The broken line alone gives
        // 1, and a held value of the same name makes it 2, so a broken value written out a second
        // time would be noticed.
        EXPECT_EQ(Count(written, "\n" + name + " = "), c.held.empty() ? 1u : 2u) << written;
        EXPECT_NE(written.find("\n" + broken + "\n"), std::string::npos) << written;
        // Read again, the broken line is told for what it is, not as a second value.
        const ProfileBook again = ProfileBook::Parse(written);
        ASSERT_EQ(again.Problems().size(), 1u);
        EXPECT_NE(again.Problems()[0].Text().find(c.says), std::string::npos) << again.Problems()[0].Text();
        // Writing what was just read must change nothing, or the broken line would move or
        // multiply with each save.
        EXPECT_EQ(again.Text(), written);
    }
}

// Save takes the stored switches and option states into a profile; what
// a file can't hold is named before anything is written.
TEST(ProfileBook, ValuesTheFileCantHoldAreNamedBeforeSaving)
{
    BuildChoices choices;
    choices.modes = {build::StageMode::Custom, build::StageMode::Normal, build::StageMode::Custom,
                     build::StageMode::None};
    // As an older version stored it from a broken line.
    choices.commandTexts = {" -meta", "", " \" -fast", ""};
    // Stage names are filled up with spaces to five characters before the colon, hence "BSP  :".
    // Only the second entry is at fault, for the quotes around x in its text.
    std::vector<std::string> saved = {"LIGHT:-lightmapdir \"%t\",1", "LIGHT:txt-lightmapdir \"%t\",lm \"x\" dir",
                                      "BSP  :txt-samplesize %t,16"};
    const Profile stale = Capture("P", choices, saved);
    const std::vector<std::string> problems = ValueProblems(stale);
    // Two are expected: the single quote in the LIGHT switches and the quoted x in the option's
    // text. The paired quotes around %t are no problem.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("LIGHTCmd holds a double quote it never closes", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("LIGHTOptions holds a double quote in the text of", 0), 0u) << problems[1];
    // Written all the same, each would come back as a line that can't be read.
    ProfileBook book;
    // Put doesn't refuse such a profile and the bad values do reach the text, so a caller has to
    // ask ValueProblems before saving.
    book.Put(stale);
    EXPECT_EQ(ProfileBook::Parse(book.Text()).Problems().size(), problems.size());

    // The quotes around "lm dir" are paired now, which a switch text may hold. The option's text
    // below loses its quotes altogether.
    choices.commandTexts[2] = " -fast -lightmapdir \"lm dir\"";
    saved[1] = "LIGHT:txt-lightmapdir \"%t\",lm dir";
    const Profile mended = Capture("P", choices, saved);
    EXPECT_TRUE(ValueProblems(mended).empty());
    // The name is the same, so this replaces the stale profile. Had any of its lines stayed
    // behind, the next reading would report problems.
    book.Put(mended);
    const ProfileBook read = ProfileBook::Parse(book.Text());
    EXPECT_TRUE(read.Problems().empty());
    EXPECT_EQ(read.Find("P")->commandTexts, mended.commandTexts);
    EXPECT_EQ(read.Find("P")->options, mended.options);
}

TEST(ProfileBook, PutReplacesInPlaceAndRemoveTakesOnlyItsBlock)
{
    // With [Last] added, "Final build" stands in the middle, so a Put that removed it and appended
    // it again would show in the order of the names.
    ProfileBook book = ProfileBook::Parse(kHandWritten + "[Last]\nBSP = None\n");
    // A copy, so the book stays as it is until Put is called.
    Profile changed = *book.Find("Final build");
    changed.modes[3] = build::StageMode::Normal;
    book.Put(changed);
    Profile added;
    added.name = "Added";
    added.playAfterBuild = false;
    book.Put(added);
    EXPECT_EQ(Names(book), "Fast|Final build|Last|Added");
    EXPECT_EQ(ProfileBook::Parse(book.Text()).Find("Final build")->modes[3], build::StageMode::Normal);
    EXPECT_TRUE(book.Remove("Fast"));
    // The name is gone by now, and removing an unknown one is answered with false rather than an
    // error.
    EXPECT_FALSE(book.Remove("Fast"));
    EXPECT_EQ(Names(book), "Final build|Last|Added");
    const std::string text = book.Text();
    EXPECT_NE(text.find("; my profiles"), std::string::npos) << "the lines before the first profile stay";
    EXPECT_EQ(text.find("; LIGHT stays as it is"), std::string::npos) << "a comment inside a profile goes with it";
}

TEST(ProfileBook, ANewFileExplainsItself)
{
    ProfileBook book;
    Profile p;
    p.name = "Mine";
    p.modes[0] = build::StageMode::Normal;
    book.Put(p);
    const std::string text = book.Text();
    EXPECT_EQ(text.rfind("; Orvane's compile profiles", 0), 0u);
    // BSP follows the name line directly, and it is the only value that was set.
    EXPECT_NE(text.find("[Mine]\nBSP = Normal\n"), std::string::npos);
    // The explaining lines at the top must themselves be readable as comments.
    EXPECT_TRUE(ProfileBook::Parse(text).Problems().empty());
}

TEST(ProfileBook, FileIsRewrittenWholeAndAReadOnlyOneIsLeftAlone)
{
    TempFolder folder;
    const auto file = folder / ProfilesFileName;
    ProfileBookRead missing = ReadProfileBook(file);
    // A missing file is no failure: ok stays true, exists tells the difference, and the book is
    // empty and usable.
    EXPECT_TRUE(missing.ok);
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.book.Names().empty());

    WriteFile(file, "[A]\r\nBSP = None\r\nnonsense\r\n");
    ProfileBookRead read = ReadProfileBook(file);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.book.Problems().size(), 1u);
    EXPECT_EQ(read.book.Problems()[0].line, 3);
    Profile b;
    b.name = "B";
    read.book.Put(b);
    EXPECT_EQ(WriteProfileBook(file, read.book), "");
    // The "\r\n" endings are written back as "\n", the unreadable line stays in the block of A,
    // and a blank line parts the blocks. B has no values, so its name line is all there is of it.
    EXPECT_EQ(ReadFile(file), "[A]\nBSP = None\nnonsense\n\n[B]\n");

    // On POSIX systems, putting a new file in place of this one needs write access to the folder
    // only, so the file's own read-only state wouldn't stop a replacement by itself.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // Changes only the book in memory, which makes the text to be written differ from the file, so
    // an unwanted write would show below.
    read.book.Remove("A");
    // A failed write is told by a message naming the file, where success gave an empty string.
    EXPECT_NE(WriteProfileBook(file, read.book).find(file.string()), std::string::npos);
    EXPECT_EQ(ReadFile(file), "[A]\nBSP = None\nnonsense\n\n[B]\n");
}
