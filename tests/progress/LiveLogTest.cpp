// The live log's lines: pieces put together, levels kept apart, select
// lines, and the bound on what is kept.

#include "LiveLog.h"

#include <gtest/gtest.h>

using namespace progress;
using feedback::StageEvent;
using feedback::StageEventKind;

namespace {

// Feeds stage events to a LiveLog and compares the lines it keeps. Text pieces of one level grow a
// line until a line break, a change of level or EndLine finishes it, and a select event then marks
// the line finished last. Lines are read through two views, the whole log and the flagged lines of
// warnings and errors, which share their line objects but are bounded apart.
StageEvent Text(int level, const std::string& text)
{
    StageEvent e;
    e.kind = StageEventKind::Text;
    e.level = level;
    e.text = text;
    return e;
}

StageEvent Phase(const std::string& name)
{
    StageEvent e;
    e.kind = StageEventKind::Phase;
    // The name travels in the same field as ordinary text, so the log has to go by the kind to
    // keep it out of the lines.
    e.text = name;
    return e;
}

// Comes after the text line it belongs to; -1 stands for no entity or no brush.
StageEvent Select(long entity, long brush)
{
    StageEvent e;
    e.kind = StageEventKind::Select;
    e.level = 2;
    e.entity = entity;
    e.brush = brush;
    return e;
}

// "level:text" per line kept in the view.
std::vector<std::string> Shown(const LiveLog& log, bool flagged = false)
{
    std::vector<std::string> lines;
    for (const auto& line : log.View(flagged))
        lines.push_back(std::to_string(line->level) + ":" + line->text);
    return lines;
}

TEST(LiveLog, PiecesBecomeLines)
{
    struct Case {
        const char* name;
        std::vector<StageEvent> events;
        std::vector<std::string> all;
        std::vector<std::string> flagged;
    };
    // In the dots case "0..." stays open and two more pieces extend it. In the level case "half "
    // has no line break, yet the warning ends it, and "rest" starts anew instead of joining it. A
    // phase between "x" and "y" leaves the line open.
    const Case cases[] = {
        {"progress dots grow one line", {Text(1, "--- Light ---\n0..."), Text(1, "1...2..."), Text(1, " (3)\n")},
         {"1:--- Light ---", "1:0...1...2... (3)"}, {}},
        {"empty lines stay; carriage returns go", {Text(1, "a\r\n\nb\n")}, {"1:a", "1:", "1:b"}, {}},
        {"a level change starts a line", {Text(1, "half "), Text(2, "WARNING: x\n"), Text(1, "rest\n")},
         {"1:half ", "2:WARNING: x", "1:rest"}, {"2:WARNING: x"}},
        {"blank warning lines are not flagged", {Text(3, "************ ERROR ************\n\n")},
         {"3:************ ERROR ************", "3:"}, {"3:************ ERROR ************"}},
        {"other events are no text", {Text(1, "x"), Phase("P"), Text(1, "y\n")}, {"1:xy"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveLog log;
        for (const StageEvent& e : c.events)
            log.Add(e);
        EXPECT_EQ(Shown(log), c.all);
        EXPECT_EQ(Shown(log, true), c.flagged);
    }
}

TEST(LiveLog, EndOfAStreamFinishesItsLine)
{
    LiveLog log;
    log.Add(Text(1, "working"));
    // Without this the next piece, being of the same level, would continue the line as
    // "workingnext stage".
    log.EndLine();
    log.Add(Text(1, "next stage\n"));
    EXPECT_EQ(Shown(log), (std::vector<std::string>{"1:working", "1:next stage"}));
}

TEST(LiveLog, SelectLinesNameTheirEntityAndBrush)
{
    LiveLog log;
    log.Add(Text(2, "Entity 2, Brush 0: Entity leaked\n"));
    // The text before it ended in a line break, so the finished line is the one marked.
    log.Add(Select(2, 0));
    log.Add(Text(2, "Entity 7: no brush\n"));
    log.Add(Select(7, -1));
    log.Add(Text(2, "WARNING: no select\n"));
    const auto& lines = log.View(true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(LiveLog::SelectionText(*lines[0]), "Entity 2, Brush 0");
    EXPECT_EQ(LiveLog::SelectionText(*lines[1]), "Entity 7");
    EXPECT_EQ(LiveLog::SelectionText(*lines[2]), "");
    EXPECT_EQ(LiveLog::SelectionText(*log.View(false)[0]), "Entity 2, Brush 0") << "one line in both views";

    // A select without a line before it, or naming nothing, marks nothing.
    LiveLog other;
    // Three selects that must do nothing: one on an empty log, one while "open" is still
    // unfinished, and one after it is finished that names neither entity nor brush.
    other.Add(Select(1, 1));
    other.Add(Text(2, "open"));
    other.Add(Select(1, 1));
    other.Add(Text(2, "\n"));
    other.Add(Select(-1, -1));
    EXPECT_EQ(LiveLog::SelectionText(*other.View(false)[0]), "");
}

TEST(LiveLog, KeepsTheNewestLinesOfEachViewWithinItsBound)
{
    LiveLog log(5);
    // Gives 100 plain lines and ten warnings, 110 in all. The last five of the whole log hold no
    // warning, so the flagged view must keep its own five, from 50 to 90.
    for (int i = 0; i < 100; ++i) {
        log.Add(Text(1, "line " + std::to_string(i) + "\n"));
        if (i % 10 == 0)
            log.Add(Text(2, "warning " + std::to_string(i) + "\n"));
    }
    EXPECT_EQ(log.View(false).size(), 5u);
    // Counts lines since the start, with those dropped from the front.
    EXPECT_EQ(log.Started(false), 110u);
    EXPECT_EQ(Shown(log).back(), "1:line 99");
    EXPECT_EQ(Shown(log, true),
              (std::vector<std::string>{"2:warning 50", "2:warning 60", "2:warning 70", "2:warning 80", "2:warning 90"}));
    EXPECT_EQ(log.Started(true), 10u);
    // Numbers start at 0 and stay with their line: warning 50 is the sixth flagged line, number 5.
    // Numbers 5 to 9 are still kept.
    EXPECT_EQ(log.LineNumber(true, 5)->text, "warning 50");
    EXPECT_EQ(log.LineNumber(true, 4), nullptr) << "gone from the front";
    EXPECT_EQ(log.LineNumber(true, 10), nullptr) << "not there yet";

    // One endless line is cut.
    LiveLog one;
    // 100,000 characters and no line break. What passes the limit is dropped and must not open a
    // second line.
    for (int i = 0; i < 1000; ++i)
        one.Add(Text(1, std::string(100, 'x')));
    ASSERT_EQ(one.View(false).size(), 1u);
    // The three extra bytes are the ellipsis in UTF-8 that marks the cut.
    EXPECT_LE(one.View(false)[0]->text.size(), LiveLog::kMaxLineLength + 3);
    EXPECT_EQ(one.View(false)[0]->text.substr(one.View(false)[0]->text.size() - 3), "\xE2\x80\xA6");
}

} // namespace
