// The options dialog's layout, in twips, with made-up caption widths.
#include "OptionsLayout.h"

#include <gtest/gtest.h>

#include <map>

using namespace options;

namespace {

// Captions of these tests carry their width: "w1000" measures 1000 twips.
int Width(const std::string& caption)
{
    // Reads the number behind the last "w", so words may stand before it: "Patch shadows w1000"
    // gives 1000. A caption without a "w" is parsed from its start, and std::stoi throws if no
    // number is there.
    return std::stoi(caption.substr(caption.rfind('w') + 1));
}

// Runs the lines through the real section reader, so NormalCmd and comment lines can be passed in
// as well. No closing brace is added, because an open section runs to the end of the lines. The
// same measure serves for both width functions.
OptionsLayout Lay(const std::vector<std::string>& lines, const std::vector<SavedEntry>& saved = {})
{
    std::vector<std::string> file = {"LIGHT", "{"};
    file.insert(file.end(), lines.begin(), lines.end());
    return ComputeOptionsLayout(ReadStageDefinitions(file, "LIGHT"), saved, Width, Width);
}

struct Size {
    int width;
    int height;
    bool operator==(const Size&) const = default;
};

// Bundles both sizes so that one comparison covers them.
Size DialogSize(const OptionsLayout& l)
{
    return {l.dialogWidth, l.dialogHeight};
}

// These distances hold for any dialog that was laid out: the frame and buttons depend only on the
// final size, so they have to be set after the smallest size is applied. Cancel is placed from the
// right edge and Save 900 to the left of it.
void ExpectFinishing(const OptionsLayout& l)
{
    EXPECT_EQ(l.frameWidth, l.dialogWidth - 240);
    EXPECT_EQ(l.frameHeight, l.dialogHeight - 675);
    EXPECT_EQ(l.saveTop, l.frameHeight + 50);
    EXPECT_EQ(l.cancelTop, l.saveTop);
    EXPECT_EQ(l.cancelLeft, l.dialogWidth - 1035);
    EXPECT_EQ(l.saveLeft, l.cancelLeft - 900);
}

TEST(OptionsLayout, SmallestDialogs)
{
    // Neither a column break nor captions alone add to the size, so both cases end at the smallest
    // dialog. Its Cancel button is at 1995 - 1035 = 960 and Save at 960 - 900 = 60.
    for (const auto& lines : std::vector<std::vector<std::string>>{{"NewColumn"}, {"LabelLine(w300)", "LabelLine(w500)"}}) {
        OptionsLayout l = Lay(lines);
        ASSERT_TRUE(l.laidOut);
        EXPECT_EQ(DialogSize(l), (Size{1995, 1300}));
        EXPECT_EQ(l.cancelLeft, 960);
        EXPECT_EQ(l.saveLeft, 60);
        EXPECT_EQ(l.saveTop, 675);
        ExpectFinishing(l);
    }
    OptionsLayout captions = Lay({"LabelLine(w300)", "LabelLine(w500)"});
    ASSERT_EQ(captions.captions.size(), 2u);
    EXPECT_EQ(captions.captions[1].left, 250);
    // One row below the first caption: 300 + 245.
    EXPECT_EQ(captions.captions[1].top, 545);
    EXPECT_EQ(captions.captions[1].width, 500);
}

TEST(OptionsLayout, NothingLaidOut)
{
    // An empty section and one with only skipped lines count the same, unlike a lone NewColumn,
    // which does give a dialog.
    EXPECT_FALSE(Lay({}).laidOut);
    EXPECT_FALSE(Lay({"NormalCmd(-fast)", "; only a comment"}).laidOut);
}

TEST(OptionsLayout, OneCheckOptionRaisedToTheSmallestWidth)
{
    OptionsLayout l = Lay({"ChkButton(w1000,-a,0)"});
    ASSERT_EQ(l.options.size(), 1u);
    EXPECT_EQ(l.options[0].left, 250);
    EXPECT_EQ(l.options[0].top, 300);
    // A check box is 400 wider than its caption.
    EXPECT_EQ(l.options[0].width, 1400);
    EXPECT_EQ(l.options[0].tabIndex, 0);
    // The height is the bottom of the only row plus 800: 300 + 245 + 800 = 1345, already above the
    // smallest height of 1300.
    EXPECT_EQ(DialogSize(l), (Size{1995, 1345})); // 1400 + 250 + 220 = 1870, raised
    EXPECT_EQ(l.saveTop, 720);
    ExpectFinishing(l);
}

TEST(OptionsLayout, ColumnsTakeTheirWidthFromTheirSlots)
{
    OptionsLayout two = Lay({"ChkButton(w1000,-a,0)", "NewColumn", "ChkButton(w500,-b,0)"});
    // The next column starts 100 to the right of the widest check box: 250 + 1400 + 100. The
    // dialog then ends at 1750 + 900 + 220 = 2870.
    EXPECT_EQ(two.options[1].left, 1750);
    EXPECT_EQ(two.dialogWidth, 2870);

    // The third column uses the shared slot, which already holds 1900.
    OptionsLayout three = Lay({"ChkButton(w1000,-a,0)", "NewColumn", "ChkButton(w1500,-b,0)", "NewColumn",
                               "ChkButton(w500,-c,0)"});
    EXPECT_EQ(three.options[1].left, 1750);
    EXPECT_EQ(three.options[2].left, 3750);
    // With its own width of 900 the last column would end at 4870. It gets the 1900 left by the
    // second one instead: 3750 + 1900 + 220.
    EXPECT_EQ(three.dialogWidth, 5870);
    EXPECT_EQ(three.options[2].top, 300);
}

TEST(OptionsLayout, TextFieldsOfAColumnShareTheirLeftEdge)
{
    OptionsLayout l = Lay({"ChkBtnTxt(w600,-bounce %t,0,2)", "ChkBtnTxt(w900,-threads %t,1,4)", "NewColumn",
                           "ChkBtnTxt(w200,-x %t,0,1,20)"});
    ASSERT_EQ(l.options.size(), 3u);
    // Both fields stand at the right edge of the wider check box, 900 + 400 = 1300, though the
    // first one alone needs only 1000.
    EXPECT_EQ(l.options[0].textLeft, 250 + 1300);
    EXPECT_EQ(l.options[1].textLeft, 250 + 1300);
    EXPECT_EQ(l.options[0].textTop, 260);
    // A row with a text field is 300 high, not 245, and the field sits 40 above its check box: 300
    // + 300 - 40.
    EXPECT_EQ(l.options[1].textTop, 560);
    // The text field takes a tab position of its own right after its check box, so the next option
    // skips one number.
    EXPECT_EQ(l.options[1].tabIndex, 2);
    EXPECT_EQ(l.options[0].textWidth, 915);
    // Second column: X = 250 + (1300 + 915 + 100) + 100.
    EXPECT_EQ(l.options[2].left, 2665);
    EXPECT_EQ(l.options[2].textLeft, 2665 + 600);
    EXPECT_EQ(l.options[2].textWidth, 300);
    EXPECT_EQ(l.options[2].tabIndex, 4);
    // The height comes from the taller first column, 300 + 2 * 300 = 900, not from the last one.
    EXPECT_EQ(DialogSize(l), (Size{1000 + 2665 + 220, 900 + 800}));
}

TEST(OptionsLayout, CaptionLineBelowTheLastOptionDoesNotCount)
{
    OptionsLayout l = Lay({"ChkButton(w100,-a,0)", "LabelLine(w100)", "NewColumn", "LabelLine(w100)"});
    // The option ends at 545, and the height is 545 + 800. The caption below it starts at 545 and
    // would end at 790, but isn't counted.
    EXPECT_EQ(l.dialogHeight, 1345);
    EXPECT_EQ(l.captions[0].top, 545);
}

TEST(OptionsLayout, LightDialogInTwoColumns)
{
    const std::vector<std::string> section = {
        "NormalCmd(-fast)",
        "; switches offered in the LIGHT options dialog",
        "LabelLine(Quality w600)",
        "ChkButton(Fast w300,-fast,1,Quick lighting\\nfor test builds)",
        "ChkButton(Filter w400,-filter,0)",
        "ChkBtnTxt(Bounce w500,-bounce %t,0,2,40,Radiosity passes, 0 switches it off)",
        "NewColumn",
        "LabelLine(Extras w500)",
        "ChkButton(Patch shadows w1000,-patchshadows,0)",
        "ChkButton(Shade angles w900,-shade %i,1)",
        "}",
    };
    OptionsLayout l = Lay(section);
    ASSERT_EQ(l.options.size(), 5u);
    ASSERT_EQ(l.captions.size(), 2u);
    // The jump from tab 2 to 4 leaves 3 for Bounce's text field. The second column starts at 250 +
    // (900 + 600 + 100) + 100 = 1950.
    struct Expected {
        int left, top, width, tab;
        bool checked;
    } want[] = {{250, 545, 700, 0, true}, {250, 790, 800, 1, false}, {250, 1035, 900, 2, false},
                {1950, 545, 1400, 4, false}, {1950, 790, 1300, 5, true}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l.options[i].left, want[i].left) << i;
        EXPECT_EQ(l.options[i].top, want[i].top) << i;
        EXPECT_EQ(l.options[i].width, want[i].width) << i;
        EXPECT_EQ(l.options[i].tabIndex, want[i].tab) << i;
        EXPECT_EQ(l.options[i].checked, want[i].checked) << i;
        EXPECT_EQ(l.options[i].hasTextField, i == 2) << i;
    }
    EXPECT_EQ(l.options[2].textLeft, 1150);
    EXPECT_EQ(l.options[2].textTop, 995);
    EXPECT_EQ(l.options[2].textWidth, 600); // 40 pixels
    EXPECT_EQ(l.options[2].text, "2");
    EXPECT_EQ(l.captions[0].left, 250);
    EXPECT_EQ(l.captions[0].top, 300);
    EXPECT_EQ(l.captions[1].left, 1950);
    EXPECT_EQ(l.captions[1].top, 300);
    // The width is 1950 + 1400 + 220. The height comes from the first column, whose text row ends
    // at 1035 + 300 = 1335, plus 800.
    EXPECT_EQ(DialogSize(l), (Size{3570, 2135}));
    EXPECT_EQ(l.saveLeft, 1635);
    EXPECT_EQ(l.cancelLeft, 2535);
    EXPECT_EQ(l.saveTop, 1510);
    ExpectFinishing(l);

