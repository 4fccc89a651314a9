/*
 * Checks that a MessageExtractor turns a byte stream into the same message texts however the
 * stream is cut. Bytes go in through Append, and Extract then hands each completed message to a
 * callback; an unfinished message stays pending inside the extractor, so one object has to see all
 * the pieces of a stream in order. Most tests go through Events, which keeps the texts apart per
 * piece, or All, which joins them so that different cuts can be compared. The inputs are short
 * literals, recorded streams and streams framed by the test helpers. The last tests drive the
 * extractor directly to pin down its pending limit, its behaviour when a callback throws, and
 * Clear.
 */
#include "FeedbackFrames.h"
#include "MessageExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using feedback::DecodeMessageText;
using feedback::ExtractionOptions;
using feedback::MessageExtractor;

namespace {

using Texts = std::vector<std::string>;

std::string ReadStream(const std::string& name)
{
    std::ifstream in(std::string(ORVANE_TEST_DATA) + "/" + name, std::ios::binary);
    // A file that can't be opened gives an empty string here instead of an error, so tests that
    // compare results with each other must first check that there is something to compare.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using testsupport::Framed;

const std::string kHeader = testsupport::kFeedbackHeader;

// Feeds the pieces one data event at a time and records what each event
// delivered.
std::vector<Texts> Events(const std::vector<std::string>& pieces, ExtractionOptions options = {})
{
    // One extractor serves all the pieces, since a message begun in one piece is finished from
    // what the extractor still holds.
    MessageExtractor extractor(options);
    std::vector<Texts> events;
    for (const std::string& piece : pieces) {
        extractor.Append(piece);
        Texts delivered;
        extractor.Extract([&](const std::string& text) { delivered.push_back(text); });
        // An event that completes nothing still adds an empty list, so the result has exactly one
        // entry per piece.
        events.push_back(delivered);
    }
    return events;
}

// Drops the event boundaries: a cut changes when a text arrives, but must not change the texts or
// their order.
Texts All(const std::vector<std::string>& pieces, ExtractionOptions options = {})
{
    Texts all;
    for (const Texts& event : Events(pieces, options))
        all.insert(all.end(), event.begin(), event.end());
    return all;
}

struct EventCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<Texts> expected; // per data event
    bool decodeApos = false;
};

class ExtractionEvents : public testing::TestWithParam<EventCase> {};

TEST_P(ExtractionEvents, DeliverEachMessageOnceAtTheEventThatCompletesIt)
{
    const EventCase& c = GetParam();
    // The braces set only the first option; the others keep their defaults.
    EXPECT_EQ(Events(c.pieces, {c.decodeApos}), c.expected);
}

// Some expectations look odd but are the rule: &amp; stays encoded, and every line feed gains a
// carriage return even when one is there, so a CR LF comes out as CR CR LF. A start tag ends at
// its first closing bracket even inside quotes, which is why the quoted slash case delivers the
// rest of the attribute as text. In CutInsideEveryTag the first six pieces deliver nothing and the
// seventh, a lone bracket, releases the whole text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionEvents,
    testing::Values(
        EventCase{"MessageCutInItsText", {"<message level=\"1\">Hello", "\n</message>"}, {{}, {"Hello\r\n"}}},
        EventCase{"TwoMessagesInOneEventTextBetweenDropped",
                  {"junk<message>one</message>between<message x=\"2\">two</message>tail"},
                  {{"one", "two"}}},
        EventCase{"Entities", {"<message>&lt;b&gt; &amp; &quot;q&quot; &apos;</message>"}, {{"<b> &amp; \"q\" &apos;"}}},
        EventCase{"AposDecodedWhenAsked", {"<message>it&apos;s</message>"}, {{"it's"}}, true},
        EventCase{"CarriageReturnAlreadyThere", {"<message>a\r\n</message>"}, {{"a\r\r\n"}}},
        EventCase{"CapitalTagIsNoMessage", {"<MESSAGE>no</MESSAGE><message>yes</message>"}, {{"yes"}}},
        EventCase{"EmptyMessage", {"<message></message>"}, {{""}}},
        EventCase{"SelfClosingTagIsAnEmptyMessage",
                  {std::string("<message level=\"1\"/>") + std::string("\x0c\0\0\0", 4) + "<message>next</message>"},
                  {{"", "next"}}},
        EventCase{"SlashInsideAQuotedValueIsNotSelfClosing", {"<message a=\"/>\">x</message>"}, {{"\">x"}}},
        EventCase{"CutInsideEveryTag",
                  {"<mes", "sage lev", "el=\"1\"", ">te", "xt</mess", "age", ">"},
                  {{}, {}, {}, {}, {}, {}, {"text"}}},
        EventCase{"OtherElementsStayOutside",
                  {"<select level=\"2\">Entity 2<brush>2 0</brush></select><message level=\"3\">MAP LEAKED\n"
                   "<polyline><point>1 2 3</point></polyline></message>"},
                  {{"MAP LEAKED\r\n<polyline><point>1 2 3</point></polyline>"}}}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(Decode, EntitiesThatFormOnlyAfterAnotherIsDecodedStayAsTheyStand)
{
    // Because &amp; is left alone, &amp;lt; can't turn into a bracket. In the other two groups
    // only the complete entity in the middle is replaced, and the stray characters round it are
    // not joined into a new one.
    EXPECT_EQ(DecodeMessageText("&amp;lt; &&lt;gt; &l&gt;t;", false), "&amp;lt; &<gt; &l>t;");
}

TEST(Decode, LineFeedsAndEntitiesAtEveryPlace)
{
    EXPECT_EQ(DecodeMessageText("", true), "");
    EXPECT_EQ(DecodeMessageText("\n", true), "\r\n");
    EXPECT_EQ(DecodeMessageText("\n\n&lt;\n&", true), "\r\n\r\n<\r\n&");
    // The last entity lacks its semicolon and so stays as it is.
    EXPECT_EQ(DecodeMessageText("&lt;&gt;&quot;&apos;&lt", true), "<>\"'&lt");
    EXPECT_EQ(DecodeMessageText("a&\nb&q\n&apos;", false), "a&\r\nb&q\r\n&apos;");
    // The count constructor is needed because a literal would end at its first NUL. The NULs must
    // pass through without stopping the decoding.
    EXPECT_EQ(DecodeMessageText(std::string(3, '\0') + "&gt;", false), std::string(3, '\0') + ">");
}

// The recorded streams of the real compiler, delivered whole and cut into
// two pieces at every byte position, give the same texts.
class RecordedStream : public testing::TestWithParam<const char*> {};

TEST_P(RecordedStream, GivesTheSameTextsHoweverTheNetworkCutsIt)
{
    const std::string stream = ReadStream(GetParam());
    ASSERT_FALSE(stream.empty());
    const Texts whole = All({stream});
    // Without this check, an extractor that delivers nothing at all would pass every comparison
    // below.
    ASSERT_FALSE(whole.empty());
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(All({stream.substr(0, cut), stream.substr(cut)}), whole) << "cut at " << cut;

    // One byte per event cuts every tag, entity and line end at all its places at once, which no
    // single cut does.
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    EXPECT_EQ(All(bytes), whole);
}

TEST_P(RecordedStream, ExtractIntoAppendsTheSameTextsInOneGo)
{
    const std::string stream = ReadStream(GetParam());
    std::string expected;
    for (const std::string& text : All({stream}))
        expected += text;
    // Every seventh cut is tried, and each needs a new extractor and a new output string.
    for (std::size_t cut = 1; cut < stream.size(); cut += 7) {
        MessageExtractor extractor;
        // The text already in the string must survive, which shows that ExtractInto appends and
        // doesn't overwrite.
        std::string out = "kept:";
        std::size_t count = 0;
        for (const std::string& piece : {stream.substr(0, cut), stream.substr(cut)}) {
            extractor.Append(piece);
            // The return value covers one call only, so the two are summed; empty messages count
            // as well, since All lists them.
            count += extractor.ExtractInto(out);
        }
        ASSERT_EQ(out, "kept:" + expected) << "cut at " << cut;
        ASSERT_EQ(count, All({stream}).size());
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RecordedStream,
                         testing::Values("leak.bin", "longleak.bin", "entities.bin", "error-missingmap.bin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the extension and the hyphen go: error-missingmap.bin
                             // becomes errormissingmap. The results must differ between files, as
                             // duplicate names are refused.
                             std::string name = info.param;
                             std::string out;
                             for (char c : name.substr(0, name.find('.')))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     out += c;
                             return out;
                         });

TEST(RecordedStreams, DecodedTextsAreWhatTheCompilerSaid)
{
    const Texts missing = All({ReadStream("error-missingmap.bin")});
    // An assertion that stops the test, because the indexes below would otherwise run past the
    // end.
    ASSERT_EQ(missing.size(), 4u);
    EXPECT_EQ(missing[1],
              "Script file /srv/q3map/game/testmod/maps/nosuch.map was not found: No such file or directory\r\n");
    EXPECT_EQ(missing[2], "************ ERROR ************\r\n\r\n");
    EXPECT_EQ(missing[3], "Disconnecting\r\n");

    std::string entities;
    for (const std::string& text : All({ReadStream("entities.bin")}))
        entities += text;
    EXPECT_NE(entities.find("entering /srv/q3map/game/testmod/maps/a&amp;b<c>\"d'e.map\r\n"), std::string::npos);
    EXPECT_EQ(entities.find("</message>"), std::string::npos);
    // The first line feed must come right after the first carriage return. For "ab\r\n" that is 3
    // - 1 = 2. With no line end at all the two sides differ, so the check fails then too.
    EXPECT_EQ(entities.find('\n', 0) - 1, entities.find('\r'));

    std::string leak;
    for (const std::string& text : All({ReadStream("leak.bin")}))
        leak += text;
    EXPECT_NE(leak.find("MAP LEAKED\r\n<polyline><point>128.000000 280.000000 128.000000</point>"), std::string::npos);
    EXPECT_EQ(leak.find("Entity leaked"), std::string::npos) << "the select element lies outside every message";
}

// The text a bare stream of the same writes gives: the framing must change
// nothing of what is delivered.
Texts BareTexts(const std::string& framed)
{
    return All({testsupport::Payload(framed)});
}

// An empty list passes, so callers also check that the expected texts are there.
bool OnlyTextBytes(const Texts& texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return testsupport::OnlyTextBytes(t); });
}

TEST(FramedStream, MessagesCutAcrossFramesComeOutWithoutTheLengthBytes)
{
    // The compiler cuts a write longer than a frame at any byte: the long
    // leak's polyline message, a 5,000-byte message, and the streams of the
    // other runs framed again at 1014 bytes so that their messages, their
    // closing tags and their entities are cut too.
    std::string text;
    for (const char* name : {"longleak.bin", "entities.bin", "leak.bin", "error-missingmap.bin"})
        text += testsupport::Payload(ReadStream(name));
    std::string big;
    // Each line carries the size reached so far, so no two are alike and a lost or repeated
    // stretch would show in the comparison.
    while (big.size() < 5000)
        big += "WARNING: brush " + std::to_string(big.size()) + " &amp; &lt;plane&gt; is degenerate\n";
    text += "<message level=\"2\">" + big + "</message><message level=\"1\">Disconnecting\n</message>";
    const std::string stream = testsupport::Reframed(text);

    const Texts whole = All({stream});
    ASSERT_EQ(whole, All({text})) << "the framed stream gives what the bare text gives";
    // Also keeps the index size() - 2 below in range; it picks the big message, which is followed
    // only by the closing one.
    ASSERT_GT(whole.size(), 10u);
    EXPECT_TRUE(OnlyTextBytes(whole));
    EXPECT_EQ(whole[whole.size() - 2], DecodeMessageText(big, false));
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(All({stream.substr(0, cut), stream.substr(cut)}), whole) << "cut at " << cut;
}

TEST(FramedStream, TheRecordedLongLeakHoldsNoFramingInItsTexts)
{
    const std::string stream = ReadStream("longleak.bin");
    const Texts texts = All({stream});
    EXPECT_EQ(texts, BareTexts(stream));
    EXPECT_TRUE(OnlyTextBytes(texts));
    std::string log;
    for (const std::string& t : texts)
        log += t;
    // The polyline is cut across three frames on the wire.
    EXPECT_NE(log.find("<point>-11264.000000 128.000000 128.000000</point>"), std::string::npos);
    EXPECT_NE(log.find("</polyline>"), std::string::npos);
}

TEST(FramedStream, EmptySelfClosingMessageLeavesNoFramingInTheText)
{
    // The compiler sends <message level="1"/> for text it can't convert,
    // as it does for a map path holding non-ASCII letters.
    const std::string stream = Framed({kHeader, "<message level=\"1\">entering /maps/</message>", "<message level=\"1\"/>",
                                       "<message level=\"1\">Disconnecting\n</message>"});
    // The self-closing message must appear as an empty text in its own place, neither skipped nor
    // merged with its neighbours.
    const Texts expected{"entering /maps/", "", "Disconnecting\r\n"};
    for (std::size_t cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(All({stream.substr(0, cut), stream.substr(cut)}), expected) << "cut at " << cut;
}

TEST(LongMessages, AreDeliveredWholeAtAnyLength)
{
    // The lengths lie at the top of the signed 16-bit range, above it, and at 1 MiB. The last one
    // arrives in 1,089 pieces, so the message stays pending over more than a thousand events.
    for (std::size_t length : {std::size_t(32767), std::size_t(40000), std::size_t(1) << 20}) {
        const std::string text(length, 'x');
        const std::string stream = std::string(40000, '.') + "<message>" + text + "</message><message>after</message>";
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < stream.size(); at += 1000)
            pieces.push_back(stream.substr(at, 1000));
        EXPECT_EQ(All(pieces), (Texts{text, "after"})) << length;
    }
}

TEST(Memory, TextOutsideMessagesIsNotKept)
{
    MessageExtractor extractor;
    for (int i = 0; i < 1000; ++i) {
        extractor.Append(std::string(1000, 'z') + "<mess");
        extractor.Extract([](const std::string&) { FAIL(); });
        // Seven bytes is the longest beginning of the eight-character tag opening that is still
        // incomplete. Here five are held back, and the z that follows in the next round proves
        // them to be no tag.
        EXPECT_LE(extractor.PendingSize(), 7u);
    }
    // Completes the five bytes left over from the last round.
    extractor.Append("age>kept</message>");
    Texts delivered;
    extractor.Extract([&](const std::string& text) { delivered.push_back(text); });
    EXPECT_EQ(delivered, Texts{"kept"}) << "a start cut between data events still counts";
}

TEST(Memory, ThePendingLimitDropsTheOldestBytesAndSaysSoOnce)
{
    MessageExtractor extractor({false, 100});
    // A message that never ends, then complete ones: the stuck one is lost,
    // the stream recovers.
    extractor.Append("<message>" + std::string(150, 'a'));
    // 159 bytes went in, so the start tag is among those dropped, already during Append. The end
    // tag that arrives later then closes nothing, and b is the first message delivered.
    EXPECT_LE(extractor.PendingSize(), 100u);
    EXPECT_TRUE(extractor.TakeOverflowNotice());
    // Taking the notice resets it, so one overflow is reported once.
    EXPECT_FALSE(extractor.TakeOverflowNotice());
    Texts delivered;
    extractor.Append("</message><message>b</message>");
    extractor.Extract([&](const std::string& text) { delivered.push_back(text); });
    EXPECT_EQ(delivered, Texts{"b"});

    extractor.Clear();
    // Whatever the earlier appends left behind, Clear also removes a waiting notice.
    EXPECT_FALSE(extractor.TakeOverflowNotice());
    // Nothing can be written for a while: only the newest messages stay.
    for (int i = 0; i < 20; ++i)
        extractor.Append("<message>" + std::to_string(i) + "</message>");
    // The twenty messages take 410 bytes. At most four of the newest, at 21 bytes each, fit whole
    // into 100, and the test relies only on the very last one.
    EXPECT_LE(extractor.PendingSize(), 100u);
    delivered.clear();
    extractor.Extract([&](const std::string& text) { delivered.push_back(text); });
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back(), "19");
    EXPECT_TRUE(extractor.TakeOverflowNotice());
}

