#include "FeedbackFrames.h"
#include "FrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using feedback::FrameReader;
using testsupport::Frame;

namespace {

struct FrameCase {
    const char* name;
    std::string stream;
    std::string text;             // what comes out, whole or cut anywhere
    FrameReader::Framing framing; // what the reader took the stream for
};

std::string Read(FrameReader& reader, const std::vector<std::string>& pieces, bool finish)
{
    std::string text;
    const auto sink = [&text](std::string_view piece) { text += piece; };
    for (const std::string& piece : pieces)
        reader.Feed(piece, sink);
    if (finish)
        reader.Finish(sink);
    return text;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

class Frames : public testing::TestWithParam<FrameCase> {};

TEST_P(Frames, GiveTheTextHoweverTheStreamIsCut)
{
    const FrameCase& c = GetParam();
    FrameReader whole;
    EXPECT_EQ(Read(whole, {c.stream}, false), c.text);
    EXPECT_EQ(whole.Mode(), c.framing);
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        FrameReader reader;
        ASSERT_EQ(Read(reader, {c.stream.substr(0, cut), c.stream.substr(cut)}, false), c.text) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char b : c.stream)
        bytes.emplace_back(1, b);
    FrameReader bytewise;
    EXPECT_EQ(Read(bytewise, bytes, false), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Frames,
    testing::Values(
        FrameCase{"Framed", Frame("<a>") + Frame("text</a>"), "<a>text</a>", FrameReader::Framing::Framed},
        // A length whose low byte is '<' is still a frame header.
        FrameCase{"LengthSixty", Frame(std::string(60, 'x')), std::string(60, 'x'), FrameReader::Framing::Framed},
        FrameCase{"EmptyFrames", Frame("") + Frame("ab") + Frame("") + Frame("c"), "abc", FrameReader::Framing::Framed},
        FrameCase{"BareText", "<message>hi</message>", "<message>hi</message>", FrameReader::Framing::Plain},
        // NULs in the text of a frame are the compiler's own and stay.
        FrameCase{"NulInsideAFrame", Frame(std::string("a\0b", 3)), std::string("a\0b", 3),
                  FrameReader::Framing::Framed},
        // A length of 64 KiB or more can't be a frame: the rest is read as
        // text, less the four bytes that claimed to be a length.
        FrameCase{"ImpossibleLength", Frame("ok") + Bytes({0, 0, 1, 0}) + "rest", "okrest",
                  FrameReader::Framing::Plain},
        FrameCase{"FrameCutShort", Frame("abcdef").substr(0, 7), "abc", FrameReader::Framing::Framed}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(FrameReader, AStreamShorterThanAHeaderIsTextWhenItEnds)
{
    FrameReader reader;
    EXPECT_EQ(Read(reader, {"<m"}, false), "");
    std::string text;
    reader.Finish([&text](std::string_view piece) { text += piece; });
    EXPECT_EQ(text, "<m");
}

TEST(FrameReader, ResetStartsTheNextConnectionAfresh)
{
    FrameReader reader;
    // A plain stream, then a framed one on the next connection.
    EXPECT_EQ(Read(reader, {"<plain>"}, true), "<plain>");
    EXPECT_EQ(Read(reader, {Frame("<framed>")}, false), "<framed>");
    EXPECT_EQ(reader.Mode(), FrameReader::Framing::Framed);
    // A frame cut off with its connection leaves nothing behind.
    reader.Feed(Frame("abcdef").substr(0, 6), [](std::string_view) {});
    reader.Reset();
    EXPECT_EQ(Read(reader, {"<m>x</m>"}, false), "<m>x</m>");
    EXPECT_EQ(reader.Mode(), FrameReader::Framing::Plain);
}

} // namespace
