// game-standin: a stand-in for the game as Orvane starts it, for the tests.
//
// It reads the engine's command line: "+set name value" (also "+seta") sets
// a variable before anything else, as the engine reads every "+set" early;
// then "+exec file" and "+devmap map" (or "+map") run in their order; other
// "+" commands and "-" options are passed over. An executed file is read
// from <fs_basepath>/<fs_game>/ (the current folder and "baseq3" when they
// are not set); its "set" and "seta" lines set variables.
//
// It listens on 127.0.0.1, UDP port net_port (27960 when unset, the next of
// ten when that is taken), and answers the remote console as the engine
// does: a datagram of four bytes 0xff and "rcon <password> <command>" gets
// the console's output back in datagrams of four bytes 0xff, "print\n" and
// at most 1000 bytes of text each; "devmap" and "map" print more than one
// such datagram holds. A wrong or missing password gets "Bad rconpassword.",
// an unset rconpassword "No rconpassword set on the server.". "quit" ends
// it without a reply, as it ends the engine; so does SIGTERM.
//
// What it does goes into a record, one line each, appended: "start <pid>",
// "arg <argument>" for each argument, "exec <file>" (or "exec <file>
// missing"), "listen <port>", "map <name>" for each map loaded, "rcon
// <command>" for each command run, "refused <reply>", "end <why>". The record
// is $GAME_STANDIN_RECORD, else game-standin.txt beside the program (as
// started: a link to it records beside the link).
//
// $GAME_STANDIN_MODE "ignore-rcon" never answers the remote console;
// "rate-limit" drops remote commands as the engine does, per sender
// address: ten at once, then one more each second, a dropped one counting
// for nothing (recorded as "dropped <command>"; the engine says nothing).
// $GAME_STANDIN_LOAD_MS makes each map load take that long, the remote
// console unanswered meanwhile, as the engine runs the load in its one
// thread.
// $GAME_STANDIN_LIMIT_MS (60000 by default) ends it after that long, so a
// test that goes away never leaves it behind for long.

#include "StandinSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kOutOfBand("\xff\xff\xff\xff", 4);
constexpr std::size_t kReplyText = 1000;

std::string g_record;

void Record(const std::string& line)
{
    // One write per line: the lines of two games never mix.
    standin::AppendToFile(g_record, line + "\n");
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words of a console line: spaces separate them, double quotes hold one.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            word = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

class Game {
public:
    std::string Variable(const std::string& name) const
    {
        auto found = m_variables.find(Lower(name));
        return found == m_variables.end() ? std::string() : found->second;
    }
    void Set(const std::string& name, const std::string& value) { m_variables[Lower(name)] = value; }

    // Runs a console command; what it prints.
    std::string Run(const std::vector<std::string>& words)
    {
        if (words.empty())
            return {};
        const std::string command = Lower(words[0]);
        if ((command == "set" || command == "seta") && words.size() >= 3) {
            Set(words[1], words[2]);
            return {};
        }
        if (command == "exec" && words.size() >= 2)
            return Exec(words[1]);
        if ((command == "devmap" || command == "map") && words.size() >= 2)
            return Load(words[1]);
        if (command == "echo") {
            std::string text;
            for (std::size_t i = 1; i < words.size(); ++i)
                text += (i > 1 ? " " : "") + words[i];
            return text + "\n";
        }
        return "Unknown command \"" + words[0] + "\"\n";
    }

private:
    std::string Folder() const
    {
        const std::string base = Variable("fs_basepath").empty() ? "." : Variable("fs_basepath");
        const std::string game = Variable("fs_game").empty() ? "baseq3" : Variable("fs_game");
        return base + "/" + game + "/";
    }

    std::string Exec(const std::string& file)
    {
        std::ifstream in(Folder() + file, std::ios::binary);
        if (!in) {
            Record("exec " + file + " missing");
            return "couldn't exec " + file + "\n";
        }
        Record("exec " + file);
        std::string output = "execing " + file + "\n";
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::vector<std::string> words = Words(line);
            if (!words.empty() && (Lower(words[0]) == "set" || Lower(words[0]) == "seta"))
                output += Run(words);
        }
        return output;
    }

    std::string Load(const std::string& map)
    {
        Record("map " + map);
        if (const char* loadText = std::getenv("GAME_STANDIN_LOAD_MS"); loadText && *loadText)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(loadText, nullptr, 10)));
        std::ostringstream out;
        out << "------ Server Initialization ------\nServer: " << map << "\n";
        for (int i = 0; i < 40; ++i)
            out << "stand-in loading step " << i << " of maps/" << map << ".bsp\n";
        out << "-----------------------------------\n";
        return out.str();
    }

    std::map<std::string, std::string> m_variables;
};