    // Saved entries come before the defaults.
    OptionsLayout saved = Lay(section, {{"-bounce %t", "1"}, {"txt-bounce %t", "4"}, {"-shade %i", "0"}});
    EXPECT_TRUE(saved.options[2].checked);
    EXPECT_EQ(saved.options[2].text, "4");
    EXPECT_FALSE(saved.options[4].checked);
    // Fast has no saved entry here, so its default tick stays although other options were
    // restored.
    EXPECT_TRUE(saved.options[0].checked);
}

TEST(OptionsLayout, WidthFieldInPixels)
{
    EXPECT_EQ(TextFieldWidthTwips("40"), 600);
    // A pixel is 15 twips, and the result is rounded: 30.5 * 15 = 457.5 gives 458.
    EXPECT_EQ(TextFieldWidthTwips(" 30.5 "), 458);
    // Each of these leaves the standard width in place. "0.01" is positive but rounds to no twips,
    // "2184.5" comes to 32767.5 and is past the limit, and exponents are not accepted.
    for (const char* ignored : {"", "abc", "40px", "0", "-5", "0.01", "2184.5", "1e3"})
        EXPECT_EQ(TextFieldWidthTwips(ignored), std::nullopt) << ignored;
}

TEST(OptionsLayout, WidthThatWouldOverflowKeepsTheStandardWidth)
{
    // 2100 pixels are 31500 twips: the dialog would be 250 + 1400 + 31500 +
    // 100 + 220 twips wide.
    OptionsLayout l = Lay({"ChkBtnTxt(w1000,-a %t,1,2,2100)", "ChkButton(w100,-b,0)"});
    ASSERT_EQ(l.options.size(), 2u);
    // Falling back to the standard width is enough to make the option fit, so nothing is dropped
    // and the second option is still laid out.
    EXPECT_FALSE(l.truncated);
    EXPECT_EQ(l.options[0].textWidth, 915);
    EXPECT_EQ(l.dialogWidth, 1400 + 915 + 100 + 250 + 220);
}

