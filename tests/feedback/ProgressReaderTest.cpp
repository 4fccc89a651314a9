// The stage event reader over recorded compiler streams and made-up ones.

#include "FeedbackFrames.h"
#include "ProgressReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using feedback::ProgressReader;
using feedback::ProgressReaderLimits;
using feedback::StageEvent;
using feedback::StageEventKind;

using testsupport::Frame;

namespace {

using Events = std::vector<StageEvent>;
using Lines = std::vector<std::string>;

// Opened in binary so that length headers and line ends arrive unchanged. A file that can't be
// opened gives an empty string, not an error, so a caller has to check for that itself.
std::string ReadStream(const std::string& name)
{
    std::ifstream in(std::string(ORVANE_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The payload of a framed stream, without the length headers.
std::string Unframed(const std::string& stream)
{
    // Each frame is a four-byte length, lowest byte first, followed by that many bytes of payload.
    // The loop ends once fewer than four bytes are left.
    std::string text;
    std::size_t i = 0;
    while (i + 4 <= stream.size()) {
        std::size_t n = 0;
        // Runs from the highest byte down to the lowest: header bytes 05 01 00 00 give 0, 0, 1 and
        // then 1 * 256 + 5 = 261. The cast to unsigned char keeps bytes above 127 from turning
        // negative.
        for (int b = 3; b >= 0; --b)
            n = (n << 8) | static_cast<unsigned char>(stream[i + static_cast<std::size_t>(b)]);
        // substr stops at the end of the string, so a last frame cut short still gives the bytes
        // it has. The step below then moves i past the end and the loop finishes.
        text += stream.substr(i + 4, n);
        i += 4 + n;
    }
    return text;
}

const std::string kHeader = testsupport::kFeedbackHeader;

// The text goes in unescaped, so a case can put child elements such as a polyline, or entities,
// straight into the message.
std::string Message(int level, const std::string& text)
{
    return "<message level=\"" + std::to_string(level) + "\">" + text + "</message>";
}

// One line per event, text events left out, for comparing sequences.
std::string Describe(const StageEvent& e)
{
    // Large enough for the longest use, the three coordinates of a leak: %g writes at most 13
    // characters for a double, so " at " with three of them and two spaces takes 45 and the final
    // zero.
    char number[64];
    switch (e.kind) {
    case StageEventKind::Text:
        return "text" + std::to_string(e.level) + ":" + e.text;
    case StageEventKind::Phase:
        return "phase:" + e.text;
    case StageEventKind::Progress:
        // One decimal is enough because the figures count tenths: 9 dots in becomes 0.9.
        std::snprintf(number, sizeof number, "progress:%.1f", e.fraction);
        // Negative seconds mean that the run gave no time, and then nothing is added. With 12
        // seconds at full progress the line is "progress:1.0 (12s)".
        return number + (e.seconds >= 0 ? " (" + std::to_string(e.seconds) + "s)" : std::string());
    case StageEventKind::Warning:
        return "warning:" + e.text;
    case StageEventKind::Error:
        // The detail is an earlier warning that explains the error. A warning W followed by an
        // error E gives "error:E [W]".
        return "error:" + e.text + (e.detail.empty() ? "" : " [" + e.detail + "]");
    case StageEventKind::Leak:
        // The point is optional: a leak message without a readable polyline point is still
        // reported, just without a position.
        if (!e.point)
            return "leak:" + e.text;
        std::snprintf(number, sizeof number, " at %g %g %g", e.point->x, e.point->y, e.point->z);
        return "leak:" + e.text + number;
    case StageEventKind::Select:
        return "select:" + std::to_string(e.entity) + "," + std::to_string(e.brush) + ":" + e.text;
    case StageEventKind::CleanEnd:
        return "clean end";
    case StageEventKind::UncleanEnd:
        return "unclean end";
    }
    // Reached only by a kind that has no case above. A new kind of event needs its own case, or
    // sequences that contain it compare as "?".
    return "?";
}

// Text events are left out by default because their number depends on how the log was sent. Tests
// that care about where text is divided pass true.
Lines Described(const Events& events, bool withText = false)
{
    Lines lines;
    for (const StageEvent& e : events) {
        if (withText || e.kind != StageEventKind::Text)
            lines.push_back(Describe(e));
    }
    return lines;
}

// Takes the new events by value and moves their strings out, so the result of Feed or Close can be
// passed in directly without being copied.
void Append(Events& to, Events more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Feeds the pieces one by one, then closes.
Events ReadPieces(const std::vector<std::string>& pieces, ProgressReaderLimits limits = {})
{
    // A new reader for each call, so no phase, progress or half-read tag carries over from one
    // case to the next.
    ProgressReader reader(limits);
    Events events;
    for (const std::string& piece : pieces)
        Append(events, reader.Feed(piece));
    // Close has to be part of the result: that the connection ended without a goodbye is known
    // only here, and this is where "unclean end" comes from.
    Append(events, reader.Close());
    return events;
}

Events ReadWhole(const std::string& stream)
{
    return ReadPieces({stream});
}

// Joins the text with nothing in between, so a log line that was cut between two messages can be
// found whole again.
std::string AllText(const Events& events)
{
    std::string text;
    for (const StageEvent& e : events) {
        if (e.kind == StageEventKind::Text)
            text += e.text;
    }
    return text;
}

TEST(ProgressReader, RecordedLeakingMap)
{
    const Events events = ReadWhole(ReadStream("leak.bin"));
    // Compares the complete sequence, so a missing, extra or misplaced event fails. The select
    // element of level 2 gives two events, first the select for the brush and then a warning with
    // the same text.
    EXPECT_EQ(Described(events), (Lines{
                                     "phase:BSP",
                                     "warning:WARNING: Couldn't find image for shader textures/base_floor/concrete",
                                     "warning:WARNING: Couldn't find image for shader textures/base_wall/concrete",
                                     "select:2,0:Entity 2, Brush 0: Entity leaked",
                                     "warning:Entity 2, Brush 0: Entity leaked",
                                     "leak:MAP LEAKED at 128 280 128",
                                     "phase:EmitMetaStats",
                                     "phase:WriteSurfaceExtraFile",
                                     "clean end",
                                 }));
    const std::string text = AllText(events);
    EXPECT_NE(text.find("entering /srv/q3map/game/testmod/maps/boxleak.map\n"), std::string::npos);
    // The two lines come from different elements, so this also checks that their text is handed on
    // in order and with its line ends.
    EXPECT_NE(text.find("Entity 2, Brush 0: Entity leaked\nMAP LEAKED\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("<point>"), std::string::npos) << "the polyline is no text of the log";
}

TEST(ProgressReader, RecordedMissingMapIsAnError)
{
    const Events events = ReadWhole(ReadStream("error-missingmap.bin"));
    // The same sentence is expected twice: once as a warning when it arrives, and again as the
    // detail of the error banner after it, which doesn't name the reason itself.
    const std::string reason = "Script file /srv/q3map/game/testmod/maps/nosuch.map was not found: No such file or directory";
    EXPECT_EQ(Described(events), (Lines{
                                     "phase:BSP",
                                     "warning:" + reason,
                                     "error:************ ERROR ************ [" + reason + "]",
                                     "clean end",
                                 }));
    for (const StageEvent& e : events) {
        // The banner's text event has to keep the level of its element, since a log view can
        // colour by it only if it is passed on.
        if (e.kind == StageEventKind::Text && e.text.find("ERROR") != std::string::npos) {
            EXPECT_EQ(e.level, 3);
        }
    }
}

TEST(ProgressReader, RecordedPathWithEntitiesIsDecodedAndSplitLinesJoin)
{
    const Events events = ReadWhole(ReadStream("entities.bin"));
    const std::string text = AllText(events);
    // The path holds the characters that XML must escape. Finding them plain shows that the
    // entities were decoded in the text.
    EXPECT_NE(text.find("entering /srv/q3map/game/testmod/maps/a&b<c>\"d'e.map\n"), std::string::npos) << text;
    // The compiler cut this line between two messages.
    EXPECT_NE(text.find("Writing /tmp/peers/game/testmod/maps/a&b<c>\"d'e.bsp\n"), std::string::npos);
    EXPECT_EQ(Described(events).back(), "clean end");
}

// However the network cuts the stream, the events are the same.
TEST(ProgressReader, RecordedStreamsCutAtEveryByte)
{
    for (const char* name : {"leak.bin", "longleak.bin", "error-missingmap.bin", "entities.bin"}) {
        SCOPED_TRACE(name);
        const std::string stream = ReadStream(name);
        // An empty recording would leave the loop below with no cuts to try and the test would
        // pass without comparing anything.
        ASSERT_FALSE(stream.empty());
        // Text events are included here, so a cut may not even change where the text is divided
        // into events.
        const Lines whole = Described(ReadWhole(stream), true);
        // Both pieces hold at least one byte. The stream is read again for each cut, so the time
        // grows with the square of its length; keep recordings used here small.
        for (std::size_t cut = 1; cut < stream.size(); ++cut) {
            const Lines parts = Described(ReadPieces({stream.substr(0, cut), stream.substr(cut)}), true);
            ASSERT_EQ(parts, whole) << "cut at " << cut;
        }
        // The hardest split: even the four bytes of a length header arrive one at a time, so the
        // reader has to keep a partial header between calls.
        std::vector<std::string> bytes;
        for (char c : stream)
            bytes.emplace_back(1, c);
        EXPECT_EQ(Described(ReadPieces(bytes), true), whole);
        // The same text without the length headers reads the same.
        EXPECT_EQ(Described(ReadWhole(Unframed(stream)), true), whole);
    }
}

// Progress as it arrives, one message at a time, as a slow phase sends it.
TEST(ProgressReader, ProgressDots)
{
    struct Case {
        const char* name;
        std::vector<std::string> messages; // level-1 texts, each sent on its own
        Lines expected;
    };
    // A figure n followed by three dots means n tenths, and the last one in a message is reported:
    // "1...2..." gives only 0.2. In the cut figure, "0." and "..1" complete 0... and report 0.0,
    // while the 1 waits for its own dots in the next message. Figures above 10 are held at 1.0,
    // and a smaller figure in the same run repeats the value reached, so 5 and then 3 stays at
    // 0.5.
    const Case cases[] = {
        {"a whole run, then the seconds",
         {"--- IlluminateRawLightmap ---\n", "0...", "1...2...", "3...4...5...6...7...8...9...", " (12)\n"},
         {"phase:IlluminateRawLightmap", "progress:0.0", "progress:0.2", "progress:0.9", "progress:1.0 (12s)"}},
        {"a figure cut between messages", {"0.", "..1", "...\n"}, {"progress:0.0", "progress:0.1"}},
        {"runs past 100%", {"0...9...10...", "11...12... (3)\n"}, {"progress:1.0", "progress:1.0 (3s)"}},
        {"never goes back within a run", {"0...5...", "3...\n"}, {"progress:0.5", "progress:0.5"}},
        {"a new phase starts again", {"0...9...\n--- B ---\n", "0...2...\n"},
         {"progress:0.9", "phase:B", "progress:0.2"}},
        {"two dots are no progress", {"0..1...2...\n"}, {}},
        {"figures that count something else", {"12 threads\n        0 leafs filled\n3 x...\n"}, {}},
        {"text breaks a run off", {"3...x4...\n"}, {"progress:0.3"}},
        {"a huge figure", {"99999999999999...\n"}, {"progress:1.0"}},
        {"dots in the middle of a line", {"Loading... 3...\n"}, {}},
        {"an unclosed seconds part", {"0...9... (12\n"}, {"progress:0.9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header and each message get a frame of their own and are fed separately, so progress
        // has to come out message by message and not only at the end.
        std::vector<std::string> pieces{Frame(kHeader)};
        for (const std::string& text : c.messages)
            pieces.push_back(Frame(Message(1, text)));
        pieces.push_back(Frame(Message(1, "Disconnecting\n")));
        Lines got = Described(ReadPieces(pieces));
        // back() and pop_back() are undefined on an empty vector, so this must stop the test
        // first.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "clean end");
        // The goodbye was added for each case, so its event is removed before comparing with the
        // table.
        got.pop_back();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ProgressReader, EndsOfTheConnection)
{
    struct Case {
        const char* name;
        std::string stream;
        Lines expected;
    };
    // Only "Disconnecting" at level 1 makes the end clean; at level 2 it is an ordinary warning.
    // It counts even when its line and element are unfinished, so the reader must still look at
    // the pending text when it closes.
    const Case cases[] = {
        {"closed without Disconnecting", kHeader + Message(1, "--- BSP ---\n"), {"phase:BSP", "unclean end"}},
        {"cut in the middle of an element", kHeader + "<message level=\"1\">--- Vis ---\nwor",
         {"phase:Vis", "unclean end"}},
        {"cut inside a tag", kHeader + Message(1, "a\n") + "<messa", {"unclean end"}},
        {"Disconnecting whose element never closed", kHeader + "<message level=\"1\">Disconnecting",
         {"clean end"}},
        {"Disconnecting at another level", kHeader + Message(2, "Disconnecting\n"),
         {"warning:Disconnecting", "unclean end"}},
        {"nothing at all", "", {"unclean end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Described(ReadWhole(c.stream)), c.expected);
        // The same bytes again inside a length header: the reader has to tell by itself whether a
        // stream is framed, and the result may not differ.
        EXPECT_EQ(Described(ReadWhole(Frame(c.stream))), c.expected);
    }
}

TEST(ProgressReader, BadInputIsSkipped)
{
    struct Case {
        const char* name;
        std::string stream;
        Lines expected;
    };
    // Follows the bad part in each case, so the expected "clean end" shows that the reader found
    // its way back to normal messages.
    const std::string end = Message(1, "Disconnecting\n");
    // An opening tag ends a message that was left open, and a tag that never closes is given up
    // when the next one starts. A missing level gives neither a warning nor an error, while 9
    // counts as an error. Entities are decoded once only: "&amp;amp;" becomes "&amp;" and not "&".
    // A ">" inside a quoted attribute doesn't end the tag. Text outside elements is ignored, even
    // if it looks like a phase.
    const Case cases[] = {
        {"unknown element", kHeader + "<foo level=\"3\">--- X ---\n</foo>" + Message(1, "--- Y ---\n") + end,
         {"phase:Y", "clean end"}},
        {"message inside a message", kHeader + "<message level=\"1\">--- A ---\n" + Message(2, "W\n") + end,
         {"phase:A", "warning:W", "clean end"}},
        {"stray closing tags", kHeader + "</message></select></point>" + Message(3, "Bad\n") + end,
         {"error:Bad", "clean end"}},
        {"a tag that never ends", kHeader + "<message level=\"2\" " + Message(2, "W2\n") + end,
         {"warning:W2", "clean end"}},
        {"unclosed child element", kHeader + "<message level=\"3\">MAP LEAKED\n<polyline><point>1 2 3" +
                                       "</message>" + end,
         {"leak:MAP LEAKED at 1 2 3", "clean end"}},
        {"leak without points", kHeader + Message(3, "MAP LEAKED\n") + end, {"leak:MAP LEAKED", "clean end"}},
        {"broken point", kHeader + Message(3, "MAP LEAKED\n<polyline><point>1 x 3</point></polyline>") + end,
         {"leak:MAP LEAKED", "clean end"}},
        {"select without a brush element",
         kHeader + "<select level=\"2\">Entity 4, Brush 7: mixed face contents</select>" + end,
         {"select:4,7:Entity 4, Brush 7: mixed face contents", "warning:Entity 4, Brush 7: mixed face contents",
          "clean end"}},
        {"error point message", kHeader + "<pointmsg level=\"3\">Entity in void<point>1 2 3</point></pointmsg>" + end,
         {"error:Entity in void", "clean end"}},
        {"level missing, odd or huge", kHeader + "<message>--- A ---\n</message><message level='2'>W\n</message>"
                                       "<message level=\"9\">E\n</message>" + end,
         {"phase:A", "warning:W", "error:E [W]", "clean end"}},
        {"self-closing and empty messages", kHeader + "<message level=\"3\"/>" + Message(3, "  \n") + end,
         {"clean end"}},
        {"a closing tag in capitals", kHeader + "<message level=\"1\">--- A ---\n</MESSAGE>" + end,
         {"phase:A", "clean end"}},
        {"text between elements", kHeader + "--- NotAPhase ---\n" + Message(1, "--- A ---\n") + end,
         {"phase:A", "clean end"}},
        {"entities and quotes in attributes", kHeader + "<message note=\"a>b\" level=\"2\">&lt;x&gt; &amp;amp; &#65;\n"
                                              "</message>" + end,
         {"warning:<x> &amp; A", "clean end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Described(ReadWhole(c.stream)), c.expected);
    }
}

// The place a warning, an error or a leak points to, as one line.
std::string DescribePlace(const StageEvent& e)
{
    std::string text;
    char number[96];
    // None and Brush are complete at once and return. The other kinds only set their word here and
    // share the loop below, which adds their points in order.
    switch (e.place) {
    case feedback::PlaceKind::None:
        return "none";
    case feedback::PlaceKind::Brush:
        // A brush is named by its two numbers and not by coordinates, so points isn't used for it.
        return "brush " + std::to_string(e.entity) + " " + std::to_string(e.brush);
    case feedback::PlaceKind::Point:
        text = "point";
        break;
    case feedback::PlaceKind::Polygon:
        text = "polygon";
        break;
    case feedback::PlaceKind::Trail:
        text = "trail";
        break;
    }
    for (const feedback::Point3& p : e.points) {
        std::snprintf(number, sizeof number, " (%g %g %g)", p.x, p.y, p.z);
        text += number;
    }
    return text;
}

// Warnings, errors and leaks with the place of their element, for the map view.
TEST(ProgressReader, PlacesOfWarningsErrorsAndLeaks)
{
    struct Case {
        const char* name;
        std::string elements;
        Lines expected; // kind:text @ place, for the warnings, errors and leaks
    };
    const std::string end = Message(1, "Disconnecting\n");
    // A select without a brush element falls back on the numbers in its text: "Entity 3, Brush 1"
    // gives brush 3 1. In a winding the leading count is not relied on: "3 (1 2 3)(4 5" promises
    // three points but gives the one that is complete. An unreadable point in a trail is left out
    // and its neighbours stay, so 1 2 3 and 7 8 9 become adjacent.
    const Case cases[] = {
        {"select with a brush element",
         "<select level=\"2\">Entity 0, Brush 12: duplicate plane<brush>0 12</brush></select>",
         {"warning:Entity 0, Brush 12: duplicate plane @ brush 0 12"}},
        {"select naming the brush in its text only", "<select level=\"3\">Entity 3, Brush 1: bad</select>",
         {"error:Entity 3, Brush 1: bad @ brush 3 1"}},
        {"select naming nothing", "<select level=\"2\">odd select</select>", {"warning:odd select @ none"}},
        {"point message", "<pointmsg level=\"2\">Entity in solid<point>-8 16.5 24</point></pointmsg>",
         {"warning:Entity in solid @ point (-8 16.5 24)"}},
        {"point message of level 3", "<pointmsg level=\"3\">Too many<point>1 2 3</point></pointmsg>",
         {"error:Too many @ point (1 2 3)"}},
        {"winding message",
         "<windingmsg level=\"3\">Huge winding<winding>4 (0 0 0)(64 0 0)(64 64 0)(0 64 0)</winding></windingmsg>",
         {"error:Huge winding @ polygon (0 0 0) (64 0 0) (64 64 0) (0 64 0)"}},
        {"winding cut short by the compiler's buffer",
         "<windingmsg level=\"2\">Cut<winding>3 (1 2 3)(4 5</winding></windingmsg>", {"warning:Cut @ polygon (1 2 3)"}},
        {"winding message without a winding", "<windingmsg level=\"2\">Bare</windingmsg>", {"warning:Bare @ none"}},
        {"plain warning", Message(2, "WARNING: plain\n"), {"warning:WARNING: plain @ none"}},
        {"leak with its whole trail",
         Message(3, "MAP LEAKED\n<polyline><point>1 2 3</point><point>4 5 6</point><point>7 8 9</point></polyline>"),
         {"leak:MAP LEAKED @ trail (1 2 3) (4 5 6) (7 8 9)"}},
        {"leak trail with a broken point", Message(3, "MAP LEAKED\n<polyline><point>1 2 3</point><point>x</point>"
                                                   "<point>7 8 9</point></polyline>"),
         {"leak:MAP LEAKED @ trail (1 2 3) (7 8 9)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines got;
        for (const StageEvent& e : ReadWhole(kHeader + c.elements + end)) {
            // Text, phases, selects and the end events get a null pointer and are skipped, which
            // keeps the table to events that can carry a place.
            const char* kind = e.kind == StageEventKind::Warning ? "warning:"
                               : e.kind == StageEventKind::Error ? "error:"
                               : e.kind == StageEventKind::Leak  ? "leak:"
                                                                 : nullptr;
            if (kind)
                got.push_back(kind + e.text + " @ " + DescribePlace(e));
        }
        EXPECT_EQ(got, c.expected);
    }

    // A trail longer than the limit keeps its first points.
    ProgressReaderLimits limits;
    // Ten points are sent, with x from 0 to 9, and those with x 0, 1 and 2 must remain. The leak
    // is still reported, not dropped for being too long.
    limits.maxPoints = 3;
    std::string polyline = "MAP LEAKED\n<polyline>";
    for (int i = 0; i < 10; ++i)
        polyline += "<point>" + std::to_string(i) + " 0 0</point>";
    for (const StageEvent& e : ReadPieces({kHeader + Message(3, polyline + "</polyline>") + end}, limits)) {
        if (e.kind == StageEventKind::Leak) {
            EXPECT_EQ(DescribePlace(e), "trail (0 0 0) (1 0 0) (2 0 0)");
        }
    }
}

// The recorded leak of a long corridor: its trail is longer than one frame
// and arrives cut across frames, yet every point is kept, from the void end
// to the player start that leaked, however the network cuts the stream.
TEST(ProgressReader, RecordedLongLeakKeepsTheWholeTrail)
{
    const std::string stream = ReadStream("longleak.bin");
    ASSERT_FALSE(stream.empty());
    // Joins the places of the leak events found, so a leak reported twice would change the string
    // and fail the comparisons below.
    auto trail = [](const Events& events) {
        std::string found;
        for (const StageEvent& e : events) {
            if (e.kind == StageEventKind::Leak)
                found += DescribePlace(e);
        }
        return found;
    };
    const Events events = ReadWhole(stream);
    const std::string whole = trail(events);
    // Stays 0 if no leak is reported, so the count check after the loop fails in that case too.
    std::size_t points = 0;
    for (const StageEvent& e : events) {
        if (e.kind == StageEventKind::Leak) {
            points = e.points.size();
            // Must come before the dereference below. The single point of a leak is the first one
            // of its trail, here the one at x = 30004.
            ASSERT_TRUE(e.point);
            EXPECT_EQ(e.point->x, 30004);
        }
    }
    EXPECT_EQ(points, 62u);
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest.
    EXPECT_EQ(whole.rfind("trail (30004 140 280) (30000 128 128) (29696 128 128) ", 0), 0u) << whole;
    EXPECT_NE(whole.find("(-29696 128 128) (-29936 0 64)"), std::string::npos) << whole;
    // The last closing bracket must be the last character, a distance of 1 from the end, so the
    // trail doesn't stop in the middle of a point.
    EXPECT_EQ(whole.size() - whole.rfind(')'), 1u);
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(trail(ReadPieces({stream.substr(0, cut), stream.substr(cut)})), whole) << "cut at " << cut;
}

TEST(ProgressReader, MemoryStaysBounded)
{
    // The limits are set far below the input, so that a buffer that ignores them shows up as a
    // text event that is too long or as text held back.
    ProgressReaderLimits limits;
    limits.maxElementText = 1000;
    limits.maxLine = 100;
    limits.maxTag = 100;
    ProgressReader reader(limits);
    Events events = reader.Feed(kHeader + "<message level=\"1\">");
    // A message that never ends and one huge line: handed on in parts.
    const std::string chunk(777, 'a');
    std::size_t longest = 0;
    std::size_t total = 0;
    for (int i = 0; i < 2000; ++i) {
        for (const StageEvent& e : reader.Feed(chunk)) {
            // A line far over maxLine must not be taken for a phase or anything else; its text is
            // only passed through.
            ASSERT_EQ(e.kind, StageEventKind::Text);
            longest = std::max(longest, e.text.size());
            total += e.text.size();
        }
    }
    EXPECT_LE(longest, limits.maxElementText);
    // Of the 1,554,000 characters fed, at most one element's limit may still be waiting in the
    // reader, so at least 1,553,000 must have come out.
    EXPECT_GE(total, 2000u * 777u - limits.maxElementText);
    // A tag too long to be one is dropped with what it said.
    Events after = reader.Feed("</message><message level=\"3\" " + std::string(5000, 'x') + ">E\n</message>" +
                               Message(1, "\n--- A ---\nDisconnecting\n"));
    // The tag of over 5000 characters exceeds maxTag, so its level 3 is lost and E gives no error.
    // The line break that starts the next message ends the huge line, which lets "--- A ---" be
    // seen at the start of a line.
    Append(after, reader.Close());
    Lines described = Described(after);
    EXPECT_EQ(described, (Lines{"phase:A", "clean end"}));
}

// A message longer than the limit is handed on in the same parts wherever
// the stream was cut, also when a part fills the limit exactly and ends in
// what could be the start of an entity.
TEST(ProgressReader, LongMessageSplitsAlikeHoweverItArrives)
{
    ProgressReaderLimits limits;
    limits.maxElementText = 16;
    // 32 characters against a limit of 16: first 16 a, then 13 b and "&xy", which is 16 again. The
    // reader can't tell yet whether "&xy" begins an entity, but waiting for more must not move the
    // boundary. No goodbye follows, hence the unclean end.
    const std::string stream = kHeader + Message(1, std::string(16, 'a') + std::string(13, 'b') + "&xy");
    const Lines expected = {"text1:" + std::string(16, 'a'), "text1:" + std::string(13, 'b') + "&xy",
                            "unclean end"};
    // Checks the uncut stream first, so a failure in the loops below points to the cutting and not
    // to the limit itself.
    ASSERT_EQ(Described(ReadPieces({stream}, limits), true), expected);
    for (std::size_t first = 1; first < stream.size(); ++first) {
        // Starts at first, not after it, so the middle piece is sometimes empty; feeding nothing
        // must change nothing.
        for (std::size_t second = first; second < stream.size(); ++second) {
            const Lines got = Described(ReadPieces({stream.substr(0, first), stream.substr(first, second - first),
                                                    stream.substr(second)},
                                                   limits),
                                        true);
            ASSERT_EQ(got, expected) << "cut at " << first << " and " << second;
        }
    }
}

TEST(ProgressReader, NothingAfterClose)
{
    ProgressReader reader;
    reader.Feed(kHeader + Message(1, "Disconnecting\n"));
    // True before Close is called: the complete goodbye message is enough.
    EXPECT_TRUE(reader.CleanEnd());
    // Feed has already reported the clean end, so closing must not report it a second time or add
    // an unclean one.
    EXPECT_TRUE(reader.Close().empty());
    EXPECT_TRUE(reader.Closed());
    // A level 3 message would normally give an error event; once closed, the reader ignores it.
    EXPECT_TRUE(reader.Feed(Message(3, "late\n")).empty());
    EXPECT_TRUE(reader.Close().empty());
}

} // namespace
