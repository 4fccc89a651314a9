// The remote console's core: the packets Orvane sends, the replies it
// takes (and those it passes over), the password and its file, and what a
// launch line tells of the game.
#include "RemoteConsole.h"

#include "LoopbackUdp.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <set>

using namespace game;

namespace {

constexpr int kGamePort = 41234;
// What precedes the text in a reply that counts: four 0xff bytes, then the word print and its
// newline.
const std::string kReply = std::string(kOutOfBand) + "print\n";

// Comes from the game's own address and port unless a case says otherwise, so a case about the
// text alone gives only the bytes.
struct Datagram {
    std::string bytes;
    std::uint32_t address = platform::kLoopbackAddress;
    int port = kGamePort;
};

struct RepliesCase {
    const char* name;
    std::vector<Datagram> datagrams;
    RconState state;
    std::string text;
};

class RconRepliesCases : public ::testing::TestWithParam<RepliesCase> {};

TEST_P(RconRepliesCases, TakeWhatTheGameSaysAndNothingElse)
{
    const RepliesCase& c = GetParam();
    RconReplies replies(kGamePort);
    for (const Datagram& d : c.datagrams)
        replies.Take(d.bytes, d.address, d.port);
    EXPECT_EQ(replies.State(), c.state);
    EXPECT_EQ(replies.Text(), c.text);
}

const std::string kLong1(1000, 'a');
const std::string kLong2(1000, 'b');

// A refusal is kept as text too, and datagrams passed over don't count as the first reply: after
// garbage, "Bad rconpassword." still refuses, and after one from another port, the game's own
// reply still decides. The header has to match whole, so three 0xff bytes, a missing newline or
// another case of print leave the state at Waiting. Port and address must both be the game's; even
// another loopback address is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, RconRepliesCases,
    ::testing::Values(
        RepliesCase{"NothingYet", {}, RconState::Waiting, ""},
        RepliesCase{"OneReply", {{kReply + "orvane\n"}}, RconState::Answered, "orvane\n"},
        RepliesCase{"AnEmptyReplyIsAnAnswer", {{kReply}}, RconState::Answered, ""},
        RepliesCase{"SeveralPacketsMakeOneText",
                    {{kReply + kLong1}, {kReply + kLong2}, {kReply + "end\n"}},
                    RconState::Answered,
                    kLong1 + kLong2 + "end\n"},
        RepliesCase{"BadPassword", {{kReply + "Bad rconpassword.\n"}}, RconState::Refused, "Bad rconpassword.\n"},
        RepliesCase{"NoPasswordSet",
                    {{kReply + "No rconpassword set on the server.\n"}},
                    RconState::Refused,
                    "No rconpassword set on the server.\n"},
        // The first reply decides; a later one that reads like a refusal is text.
        RepliesCase{"RefusalTextAfterAnAnswer",
                    {{kReply + "ok\n"}, {kReply + "Bad rconpassword.\n"}},
                    RconState::Answered,
                    "ok\nBad rconpassword.\n"},
        RepliesCase{"JunkPacketsArePassedOver",
                    {{""},
                     {"print\nno out-of-band bytes"},
                     {"\xff\xff\xff" "print\nthree bytes only"},
                     {std::string(kOutOfBand) + "printx\nnot a print"},
                     {std::string(kOutOfBand) + "print"},
                     {std::string(kOutOfBand) + "statusResponse\n\\sv_hostname\\x"},
                     {std::string(kOutOfBand) + "PRINT\nother case"}},
                    RconState::Waiting,
                    ""},
        RepliesCase{"JunkBeforeTheReply",
                    {{"garbage"}, {kReply + "Bad rconpassword.\n"}},
                    RconState::Refused,
                    "Bad rconpassword.\n"},
        RepliesCase{"AnotherPortIsPassedOver",
                    {{kReply + "Bad rconpassword.\n", platform::kLoopbackAddress, kGamePort + 1},
                     {kReply + "from the game\n"}},
                    RconState::Answered,
                    "from the game\n"},
        RepliesCase{"AnotherAddressIsPassedOver",
                    {{kReply + "Bad rconpassword.\n", 0xc0a80105, kGamePort},
                     {kReply + "spoofed\n", 0x7f000002, kGamePort}},
                    RconState::Waiting,
                    ""}),
    [](const ::testing::TestParamInfo<RepliesCase>& info) { return std::string(info.param.name); });

TEST(RconPacket, IsTheEnginesRemoteCommand)
{
    // The bytes are written out here rather than taken from kOutOfBand, so a wrong constant would
    // show. Password and command follow unquoted, with no newline at the end.
    EXPECT_EQ(RconPacket("0123abcd", "devmap box"), std::string("\xff\xff\xff\xff") + "rcon 0123abcd devmap box");
    EXPECT_EQ(RconPacket("p", kProbeCommand), std::string(kOutOfBand) + "rcon p echo orvane");
}

