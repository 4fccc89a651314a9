// Harkpost's plain rules: which port box texts are ports, its own lines,
// appending to the log and the ".log" ending of a chosen file.

#include "HarkpostArgs.h"
#include "SessionLog.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace harkpost;

namespace {

// One row of the port table. An empty `port` means the text must be refused, which keeps a refusal
// distinct from any number ParsePort could return.
struct PortCase {
    const char* text;
    std::optional<long> port;
};

class PortText : public testing::TestWithParam<PortCase> {};

TEST_P(PortText, IsAPortOnlyAsDecimalDigitsFrom1To65535)
{
    // The quotes in the failure message make leading and trailing blanks visible, as in " 80" and
    // "80 ".
    EXPECT_EQ(ParsePort(GetParam().text), GetParam().port) << '"' << GetParam().text << '"';
}

// Leading zeros don't count against a port: "00080" is 80, while "000" is refused as zero. 65535
// and 65536 sit on either side of the upper limit, and the 23-digit text is too big for a 64-bit
// long, so it must come back as no port rather than a wrapped number.
INSTANTIATE_TEST_SUITE_P(Cases, PortText,
                         testing::Values(PortCase{"14685", 14685}, PortCase{"1", 1}, PortCase{"65535", 65535},
                                         PortCase{"00080", 80}, PortCase{"", std::nullopt},
                                         PortCase{"0", std::nullopt}, PortCase{"000", std::nullopt},
                                         PortCase{"65536", std::nullopt},
                                         PortCase{"99999999999999999999999", std::nullopt},
                                         PortCase{" 80", std::nullopt}, PortCase{"80 ", std::nullopt},
                                         PortCase{"+80", std::nullopt}, PortCase{"-80", std::nullopt},
                                         PortCase{"8e3", std::nullopt}, PortCase{"8.0", std::nullopt},
                                         PortCase{"0x50", std::nullopt}, PortCase{"&H50", std::nullopt},
                                         PortCase{"\xd9\xa3", std::nullopt}));

TEST(ProgramMessage, IsPrefixedAndEndsTheLine)
{
    EXPECT_EQ(ProgramMessage("Start of session with 127.0.0.1"), "[Harkpost] Start of session with 127.0.0.1\r\n");
    // The line end is added even when the text already has one, so this message is followed by an
    // empty line.
    EXPECT_EQ(ProgramMessage("Session closed\r\n"), "[Harkpost] Session closed\r\n\r\n");
}

TEST(AppendToLog, CreatesTheFileThenAppendsExactlyWhatItIsGiven)
{
    testsupport::ScratchFolder folder;
    const std::string log = (folder / "listen.log").string();
    EXPECT_TRUE(AppendToLog(log, "one\r\n"));
    // The explicit length keeps the zero byte and the "o" after it; built from the literal alone,
    // the string would stop at "t".
    EXPECT_TRUE(AppendToLog(log, std::string("t\0o", 3)));
    EXPECT_TRUE(AppendToLog(log, ""));
    // Five bytes from the first call, three from the second and none from the empty one make 8.
    EXPECT_EQ(testsupport::ReadFile(log), std::string("one\r\nt\0o", 8));
}

TEST(AppendToLog, FailsWithoutAWritableFile)
{
    testsupport::ScratchFolder folder;
    EXPECT_FALSE(AppendToLog((folder / "missing" / "listen.log").string(), "x"));
    EXPECT_FALSE(AppendToLog(folder.Path().string(), "x")) << "a folder is no log file";
    EXPECT_FALSE(AppendToLog("", "x"));
    // The failed append must not have created the parent folder either.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(WithLogEnding, AddsTheEndingUnlessItIsThereInAnyCase)
{
    // Only the very end of the path counts: "/logs/log" has no dot before "log", and
    // "/logs/d.log.bak" has ".log" in the middle, so both gain the ending. An ending already there
    // keeps its case.
    const std::pair<const char*, const char*> cases[] = {
        {"/logs/mylog", "/logs/mylog.log"}, {"/logs/A.LOG", "/logs/A.LOG"},      {"/logs/b.Log", "/logs/b.Log"},
        {"/logs/c.txt", "/logs/c.txt.log"}, {"/logs/log", "/logs/log.log"},      {"/logs/d.log.bak", "/logs/d.log.bak.log"},
    };
    for (const auto& [chosen, result] : cases)
        EXPECT_EQ(WithLogEnding(chosen), result);
}

TEST(HarkpostArgs, AreRead)
{
    using Action = harkpost::HarkpostArgs::Action;
    // `port` is expected as text, and stays empty unless the action is Run: with "--port 80
    // --help" the valid 80 is not reported.
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string port;
    } cases[] = {
        {{}, Action::Run, ""},
        {{"--port", "15000"}, Action::Run, "15000"},
        {{"--port=7"}, Action::Run, "7"},
        {{"--port", "0"}, Action::Error, ""},
        {{"--port", "65536"}, Action::Error, ""},
        {{"--port", "12a"}, Action::Error, ""},
        {{"--port"}, Action::Error, ""},
        {{"--listen"}, Action::Error, ""},
        {{"--port", "80", "--help"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
    };
    for (const auto& c : cases) {
        const harkpost::HarkpostArgs parsed = harkpost::ParseHarkpostArgs(c.args);
        EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.port, c.port) << testing::PrintToString(c.args);
        // Checks both directions: an Error must carry a message, and other actions must leave it
        // empty.
        EXPECT_EQ(parsed.error.empty(), c.action != Action::Error) << parsed.error;
    }
}

} // namespace