TEST(OptionsLayout, DefinitionsPastTheLimitAreLeftOut)
{
    // Rows: the dialog's height B + 800 stays within 32767.
    std::vector<std::string> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back("ChkButton(w100,-o" + std::to_string(i) + ",0)");
    OptionsLayout tall = Lay(rows);
    EXPECT_TRUE(tall.truncated);
    // With 129 rows the height is 32705; another 245 would make 32950 and pass the limit.
    ASSERT_EQ(tall.options.size(), 129u);
    EXPECT_EQ(tall.dialogHeight, 300 + 129 * 245 + 800);

    // Columns: the dialog's width W + X + 220 stays within 32767.
    std::vector<std::string> columns;
    for (int i = 0; i < 20; ++i) {
        columns.push_back("ChkButton(w4600,-c" + std::to_string(i) + ",0)");
        columns.push_back("NewColumn");
    }
    OptionsLayout wide = Lay(columns);
    EXPECT_TRUE(wide.truncated);
    // The sixth column ends at 25750 + 5000 + 220 = 30970. A seventh would start at 30850 and need
    // 36070.
    ASSERT_EQ(wide.options.size(), 6u); // columns of 5000 + 100 from X = 250
    EXPECT_EQ(wide.options[5].left, 250 + 5 * 5100);
    EXPECT_LE(wide.dialogWidth, kMaxTwips);

    // Aligning a column's text fields counts as well: the second option's
    // 1000-pixel field fits beside its own check box, but not once it is
    // moved to the right edge of the first one; it keeps the standard width.
    OptionsLayout aligned = Lay({"ChkBtnTxt(w20000,-a %t,0,1)", "ChkBtnTxt(w100,-b %t,0,1,1000)"});
    EXPECT_FALSE(aligned.truncated);
    ASSERT_EQ(aligned.options.size(), 2u);
    EXPECT_EQ(aligned.options[1].textWidth, 915);
    EXPECT_EQ(aligned.options[1].textLeft, 20650);
    EXPECT_EQ(aligned.dialogWidth, 20400 + 915 + 100 + 250 + 220);

    OptionsLayout none = Lay({"ChkButton(w40000,-a,0)"});
    // When even the first option doesn't fit, both flags matter: something was left out, and there
    // is nothing to show.
    EXPECT_TRUE(none.truncated);
    EXPECT_FALSE(none.laidOut);
}

} // namespace
