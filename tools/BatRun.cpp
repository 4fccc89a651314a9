// orvane-batrun: runs a batch file written by Orvane the way the Windows
// command interpreter runs it, inside a terminal window. Each line is shown
// before it runs; "Pause" waits for a key; "echo" prints; "rem", "::" and
// labels do nothing; the interpreter's file commands (copy, move, del, md,
// rd) are carried out here; every other line is split like a Windows
// command line and run directly, never through a shell. A failing line
// doesn't stop the batch.

#include "FileCommands.h"
#include "Process.h"
#include "TextUtil.h"
#include "TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

std::string_view Trim(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// True when the line starts with the word (any case) followed by its end or
// one of the characters in `after`.
bool StartsWithWord(std::string_view line, std::string_view word, std::string_view after = " \t")
{
    if (line.size() < word.size() || text::LowerCase(line.substr(0, word.size())) != word)
        return false;
    return line.size() == word.size() || after.find(line[word.size()]) != std::string_view::npos;
}

void Print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Waits for one key: without line buffering on a terminal, any byte (or end
// of input) otherwise.
void WaitForKey()
{
    Print("Press any key to continue . . . ");
    termios saved {};
    bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    Print("\n");
}

// Asks until the answer is Y or N (any case, then Enter); the end of the
// input counts as No.
bool AskYesNo(std::string_view question)
{
    for (;;) {
        Print(question);
        std::string answer;
        char c = 0;
        ssize_t got = 0;
        while ((got = ::read(STDIN_FILENO, &c, 1)) > 0 || (got < 0 && errno == EINTR)) {
            if (got < 0)
                continue;
            if (c == '\n')
                break;
            answer += c;
        }
        std::string word = text::LowerCase(Trim(answer));
        if (!word.empty() && word.back() == '\r')
            word.pop_back();
        if (word == "y")
            return true;
        if (word == "n")
            return false;
        if (got <= 0) {
            Print("\n");
            return false;
        }
    }
}

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()))
        return buffer.data();
    return "?";
}

void RunCommand(std::string_view line)
{
    std::vector<std::string> argv = platform::SplitCommandLine(line);
    if (argv.empty() || argv.front().empty()) {
        Print("The command line names no program.\n");
        return;
    }
    platform::ProgramLookup program = platform::FindProgram(argv.front());
    if (program.path.empty()) {
        Print("'" + argv.front() + "' can't be run: " + std::strerror(program.errorNumber) + "\n");
        return;
    }
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0) {
        Print("'" + argv.front() + "' can't be started: " + std::strerror(errno) + "\n");
        return;
    }
    if (child == 0) {
        ::execv(program.path.c_str(), args.data());
        std::string message = "'" + argv.front() + "' can't be run: " + std::strerror(errno) + "\n";
        ssize_t ignored = ::write(STDOUT_FILENO, message.data(), message.size());
        (void)ignored;
        _exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane-batrun <file.bat>\n");
        return 2;
    }
    platform::TextLines file = platform::ReadTextLines(argv[1]);
    if (!file.ok) {
        Print(std::string("The batch file can't be read: ") + argv[1] + ": " + file.errorText + "\n");
        if (::isatty(STDIN_FILENO))
            WaitForKey();
        return 1;
    }

    batch::CommandIo fileCommandIo;
    fileCommandIo.print = Print;
    fileCommandIo.confirm = AskYesNo;

    bool echo = true;
    for (const std::string& raw : file.lines) {
        std::string_view line = Trim(raw);
        bool quiet = false;
        if (!line.empty() && line.front() == '@') {
            quiet = true;
            line = Trim(line.substr(1));
        }
        if (line.empty() || line.front() == ':')
            continue;
        if (echo && !quiet)
            Print("\n" + CurrentFolder() + ">" + std::string(line) + "\n");

        if (StartsWithWord(line, "rem"))
            continue;
        if (StartsWithWord(line, "echo", " \t.")) {
            std::string_view rest = line.substr(4);
            if (rest.empty()) {
                Print(echo ? "ECHO is on.\n" : "ECHO is off.\n");
            } else if (rest.front() == '.') {
                Print(std::string(rest.substr(1)) + "\n");
            } else {
                std::string_view text = rest.substr(1);
                std::string word = text::LowerCase(Trim(text));
                if (word == "off")
                    echo = false;
                else if (word == "on")
                    echo = true;
                else
                    Print(std::string(text) + "\n");
            }
            continue;
        }
        if (StartsWithWord(line, "pause")) {
            WaitForKey();
            continue;
        }
        if (batch::RunFileCommand(line, fileCommandIo))
            continue;
        RunCommand(line);
    }
    return 0;
}