TEST(Delivery, AMessageWhoseDeliveryFailsComesAgainAndNothingBeforeIt)
{
    MessageExtractor extractor;
    extractor.Append("<message>one</message><message level=\"1\"/><message>two</message>");
    Texts delivered;
    int calls = 0;
    EXPECT_THROW(extractor.Extract([&](const std::string& text) {
        // The second call is the empty message. It throws before anything is recorded, so that
        // message counts as undelivered.
        if (++calls == 2)
            throw std::runtime_error("disk full");
        delivered.push_back(text);
    }),
                 std::runtime_error);
    // Resumes at the failed message. Removing messages only after a full pass would repeat "one",
    // and removing each before its callback would lose the empty text.
    extractor.Extract([&](const std::string& text) { delivered.push_back(text); });
    EXPECT_EQ(delivered, (Texts{"one", "", "two"}));
}

TEST(Delivery, ClearDropsAPartialMessage)
{
    MessageExtractor extractor;
    extractor.Append("<message>cut off by the close");
    extractor.Clear();
    // Without the Clear, this end tag would complete the old message and deliver its text first.
    extractor.Append("</message><message>new</message>");
    Texts delivered;
    extractor.Extract([&](const std::string& text) { delivered.push_back(text); });
    EXPECT_EQ(delivered, Texts{"new"});
}

} // namespace
