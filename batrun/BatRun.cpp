// orvane-batrun: runs a batch file written by Orvane the way the Windows
// command interpreter runs it, inside a terminal window. Each line is shown
// before it runs; "Pause" waits for a key; "echo" prints; "rem", "::" and
// labels do nothing; the interpreter's file commands (copy, move, del, md,
// rd) and its pushd and popd are carried out here; every other line is split like a Windows
// command line and run directly, never through a shell. A failing line
// doesn't stop the batch.
//
// Started by Orvane, the runner finds a report channel in its environment
// (see RunnerReport): it then leads its own process group, so that Stop can
// end it with everything it started, reports each line's start and end, and
// asks before each line whether to run it. A line whose output Orvane asks
// to keep still shows it as it comes, and the runner also writes it into a
// file Orvane reads when it needs it (see ReportProtocol.h).

#include "BatchSyntax.h"
#include "FileCommands.h"
#include "Process.h"
#include "RunnerReport.h"
#include "TextUtil.h"
#include "TextFile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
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

// Writes everything unless the descriptor fails; false when it did.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Where the program of a line whose output is kept writes: its standard
// output and error, read by the runner.
struct Capture {
    int read = -1;
    int write = -1;
};

// A pseudo-terminal while the runner's own output is a terminal: programs
// print as they go to a terminal, but in blocks into a pipe, and the window
// must show the compiler's lines as they come. It is not the program's
// controlling terminal, so the program stays in the runner's process group
// (Stop ends the group) and reads its keys where it did. Otherwise, or when
// no pseudo-terminal can be had, a pipe. Both ends -1 when neither works.
Capture OpenCapture()
{
    if (::isatty(STDOUT_FILENO)) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[256];
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
            ::ptsname_r(master, name, sizeof name) == 0) {
            const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (slave >= 0) {
                termios mode {};
                if (::tcgetattr(slave, &mode) == 0) {
                    // The bytes as the program wrote them: no CR before each line feed.
                    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
                    ::tcsetattr(slave, TCSANOW, &mode);
                }
                winsize size {};
                if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
                    ::ioctl(slave, TIOCSWINSZ, &size);
                return {master, slave};
            }
        }
        if (master >= 0)
            ::close(master);
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0)
        return {ends[0], ends[1]};
    return {};
}

// Copies what the program prints to the runner's output and to the kept
// file, through one small buffer, until the program has ended and printed
// what it had; returns the program's wait status. Whatever the program left
// running may hold the output open: once the program has ended, what comes
// within a moment is taken and the rest left.
int CopyUntilEnd(pid_t child, int from, int kept)
{
    using Clock = std::chrono::steady_clock;
    char buffer[16384];
    int status = 0;
    bool ended = false;
    Clock::time_point drainEnd {};
    for (;;) {
        pollfd ready {from, POLLIN, 0};
        const int count = ::poll(&ready, 1, ended ? 0 : 100);
        if (count < 0 && errno == EINTR)
            continue;
        if (count > 0) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // The end of the output: end of file, or EIO once a
            // pseudo-terminal has no writer left.
            if (got <= 0)
                break;
            const std::size_t size = static_cast<std::size_t>(got);
            // A terminal gone or a full disk must not stop the program: it
            // is read on, so it never blocks on a full pipe.
            WriteAll(STDOUT_FILENO, buffer, size);
            if (kept >= 0 && !WriteAll(kept, buffer, size)) {
                ::close(kept);
                kept = -1;
            }
            if (ended && Clock::now() >= drainEnd)
                break;
            continue;
        }
        if (ended || count < 0)
            break;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            ended = true;
            drainEnd = Clock::now() + std::chrono::seconds(1);
        }
    }
    if (kept >= 0)
        ::close(kept);
    if (!ended) {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return status;
}

// Runs the line's program and waits for it; returns its wait status (exit
// status 127 when it couldn't be started, as a shell reports it). With a
// kept file, what the program prints, and what the runner says of the line,
// goes to the runner's output and into that file.
int RunCommand(std::string_view line, const std::string& keptFile)
{
    constexpr int notStarted = 127 << 8;
    int kept = keptFile.empty() ? -1 : ::open(keptFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto fail = [&kept](const std::string& message) {
        Print(message);
        if (kept >= 0) {
            WriteAll(kept, message.data(), message.size());
            ::close(kept);
        }
        return notStarted;
    };
    std::vector<std::string> argv = platform::SplitCommandLine(line);
    if (argv.empty() || argv.front().empty())
        return fail("The command line names no program.\n");
    platform::ProgramLookup program = platform::FindProgram(argv.front());
    if (program.path.empty())
        return fail("'" + argv.front() + "' can't be run: " + std::strerror(program.errorNumber) + "\n");
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    Capture capture;
    if (kept >= 0) {
        capture = OpenCapture();
        if (capture.read < 0) {
            ::close(kept);
            kept = -1;
        }
    }
    pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        for (int fd : {capture.read, capture.write})
            if (fd >= 0)
                ::close(fd);
        return fail("'" + argv.front() + "' can't be started: " + std::strerror(error) + "\n");
    }
    if (child == 0) {
        if (capture.write >= 0) {
            ::dup2(capture.write, STDOUT_FILENO);
            ::dup2(capture.write, STDERR_FILENO);
        }
        ::execv(program.path.c_str(), args.data());
        std::string message = "'" + argv.front() + "' can't be run: " + std::strerror(errno) + "\n";
        ssize_t ignored = ::write(STDOUT_FILENO, message.data(), message.size());
        (void)ignored;
        _exit(127);
    }
    if (capture.read >= 0) {
        ::close(capture.write);
        const int status = CopyUntilEnd(child, capture.read, kept);
        ::close(capture.read);
        return status;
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
        report.ConnectFromEnvironment(static_cast<long>(::getpid()), static_cast<long>(::getpgrp()));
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
            Print("Skipped: Orvane asked not to run this line: the build did not succeed, or Orvane starts the "
                  "game itself.\n");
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
                report.LineEnded(number, RunCommand(line, report.KeptOutputFile(number)));
            break;
        }
    }
    report.BatchEnded();
    return 0;
}
