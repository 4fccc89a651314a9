/*
 * Text work for the remote console, without sockets: commands are wrapped into datagrams, and
 * replies are unwrapped and told apart as refusals, probe answers or other output. Further helpers
 * read the game's folders from its launch arguments and cut the map off its launch line. Returned
 * views point into the caller's text, which must outlive them.
 */
#include "RemoteConsole.h"

#include "LoopbackUdp.h"
#include "ReportProtocol.h"

#include <algorithm>
#include <cctype>

namespace game {
namespace {

constexpr std::string_view kPrint = "print\n";

std::string Lower(std::string_view text)
{
    // The cast to unsigned char below matters: std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 can be as plain char.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool PlainName(std::string_view map)
{
    return !map.empty() && std::all_of(map.begin(), map.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.';
    });
}

} // namespace

std::string RconPacket(std::string_view password, std::string_view command)
{
    std::string packet(kOutOfBand);
    packet += "rcon ";
    packet += password;
    packet += ' ';
    packet += command;
    return packet;
}

std::optional<std::string_view> ReplyText(std::string_view datagram)
{
    // substr clamps to the text's length, so a datagram shorter than the prefix simply compares
    // unequal.
    if (datagram.substr(0, kOutOfBand.size()) != kOutOfBand)
        return std::nullopt;
    datagram.remove_prefix(kOutOfBand.size());
    if (datagram.substr(0, kPrint.size()) != kPrint)
        return std::nullopt;
    return datagram.substr(kPrint.size());
}

bool RconReplies::Take(std::string_view datagram, std::uint32_t address, int port)
{
    if (address != platform::kLoopbackAddress || port != m_port)
        return false;
    const std::optional<std::string_view> text = ReplyText(datagram);
    if (!text)
        return false;
    // The first reply alone settles the state; later pieces only add text, even if one happens to
    // begin like a refusal.
    if (m_state == RconState::Waiting)
        m_state = Refusal(*text) ? RconState::Refused : RconState::Answered;
    m_text += *text;
    return true;
}

bool Refusal(std::string_view text)
{
    // Only the beginning is compared, so a line end after the message doesn't matter.
    return text.substr(0, kBadPassword.size()) == kBadPassword || text.substr(0, kNoPassword.size()) == kNoPassword;
}

std::string ProbeCommand(int number)
{
    return std::string(kProbeCommand) + " " + std::to_string(number);
}

std::optional<int> ProbeNumber(std::string_view text)
{
    constexpr std::string_view echoed = "orvane ";
    if (!text.starts_with(echoed) || !text.ends_with('\n'))
        return std::nullopt;
    // "orvane 12\n" has 10 characters: less 7 for the prefix and 1 for the line end, the 2 digits
    // "12" remain. Nine digits at most keep the number within a 32-bit int.
    const std::string_view digits = text.substr(echoed.size(), text.size() - echoed.size() - 1);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    int number = 0;
    for (const char c : digits)
        number = number * 10 + (c - '0');
    return number;
}

std::optional<std::string> NewPassword()
{
    return report::NewToken();
}

std::string PasswordFileText(std::string_view password)
{
    return "set rconpassword \"" + std::string(password) + "\"\n";
}

std::string DevmapCommand(std::string_view map)
{
    // Unquoted, a space would split the name into two arguments.
    if (PlainName(map))
        return "devmap " + std::string(map);
    return "devmap \"" + std::string(map) + "\"";
}

LaunchFolders FoldersOfLaunch(const std::vector<std::string>& argv)
{
    LaunchFolders folders;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string command = Lower(argv[i]);
        // A value that begins with '+' is taken as the next command, so "+set fs_game +devmap"
        // sets nothing.
        if ((command != "+set" && command != "+seta") || i + 2 >= argv.size() || argv[i + 2].starts_with('+'))
            continue;
        const std::string name = Lower(argv[i + 1]);
        if (name == "fs_basepath")
            folders.basePath = argv[i + 2];
        else if (name == "fs_game")
            folders.game = argv[i + 2];
    }
    // A folder set to empty text gets the default too.
    if (folders.basePath.empty())
        folders.basePath = ".";
    if (folders.game.empty())
        folders.game = "baseq3";
    return folders;
}

std::string_view LaunchWithoutMap(std::string_view line)
{
    // The last match counts, and everything from its leading space on is dropped: q3 +set a b
    // +devmap "x" becomes q3 +set a b. An unquoted map name doesn't match and leaves the line
    // whole.
    const std::size_t devmap = line.rfind(" +devmap \"");
    return devmap == std::string_view::npos ? line : line.substr(0, devmap);
}

} // namespace game
