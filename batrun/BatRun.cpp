// orvane-batrun: runs a batch file written by Orvane the way the Windows
// command interpreter runs it, inside a terminal window. Each line is shown
// before it runs; "Pause" waits for a key; "echo" prints; "rem", "::" and
// labels do nothing; the interpreter's file commands (copy, move, del, md,
// rd) are carried out here; every other line is split like a Windows
// command line and run directly, never through a shell. A failing line
// doesn't stop the batch.
//
// Started by Orvane, the runner finds a report channel in its environment
// (see RunnerReport): it then leads its own process group, so that Stop can
// end it with everything it started, reports each line's start and end, and
// asks before each line whether to run it.

#include "BatchSyntax.h"
#include "FileCommands.h"
#include "Process.h"
#include "RunnerReport.h"
#include "TextUtil.h"
#include "TextFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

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
        std::string word = text::LowerCase(platform::TrimBlanks(answer));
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

// Runs the line's program and waits for it; returns its wait status (exit
// status 127 when it couldn't be started, as a shell reports it).
int RunCommand(std::string_view line)
{
    constexpr int notStarted = 127 << 8;
    std::vector<std::string> argv = platform::SplitCommandLine(line);
    if (argv.empty() || argv.front().empty()) {
        Print("The command line names no program.\n");
        return notStarted;
    }
    platform::ProgramLookup program = platform::FindProgram(argv.front());
    if (program.path.empty()) {
        Print("'" + argv.front() + "' can't be run: " + std::strerror(program.errorNumber) + "\n");
        return notStarted;
    }
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0) {
        Print("'" + argv.front() + "' can't be started: " + std::strerror(errno) + "\n");
        return notStarted;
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
    return status;
}

// Makes the runner the leader of its own process group, so that Orvane's
// Stop can end the group: the runner and every program it started. A runner
// started in a terminal window is a group leader already. When the runner's
// old group held the terminal, the new group takes it over so that Pause can
// still read keys.
void LeadOwnProcessGroup()
{
    if (::getpgrp() == ::getpid())
        return;
    const bool hadTerminal = ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    if (::setpgid(0, 0) != 0 || !hadTerminal)
        return;
    // A background group changing the terminal's group gets SIGTTOU.
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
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

    RunnerReport report;
    if (RunnerReport::Requested()) {
        LeadOwnProcessGroup();
        report.ConnectFromEnvironment();
    }

    batch::CommandIo fileCommandIo;
    fileCommandIo.print = Print;
    fileCommandIo.confirm = AskYesNo;

    bool echo = true;
    int number = 0;
    for (const std::string& raw : file.lines) {
        ++number;
        const platform::BatchLine parsed = platform::ClassifyBatchLine(raw);
        if (parsed.kind == platform::BatchLineKind::Nothing)
            continue;
        std::string_view line = parsed.text;
        if (echo && !parsed.quiet)
            Print("\n" + CurrentFolder() + ">" + std::string(line) + "\n");
        if (!report.MayRun(number)) {
            Print("Skipped: Orvane asked not to run this line, as the build did not succeed.\n");
            continue;
        }
        report.LineStarted(number);

        switch (parsed.kind) {
        case platform::BatchLineKind::Nothing:
        case platform::BatchLineKind::Remark:
            report.LineEndedWithExit(number, 0);
            break;
        case platform::BatchLineKind::Echo: {
            std::string_view rest = line.substr(4);
            if (rest.empty()) {
                Print(echo ? "ECHO is on.\n" : "ECHO is off.\n");
            } else if (rest.front() == '.') {
                Print(std::string(rest.substr(1)) + "\n");
            } else {
                std::string_view text = rest.substr(1);
                std::string word = text::LowerCase(platform::TrimBlanks(text));
                if (word == "off")
                    echo = false;
                else if (word == "on")
                    echo = true;
                else
                    Print(std::string(text) + "\n");
            }
            report.LineEndedWithExit(number, 0);
            break;
        }
        case platform::BatchLineKind::Pause:
            report.PauseStarted(number);
            WaitForKey();
            report.PauseEnded(number);
            report.LineEndedWithExit(number, 0);
            break;
        case platform::BatchLineKind::Command:
            if (batch::RunFileCommand(line, fileCommandIo))
                report.LineEndedWithExit(number, 0);
            else
                report.LineEnded(number, RunCommand(line));
            break;
        }
    }
    report.BatchEnded();
    return 0;
}
