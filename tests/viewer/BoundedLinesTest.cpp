#include "BoundedLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using viewer::BoundedLines;
using viewer::BoundedLinesLimits;

namespace {

struct Shown {
    std::string text;  // what a view would hold after every piece
    bool cleared = false;
};

// Takes everything in pieces of `piece` bytes, applying each to a view that
// keeps the newest maxLines lines, as a text view with a block limit does.
Shown Drain(BoundedLines& lines, Shown view = {}, std::size_t piece = 1 << 20)
{
    while (lines.Pending()) {
        BoundedLines::Piece p = lines.Take(piece);
        if (p.clearFirst) {
            view.text.clear();
            view.cleared = true;
        }
        view.text += p.text;
        while (static_cast<std::size_t>(std::count(view.text.begin(), view.text.end(), '\n')) >
               lines.Limits().maxLines)
            view.text.erase(0, view.text.find('\n') + 1);
    }
    return view;
}

struct LinesCase {
    const char* name;
    std::vector<std::string> appends;
    std::string shown;
    BoundedLinesLimits limits;
};

class Lines : public testing::TestWithParam<LinesCase> {};

TEST_P(Lines, ShowTheTextAsTheViewMustReceiveIt)
{
    const LinesCase& c = GetParam();
    BoundedLines whole(c.limits);
    for (const std::string& a : c.appends)
        whole.Append(a);
    EXPECT_EQ(Drain(whole).text, c.shown);

    // Byte by byte, taken in pieces of three bytes, gives the same.
    BoundedLines bytes(c.limits);
    std::string all;
    for (const std::string& a : c.appends)
        all += a;
    Shown view;
    for (char b : all) {
        bytes.Append(std::string(1, b));
        view = Drain(bytes, view, 3);
    }
    EXPECT_EQ(view.text, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    testing::Values(
        LinesCase{"LineEnds", {"a\r\nb\rc\nd"}, "a\nb\nc\nd", {}},
        LinesCase{"CrLfCutBetweenAppends", {"a\r", "\nb\r", "\r\nc"}, "a\nb\n\nc", {}},
        LinesCase{"LongLineBroken", {"abcdefghij", "klm\nno"}, "abcdefgh\nijklm\nno", {10, 8}},
        // é is two bytes: never split by a break.
        LinesCase{"BreakKeepsCharactersWhole", {"abcdefg\xc3\xa9xyz"}, "abcdefg\xc3\xa9\nxyz", {10, 8}},
        LinesCase{"FourByteCharacterAtTheBreak", {"abcdefg\xf0\x9f\x98\x80z"}, "abcdefg\xf0\x9f\x98\x80\nz", {10, 8}},
        LinesCase{"ExactlyFullLine", {"abcdefgh", "\nij"}, "abcdefgh\nij", {10, 8}},
        LinesCase{"NewestLinesOnly", {"1\n2\n3\n4\n5\n"}, "3\n4\n5\n", {3, 8}},
        LinesCase{"BytesThatAreNoUtf8", {std::string(20, '\x80')}, std::string(8, '\x80') + "\n" +
                                                                      std::string(8, '\x80') + "\n" +
                                                                      std::string(4, '\x80'), {10, 8}}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(BoundedLines, TextThatRunsAheadIsCutToTheNewestLinesAndTheViewStartsAfresh)
{
    BoundedLines lines({3, 100});
    lines.Append("old\n");
    Shown view = Drain(lines);
    EXPECT_EQ(view.text, "old\n");
    EXPECT_FALSE(view.cleared);

    lines.Append("a\nb\nc\nd\ne");
    view = Drain(lines, view);
    EXPECT_TRUE(view.cleared);
    // Three whole lines and the one still being written.
    EXPECT_EQ(view.text, "b\nc\nd\ne");
    EXPECT_EQ(lines.DroppedLines(), 1u);
}

TEST(BoundedLines, OneHugeMessageWaitsInBoundedMemory)
{
    BoundedLines lines({100, 50});
    const std::string block(1 << 16, 'x');
    for (int i = 0; i < 160; ++i) // 10 MiB without a line end
        lines.Append(block);
    // The newest whole lines and the one being written.
    EXPECT_LE(lines.PendingBytes(), 101u * 51u);
    const Shown view = Drain(lines, {}, 1000);
    std::size_t count = 0;
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = view.text.find('\n', start)) != std::string::npos; start = end + 1) {
        ++count;
        longest = std::max(longest, end - start);
    }
    EXPECT_LE(count, 100u);
    EXPECT_EQ(longest, 50u);
}

// Text that runs far ahead of the view is read at once, its older lines
// only counted: what the view gets, and the lines counted as dropped, are
// those of the same text taken a byte at a time. Line ends of every kind
// (one cut between two appends), lines broken in the middle of a character,
// and a line the view has half taken when the rush comes.
TEST(BoundedLines, ARushReadAtOnceShowsAndCountsAsTakenByteByByte)
{
    const BoundedLinesLimits limits{5, 8};
    const std::string before = "half a line";
    std::string rush;
    for (int i = 0; i < 40; ++i) {
        rush += "l" + std::to_string(i);
        rush += i % 7 == 3 ? "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" : "";
        rush += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\r" : "\n";
    }
    rush += "tail\r";

    BoundedLines atOnce(limits);
    atOnce.Append(before);
    Shown viewAtOnce = Drain(atOnce, {}, 4);
    atOnce.Append(rush.substr(0, rush.size() / 2));
    atOnce.Append(rush.substr(rush.size() / 2));
    atOnce.Append("\nlast");
    viewAtOnce = Drain(atOnce, viewAtOnce);

    BoundedLines byByte(limits);
    Shown viewByByte;
    for (char b : before + rush + "\nlast") {
        byByte.Append(std::string(1, b));
        viewByByte = Drain(byByte, viewByByte, 1 << 20);
    }
    // The view taken a byte at a time keeps every line; only the newest
    // are compared.
    EXPECT_TRUE(viewAtOnce.cleared);
    EXPECT_EQ(viewAtOnce.text, "l37\nl38\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\nl39\ntail\nlast");
    EXPECT_TRUE(viewByByte.text.ends_with(viewAtOnce.text));

    // Without a view taking each line as it comes, the two ways drop the
    // same lines, lines that waited before the rush among them.
    BoundedLines whole(limits);
    BoundedLines bytes(limits);
    whole.Append("w1\nw2\n" + before);
    EXPECT_EQ(whole.PendingBytes(), std::string("w1\nw2\nhalf a l\nine").size()); // read into lines
    whole.Append(rush + "\nlast");
    for (char b : "w1\nw2\n" + before + rush + "\nlast") {
        bytes.Append(std::string(1, b));
        (void)bytes.PendingBytes();
    }
    EXPECT_EQ(whole.DroppedLines(), bytes.DroppedLines());
    EXPECT_EQ(Drain(whole).text, Drain(bytes).text);
}

TEST(BoundedLines, ClearDropsWhatWaitsAndStartsANewLine)
{
    BoundedLines lines({10, 8});
    lines.Append("abcdef\r");
    lines.Clear();
    EXPECT_FALSE(lines.Pending());
    lines.Append("\nabcdefgh");
    EXPECT_EQ(Drain(lines).text, "\nabcdefgh");
}

} // namespace