int BindLoopback(int port)
{
    for (int i = 0; i < 10; ++i) {
        const int handle = standin::OpenSocket(SOCK_DGRAM);
        if (handle < 0)
            return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port + i));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (standin::Bind(handle, address) == 0) {
            Record("listen " + std::to_string(port + i));
            return handle;
        }
        standin::CloseSocket(handle);
    }
    return -1;
}

// The engine's leaky bucket for remote commands from one address: at most
// `burst` at once; each `periodMs` lets one more through.
class RateLimit {
public:
    bool Drops(std::uint32_t address)
    {
        constexpr int burst = 10;
        constexpr long periodMs = 1000;
        const long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        Bucket& bucket = m_buckets[address];
        const long interval = now - bucket.last;
        const long expired = interval / periodMs;
        if (expired > bucket.count || interval < 0) {
            bucket.count = 0;
            bucket.last = now;
        } else {
            bucket.count -= static_cast<int>(expired);
            bucket.last = now - interval % periodMs;
        }
        if (bucket.count < burst) {
            ++bucket.count;
            return false;
        }
        return true;
    }

private:
    struct Bucket {
        int count = 0;
        long last = 0;
    };
    std::map<std::uint32_t, Bucket> m_buckets;
};

void Reply(int handle, const sockaddr_in& to, const std::string& text)
{
    std::size_t at = 0;
    do {
        const std::string datagram = kOutOfBand + "print\n" + text.substr(at, kReplyText);
        standin::SendTo(handle, datagram, to);
        at += kReplyText;
    } while (at < text.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("GAME_STANDIN_RECORD"); record && *record) {
        g_record = record;
    } else {
        const std::string self = argv[0];
        const std::size_t slash = self.find_last_of("/\\");
        g_record = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/game-standin.txt";
    }
    const char* limitText = std::getenv("GAME_STANDIN_LIMIT_MS");
    const long limitMs = limitText && *limitText ? std::strtol(limitText, nullptr, 10) : 60000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const char* modeText = std::getenv("GAME_STANDIN_MODE");
    const bool ignoreRcon = modeText && std::string(modeText) == "ignore-rcon";
    const bool rateLimited = modeText && std::string(modeText) == "rate-limit";
    RateLimit limit;

    Record("start " + std::to_string(standin::ProcessId()));
    // The commands of the line: each "+word" and the arguments up to the next.
    std::vector<std::vector<std::string>> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Record("arg " + arg);
        if (!arg.empty() && arg[0] == '+')
            commands.push_back({arg.substr(1)});
        else if (!commands.empty())
            commands.back().push_back(arg);
    }
    Game game;
    for (const std::vector<std::string>& command : commands) {
        const std::string word = Lower(command[0]);
        if ((word == "set" || word == "seta") && command.size() >= 3)
            game.Set(command[1], command[2]);
    }
    const std::string portText = game.Variable("net_port");
    const int handle = BindLoopback(portText.empty() ? 27960 : std::atoi(portText.c_str()));
    for (const std::vector<std::string>& command : commands) {
        const std::string word = Lower(command[0]);
        if (word == "exec" || word == "devmap" || word == "map")
            game.Run(command);
    }
    if (handle < 0) {
        Record("end no port");
        return 1;
    }

    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Record("end time limit");
            return 0;
        }
        const int ready = standin::WaitFor(handle, POLLIN, static_cast<int>(std::min<long>(left.count(), 1000)));
        if (ready <= 0)
            continue;
        std::string datagram(65536, '\0');
        sockaddr_in from{};
        const long n = standin::ReceiveFrom(handle, datagram, from);
        if (n <= 0)
            continue;
        datagram.resize(static_cast<std::size_t>(n));
        if (datagram.compare(0, kOutOfBand.size(), kOutOfBand) != 0 || ignoreRcon)
            continue;
        const std::string line = datagram.substr(kOutOfBand.size());
        if (line.compare(0, 5, "rcon ") != 0 && line != "rcon")
            continue;
        // "rcon <password> <command>": the command is the rest of the line.
        std::size_t at = 4;
        while (at < line.size() && line[at] == ' ')
            ++at;
        const std::size_t passwordEnd = std::min(line.find(' ', at), line.size());
        const std::string password = line.substr(at, passwordEnd - at);
        at = passwordEnd;
        while (at < line.size() && line[at] == ' ')
            ++at;
        const std::string command = line.substr(at);
        if (rateLimited && limit.Drops(ntohl(from.sin_addr.s_addr))) {
            Record("dropped " + command);
            continue;
        }
        const std::string wanted = game.Variable("rconpassword");
        if (wanted.empty()) {
            Record("refused no password");
            Reply(handle, from, "No rconpassword set on the server.\n");
        } else if (password != wanted) {
            Record("refused bad password");
            Reply(handle, from, "Bad rconpassword.\n");
        } else {
            Record("rcon " + command);
            const std::vector<std::string> words = Words(command);
            if (!words.empty() && Lower(words[0]) == "quit") {
                Record("end quit");
                return 0;
            }
            Reply(handle, from, game.Run(words));
        }
    }
}
