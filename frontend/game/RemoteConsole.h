#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The engine's remote console as Orvane speaks it to the game it started,
// without sockets: the packets, the replies, the password and its file, and
// what a launch line tells of the game. Plain C++.
//
// A remote command is one UDP datagram, four bytes 0xff and
// "rcon <password> <command>"; the game runs the command and sends back
// what its console printed meanwhile, in one datagram or more, each four
// bytes 0xff, "print\n" and a piece of the text. A wrong password gets
// "Bad rconpassword.", a game without one "No rconpassword set on the
// server.", both as such a reply.
namespace game {

// What begins every connectionless packet of the engine.
inline constexpr std::string_view kOutOfBand{"\xff\xff\xff\xff", 4};

// The engine's replies to a command it refuses.
inline constexpr std::string_view kBadPassword = "Bad rconpassword.";
inline constexpr std::string_view kNoPassword = "No rconpassword set on the server.";

// The file in the game's folder that sets the password; the launch line
// names it after "+exec".
inline constexpr const char* kPasswordFileName = "orvane-rcon.cfg";

// The datagram that runs the command in the game.
std::string RconPacket(std::string_view password, std::string_view command);

// The text a reply datagram carries; nullopt for any other datagram.
std::optional<std::string_view> ReplyText(std::string_view datagram);

enum class RconState {
    Waiting,  // no reply yet
    Answered, // the game ran the command
    Refused,  // a wrong password, or none set in the game
};

// The replies to one remote command sent to 127.0.0.1:port, as they come.
// Datagrams from anywhere else and datagrams that are no reply are passed
// over. The first reply tells whether the game ran the command; the text of
// every reply is kept, in order.
class RconReplies {
public:
    explicit RconReplies(int port) : m_port(port) {}

    // A datagram that came from the address (host order) and port; false
    // when it was passed over.
    bool Take(std::string_view datagram, std::uint32_t address, int port);

    RconState State() const { return m_state; }
    const std::string& Text() const { return m_text; }

private:
    int m_port;
    RconState m_state = RconState::Waiting;
    std::string m_text;
};

// A fresh password: 128 bits from the system's random source as 32 hex
// digits; nullopt when the source gives none.
std::optional<std::string> NewPassword();

// The password file's text: the engine's server-side setting, nothing else.
std::string PasswordFileText(std::string_view password);

// The command that loads the map again, as the launch line's "+devmap"
// does; a name of other characters than letters, digits, '_', '-' and '.'
// in double quotes.
std::string DevmapCommand(std::string_view map);

// A harmless command whose reply shows the game is there and takes the
// password: sent before "devmap", whose reply may come only once the map
// has loaded, and after it, to learn that its output has all come (the game
// runs the commands it is sent in their order). Numbered, so that the
// answer to one sent after "devmap" can't be taken for the answer to one
// sent before: "echo orvane 3" prints "orvane 3".
inline constexpr std::string_view kProbeCommand = "echo orvane";
std::string ProbeCommand(int number);
// The number of the probe whose answer the reply's text is; nullopt for any
// other text.
std::optional<int> ProbeNumber(std::string_view text);
// The text is the game's refusal: a wrong password, or none set.
bool Refusal(std::string_view text);

// Where the engine looks for the files it executes, as its launch line
// leaves it: fs_basepath and fs_game of the "+set" commands (any case, the
// last of each counts), else the current folder and "baseq3".
struct LaunchFolders {
    std::string basePath;
    std::string game;
};
LaunchFolders FoldersOfLaunch(const std::vector<std::string>& argv);

// The launch line without its "+devmap" part: two lines that differ in
// their map alone start the same game.
std::string_view LaunchWithoutMap(std::string_view line);

} // namespace game