// The answer to a numbered probe is told from any other reply (a map
// load's output, an answer to a probe of another number), so that an
// answer that comes late is never taken for a newer one's.
TEST(Probe, ItsAnswerCarriesItsNumber)
{
    EXPECT_EQ(ProbeCommand(7), "echo orvane 7");
    // Only the whole text counts: the word, a space, digits and one closing newline. More output
    // after that line, a sign or a missing newline gives no number, and 12345678901, too large for
    // a 32-bit int, gives none rather than a wrapped one.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"orvane 7\n", 7},
        {"orvane 123456\n", 123456},
        {"orvane\n", std::nullopt},
        {"orvane 7", std::nullopt},
        {"orvane 7x\n", std::nullopt},
        {"orvane -7\n", std::nullopt},
        {"orvane 7\nServer: box\n", std::nullopt},
        {"------ Server Initialization ------\nServer: box\n", std::nullopt},
        {"orvane 12345678901\n", std::nullopt},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(ProbeNumber(text), number) << text;
}

TEST(Password, FreshFromTheRandomSourceAndAloneInItsFile)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::optional<std::string> password = NewPassword();
        ASSERT_TRUE(password);
        // 128 bits: 32 hex digits, which need no quoting on a console line.
        ASSERT_EQ(password->size(), 32u);
        EXPECT_EQ(password->find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(*password);
    }
    // A set drops duplicates, so 20 entries mean no password came twice; with 128 random bits
    // each, a repeat by chance is practically impossible.
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(PasswordFileText("0123abcd"), "set rconpassword \"0123abcd\"\n");
}

// Plain names stay bare, dots and dashes included. A space would split the name, and a bare
// semicolon would end the command, so box;quit would load box and then run quit; quotes keep both
// inside the name.
TEST(DevmapCommand, NamesTheMapAsTheConsoleReadsIt)
{
    EXPECT_EQ(DevmapCommand("box"), "devmap box");
    EXPECT_EQ(DevmapCommand("q3dm17-v2.final_b"), "devmap q3dm17-v2.final_b");
    EXPECT_EQ(DevmapCommand("my box"), "devmap \"my box\"");
    EXPECT_EQ(DevmapCommand("box;quit"), "devmap \"box;quit\"");
}

struct FoldersCase {
    const char* name;
    std::string line;
    std::string basePath;
    std::string game;
};

class FoldersOfLaunchCases : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(FoldersOfLaunchCases, AreWhereTheEngineLooks)
{
    const FoldersCase& c = GetParam();
    // Splitting comes first, so a quoted "/g/Quake III" arrives as one argument without its
    // quotes.
    const LaunchFolders folders = FoldersOfLaunch(platform::SplitCommandLine(c.line));
    EXPECT_EQ(folders.basePath, c.basePath);
    EXPECT_EQ(folders.game, c.game);
}

// Without a usable setting the base path is "." and the game baseq3. Names match whole but
// whatever their case, so FS_GAME counts and fs_basepathx doesn't; set and seta weigh the same,
// and the later one wins: /a then /b gives /b. In "+set fs_game +devmap", the word after the name
// starts a new command and isn't taken as the mod.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldersOfLaunchCases,
    ::testing::Values(
        FoldersCase{"AsOrvaneWritesIt",
                    "\"/g/Quake III/quake3\" +set fs_basepath \"/g/Quake III\" +set fs_game baseq3 +set net_port 5000 "
                    "+exec orvane-rcon.cfg +devmap \"box\"",
                    "/g/Quake III", "baseq3"},
        FoldersCase{"TheOptionsOwnMod", "q3 +set fs_basepath /g +set FS_GAME mymod +devmap \"box\"", "/g", "mymod"},
        FoldersCase{"TheLastCounts", "q3 +set fs_basepath /a +seta fs_basepath /b +set fs_game x +set fs_game y", "/b",
                    "y"},
        FoldersCase{"NoneSet", "q3 +devmap \"box\"", ".", "baseq3"},
        FoldersCase{"EmptyGameIsTheBaseGame", "q3 +set fs_basepath /g +set fs_game \"\"", "/g", "baseq3"},
        FoldersCase{"ASetWithoutAValue", "q3 +set fs_basepath /g +set fs_game +devmap \"box\"", "/g", "baseq3"},
        FoldersCase{"OtherVariables", "q3 +set fs_basepathx /x +set sv_pure 0 -fs_game z", ".", "baseq3"}),
    [](const ::testing::TestParamInfo<FoldersCase>& info) { return std::string(info.param.name); });

// Launch lines that differ only in the map come out equal. The space before +devmap goes too, and
// a line without a map comes back unchanged.
TEST(LaunchWithoutMap, LeavesWhatStartsTheGame)
{
    const std::string start = "\"/g/q3\" +set fs_basepath \"/g\" +set fs_game baseq3";
    EXPECT_EQ(LaunchWithoutMap(start + " +devmap \"box\""), start);
    EXPECT_EQ(LaunchWithoutMap(start + " +devmap \"other\""), start);
    EXPECT_EQ(LaunchWithoutMap(start), start);
}

} // namespace
