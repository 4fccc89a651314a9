#include "Process.h"

#include "TextUtil.h"

#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// Callers pass errno by value before they clean up, because a later close() may overwrite it.
StartResult FailureFor(int err, std::string_view program)
{
    StartResult result;
    result.errorNumber = err;
    result.errorText = std::strerror(err);
    if (!program.empty()) {
        result.errorText += ": ";
        result.errorText += program;
    }
    return result;
}

StartResult FailureText(int err, std::string text)
{
    StartResult result;
    result.errorNumber = err;
    result.errorText = std::move(text);
    return result;
}

// 0 when `path` is an executable regular file, else the errno that exec
// would give for it.
int ExecutableError(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    if (::access(path.c_str(), X_OK) != 0)
        return errno;
    return 0;
}

bool EndsWithBat(std::string_view name)
{
    return text::EndsWithNoCase(name, ".bat");
}

// A write may take only part of the data, so the loop moves on by what was written and repeats
// after an interrupting signal. It calls nothing but write(), which lets the forked child use it.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Runs in the new process, between fork and exec: only async-signal-safe
// calls from here on. `output`, when not negative, becomes stdout and stderr.
[[noreturn]] void ExecInChild(const char* path, char* const* argv, char* const* envp, int devNull, int output,
                              int errorPipe, long maxFd)
{
    // The signal mask survives exec, so a signal blocked in the calling thread would stay blocked
    // in the new program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Handlers are reset by exec anyway; ignored signals (SIGPIPE in a
    // program with sockets) would stay ignored in the new program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        // The system lets nobody change the action of these two signals.
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);
    }
    // The copy made by dup2 does not carry close-on-exec, so standard input stays open across exec
    // although devNull was opened with that flag. When /dev/null could not be opened, the program
    // keeps our standard input.
    if (devNull >= 0 && devNull != STDIN_FILENO)
        dup2(devNull, STDIN_FILENO);
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
    }
    // A listening socket inherited by the game would keep its port bound
    // after we close it, so nothing but the standard streams goes along.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // Used where close_range fails, for example on a kernel without it. Descriptors are marked
        // and not closed, because errorPipe must still work if exec fails.
        for (long fd = 3; fd < maxFd; ++fd)
            fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
    execve(path, argv, envp);
    // execve returns only on failure. Its errno is saved at once, since the write that reports it
    // may change it.
    int err = errno;
    WriteAll(errorPipe, &err, sizeof err);
    // _exit skips the exit handlers and leaves stdio buffers alone; exit() could print output a
    // second time that the parent still has buffered.
    _exit(127);
}

// Everything a new process needs, made before fork: after it, a threaded
// parent's child may only make async-signal-safe calls.
struct PreparedExec {
    std::string path;
    // Points into the strings of the caller's argv, which must stay alive and unchanged until the
    // fork.
    std::vector<char*> args;
    std::vector<std::string> variables;
    // Points into `variables`, which must not grow or change once this is filled.
    std::vector<char*> envp;
    long maxFd = 0;
};

void Prepare(PreparedExec& exec, const std::vector<std::string>& argv, const EnvironmentAdditions& environment)
{
    exec.args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        exec.args.push_back(const_cast<char*>(a.c_str()));
    exec.args.push_back(nullptr);
    // The program's environment: ours with the additions in place of any
    // variables of the same names.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : environment) {
            // The '=' must follow the name directly, so an addition for PATH replaces "PATH=/bin"
            // but leaves "PATHS=x" alone. The size test comes first to keep the index inside the
            // entry.
            if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
                replaced = true;
        }
        if (!replaced)
            exec.variables.emplace_back(entry);
    }
    for (const auto& [name, value] : environment)
        exec.variables.push_back(name + "=" + value);
    // Pointers are taken only now that `variables` is complete: growing it could move the strings
    // and leave earlier pointers dangling.
    exec.envp.reserve(exec.variables.size() + 1);
    for (const std::string& v : exec.variables)
        exec.envp.push_back(const_cast<char*>(v.c_str()));
    exec.envp.push_back(nullptr);
    exec.maxFd = ::sysconf(_SC_OPEN_MAX);
    // sysconf gives -1 when there is no fixed limit, and a huge limit would make the fallback loop
    // in ExecInChild very slow, so both cases end at 65536.
    if (exec.maxFd < 0 || exec.maxFd > 65536)
        exec.maxFd = 65536;
}

// The errno a child wrote into the pipe before exec failed; 0 when exec
// succeeded (the pipe, close-on-exec, reached its end without a word).
int ReadExecError(int pipe)
{
    // The pipe ends only when its last write end is closed. The parent must therefore close its
    // own write end before calling this, or a successful start would block here.
    int err = 0;
    size_t got = 0;
    char* p = reinterpret_cast<char*>(&err);
    while (got < sizeof err) {
        ssize_t n = ::read(pipe, p + got, sizeof err - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Only a complete int counts as a report; an end of pipe or a read error before that gives 0,
    // which callers take as success.
    return got == sizeof err ? err : 0;
}

} // namespace

ProgramLookup FindProgram(std::string_view name)
{
    ProgramLookup lookup;
    if (name.empty()) {
        lookup.errorNumber = ENOENT;
        return lookup;
    }
    std::string program(name);
    if (program.find('/') != std::string::npos) {
        lookup.errorNumber = ExecutableError(program);
        if (lookup.errorNumber == 0)
            lookup.path = program;
        return lookup;
    }
    const char* env = std::getenv("PATH");
    // The default list stands in only for an unset PATH. A PATH that is set but empty yields one
    // empty folder, which means the current one.
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    int firstError = ENOENT;
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string_view folder = std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry stands for the current folder. "/bin:" has one at its end: the second
        // round starts at index 5, the length of the text, and finds an empty folder.
        if (folder.empty())
            folder = ".";
        // Built with append on a string_view: GCC 12 at -O2 and above warns
        // (-Wrestrict) wrongly about the inlined std::string assignments.
        std::string candidate;
        candidate.reserve(folder.size() + 1 + program.size());
        candidate.append(folder);
        candidate += '/';
        candidate.append(program);
        int err = ExecutableError(candidate);
        if (err == 0) {
            lookup.path = candidate;
            return lookup;
        }
        // A file that exists but can't be executed says more than "not found", so EACCES is kept
        // as the reason. The search still goes on, as a later folder may hold a usable file.
        if (err == EACCES && firstError == ENOENT)
            firstError = EACCES;
        if (end == std::string::npos)
            break;
        // Skips the colon, so the next folder starts right after it.
        start = end + 1;
    }
    lookup.errorNumber = firstError;
    return lookup;
}

StartResult StartDetached(const std::vector<std::string>& argv)
{
    return StartDetached(argv, {});
}

StartResult StartDetached(const std::vector<std::string>& argv, const EnvironmentAdditions& environment)
{
    if (argv.empty() || argv.front().empty())
        return FailureText(ENOENT, std::strerror(ENOENT));
    ProgramLookup program = FindProgram(argv.front());
    if (program.path.empty())
        return FailureFor(program.errorNumber, std::string_view(argv.front()));

    PreparedExec exec;
    exec.path = program.path;
    // All allocation is done before the fork; another thread might hold the heap's lock at that
    // moment, and the child would then wait for it for ever.
    Prepare(exec, argv, environment);

    int errorPipe[2];
    // Close-on-exec makes success visible: a successful exec closes the program's write end, and
    // the parent reads an end of pipe.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return FailureFor(errno, std::string_view(argv.front()));
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    pid_t child = ::fork();
    if (child < 0) {
        // Saved before the close() calls, which may change errno.
        int err = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        if (devNull >= 0)
            ::close(devNull);
        return FailureFor(err, std::string_view(argv.front()));
    }
    if (child == 0) {
        // The middle child only opens the new session and forks the
        // program, so the program is never our child and never a zombie.
        ::close(errorPipe[0]);
        // Works because a newly forked process never leads a group. The program itself does not
        // lead the session, so it can't gain a controlling terminal just by opening one.
        setsid();
        pid_t grandchild = _Fork(); // no atfork handlers in a forked child
        if (grandchild < 0) {
            int err = errno;
            // A failed second fork is reported through the same pipe as a failed exec, so the
            // parent has one place to look.
            WriteAll(errorPipe[1], &err, sizeof err);
            _exit(127);
        }
        if (grandchild == 0)
            ExecInChild(exec.path.c_str(), exec.args.data(), exec.envp.data(), devNull, -1, errorPipe[1],
                        exec.maxFd);
        // Once the middle child is gone, the system gives the program a new parent, which reaps it
        // later.
        _exit(0);
    }

    ::close(errorPipe[1]);
    if (devNull >= 0)
        ::close(devNull);
    int status = 0;
    // Reaps the middle child, which exits right after its fork, so this wait is short. Its status
    // is not used, because errors come through the pipe.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int err = ReadExecError(errorPipe[0]);
    ::close(errorPipe[0]);
    if (err != 0)
        return FailureFor(err, std::string_view(argv.front()));
    StartResult result;
    result.ok = true;
    return result;
}

namespace {

// How a child of ours is set apart from us.
enum class ChildPlace { OwnGroup, OwnSession };

// Starts argv[0] as our child: in a group or session of its own, stdin from
// /dev/null, stdout and stderr into `outputFile` (created, or emptied) when
// one is named (else ours), no other descriptor of ours inherited.
ChildStart StartChild(const std::vector<std::string>& argv, const EnvironmentAdditions& environment,
                      const std::string* outputFile, ChildPlace place)
{
    ChildStart started;
    if (argv.empty() || argv.front().empty()) {
        started.status = FailureText(ENOENT, std::strerror(ENOENT));
        return started;
    }
    ProgramLookup program = FindProgram(argv.front());
    if (program.path.empty()) {
        started.status = FailureFor(program.errorNumber, std::string_view(argv.front()));
        return started;
    }
    PreparedExec exec;
    exec.path = program.path;
    Prepare(exec, argv, environment);

    int output = -1;
    if (outputFile) {
        output = ::open(outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (output < 0) {
            started.status = FailureFor(errno, std::string_view(*outputFile));
            return started;
        }
    }
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        started.status = FailureFor(errno, std::string_view(argv.front()));
        if (output >= 0)
            ::close(output);
        return started;
    }
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(errorPipe[0]);
        // Its own group, so that Ctrl+C at our terminal reaches only us and
        // the group can be ended as a whole; a session of its own also keeps
        // it from our terminal altogether.
        if (place == ChildPlace::OwnSession)
            setsid();
        else
            setpgid(0, 0);
        ExecInChild(exec.path.c_str(), exec.args.data(), exec.envp.data(), devNull, output, errorPipe[1],
                    exec.maxFd);
    }
    const int forkError = errno;
    if (child > 0 && place == ChildPlace::OwnGroup) {
        // Also from here, so the group exists before anyone signals it.
        ::setpgid(child, child);
    }
    ::close(errorPipe[1]);
    if (output >= 0)
        ::close(output);
    if (devNull >= 0)
        ::close(devNull);
    if (child < 0) {
        ::close(errorPipe[0]);
        started.status = FailureFor(forkError, std::string_view(argv.front()));
        return started;
    }
    const int err = ReadExecError(errorPipe[0]);
    ::close(errorPipe[0]);
    if (err != 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        started.status = FailureFor(err, std::string_view(argv.front()));
        return started;
    }
    started.status.ok = true;
    started.pid = child;
    return started;
}

} // namespace

ChildStart StartChildInOwnGroup(const std::vector<std::string>& argv, const EnvironmentAdditions& environment,
                                const std::string& outputFile)
{
    return StartChild(argv, environment, &outputFile, ChildPlace::OwnGroup);
}

ChildStart StartChildInOwnSession(const std::vector<std::string>& argv)
{
    return StartChild(argv, {}, nullptr, ChildPlace::OwnSession);
}

int WaitForChild(long pid)
{
    int status = 0;
    if (pid <= 0)
        return 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    return status;
}

int ExitCodeOfStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SignalOfStatus(int status)
{
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void CloseProcessEndDescriptor(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

ChildRun RunChildToEnd(const std::vector<std::string>& argv, const std::string& outputFile,
                       std::chrono::milliseconds bound)
{
    ChildRun run;
    const ChildStart started = StartChildInOwnGroup(argv, {}, outputFile);
    run.status = started.status;
    if (!started.status.ok)
        return run;
    const pid_t child = static_cast<pid_t>(started.pid);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const int ended = ProcessEndDescriptor(started.pid);
    for (;;) {
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (done == child || (done < 0 && errno == ECHILD)) {
            run.finished = true;
            run.waitStatus = done == child ? status : 0;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(-child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (ended >= 0) {
            pollfd watch{ended, POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
        }
    }
    if (ended >= 0)
        ::close(ended);
    return run;
}

int ProcessEndDescriptor(long pid)
{
#ifdef SYS_pidfd_open
    // A failed call gives -1 too, so callers can't tell a system without pidfds from a process
    // that no longer exists.
    if (pid > 0)
        return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
#endif
    return -1;
}

std::optional<int> ChildEnded(long pid)
{
    // waitpid reads 0 and negative ids as "any child" of some set, and could reap a child that
    // other code waits for.
    if (pid <= 0)
        return std::nullopt;
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // This is the raw wait status: an exit code of 3 must be read with WIFEXITED and WEXITSTATUS,
    // not compared with 3.
    if (done == static_cast<pid_t>(pid))
        return status;
    if (done < 0 && errno == ECHILD)
        return 0; // reaped already, or not ours: nothing is left to wait for
    // Reached when waitpid gives 0, because the child still runs, or fails for another reason than
    // ECHILD.
    return std::nullopt;
}

std::string BatchRunnerPath()
{
    return ExecutableFolder() + "orvane-batrun";
}

ProgramLookup FindTerminal()
{
    ProgramLookup lookup = FindProgram("x-terminal-emulator");
    if (!lookup.path.empty())
        return lookup;
    const char* terminal = std::getenv("TERMINAL");
    if (terminal && *terminal) {
        // The whole value is taken as one program name and is not split, so "xterm -fa mono" would
        // be looked up with its blanks and options.
        lookup = FindProgram(terminal);
        if (!lookup.path.empty())
            return lookup;
    }
    lookup = FindProgram("xterm");
    // Hides a possible EACCES from the last lookup, so callers see one reason for "no terminal".
    if (lookup.path.empty())
        lookup.errorNumber = ENOENT;
    return lookup;
}

CommandResult BatchTerminalCommand(const std::vector<std::string>& batchArgv)
{
    CommandResult command;
    if (batchArgv.empty()) {
        command.status = FailureText(ENOENT, std::strerror(ENOENT));
        return command;
    }
    const std::string& batch = batchArgv.front();
    struct stat st {};
    // The batch file is taken as a path from the current folder and is not searched for on PATH.
    if (::stat(batch.c_str(), &st) != 0) {
        command.status = FailureFor(errno, std::string_view(batch));
        return command;
    }
    if (!S_ISREG(st.st_mode)) {
        command.status = FailureFor(EISDIR, std::string_view(batch));
        return command;
    }
    std::string runner = BatchRunnerPath();
    if (int err = ExecutableError(runner); err != 0) {
        command.status = FailureText(err, "Batch runner not usable (" + std::string(std::strerror(err)) + "): " + runner);
        return command;
    }
    ProgramLookup terminal = FindTerminal();
    if (terminal.path.empty()) {
        command.status = FailureText(ENOENT,
                                 "No terminal emulator found to run the batch file: looked for "
                                 "x-terminal-emulator, $TERMINAL and xterm");
        return command;
    }
    command.argv = {terminal.path, "-e", runner};
    // The batch file is itself the first element, so {"go.bat", "x"} becomes terminal, "-e",
    // runner, "go.bat", "x".
    command.argv.insert(command.argv.end(), batchArgv.begin(), batchArgv.end());
    command.status.ok = true;
    return command;
}

StartResult StartProgram(std::string_view commandLine)
{
    return StartProgram(commandLine, {});
}

StartResult StartProgram(std::string_view commandLine, const EnvironmentAdditions& environment)
{
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty() || argv.front().empty())
        return FailureText(ENOENT, std::strerror(ENOENT));
    // Only the first argument decides: `go.bat x` goes to the terminal, while `edit go.bat` starts
    // `edit` directly.
    if (EndsWithBat(argv.front())) {
        CommandResult command = BatchTerminalCommand(argv);
        if (!command.status.ok)
            return command.status;
        return StartDetached(command.argv, environment);
    }
    return StartDetached(argv, environment);
}

const std::vector<std::string>& TextEditorNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = {
        "notepad", "gnome-text-editor", "gedit", "kate", "kwrite",
        "mousepad", "pluma", "xed", "featherpad", "leafpad",
    };
    return names;
}

std::optional<std::string> FindTextEditor()
{
    for (const std::string& name : TextEditorNames()) {
        ProgramLookup lookup = FindProgram(name);
        if (!lookup.path.empty())
            return lookup.path;
    }
    return std::nullopt;
}

namespace {

// The upper bound is tested before the cast, which could otherwise turn 4294967297 into 1, and
// signalling group 1 as kill(-1) would reach every process we may signal.
bool GroupIdAllowed(long pgid)
{
    // 0 and negative ids would reach our own group or every process we may
    // signal; 1 is init's.
    return pgid > 1 && pgid <= INT32_MAX && static_cast<pid_t>(pgid) != ::getpgrp();
}

// The group and state of a process from /proc/<pid>/stat; false when it is
// gone. The command name in parentheses may hold spaces and parentheses,
// so the fields are read after its last ')'.
bool ReadGroupAndState(const char* pid, long& group, char& state)
{
    std::string path = std::string("/proc/") + pid + "/stat";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The wanted fields come directly after the command name, so it does not matter if the rest of
    // a long line is cut off.
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    // In "42 (a) b) S 1 40 ..." the last ')' leads to state S, parent 1 and group 40.
    const char* close = std::strrchr(buffer, ')');
    if (!close)
        return false;
    // ") S ppid pgrp ..."
    char* end = nullptr;
    const char* p = close + 1;
    while (*p == ' ')
        ++p;
    state = *p;
    if (!state)
        return false;
    ++p;
    // Read only to step over the parent's id; `end` then marks where the group begins.
    std::strtol(p, &end, 10); // parent
    if (end == p)
        return false;
    p = end;
    group = std::strtol(p, &end, 10);
    return end != p;
}

} // namespace

bool SignalProcessGroup(long pgid, int signalNumber)
{
    if (!GroupIdAllowed(pgid))
        return false;
    return ::kill(-static_cast<pid_t>(pgid), signalNumber) == 0;
}

bool ProcessGroupAlive(long pgid)
{
    if (!GroupIdAllowed(pgid))
        return false;
    // Only ESRCH proves that the group is gone. EPERM means that it has members we may not signal,
    // so the scan below decides.
    if (::kill(-static_cast<pid_t>(pgid), 0) != 0 && errno == ESRCH)
        return false;
    // kill() also reaches zombies, which are gone for every purpose but
    // their parent's waitpid: look for a member that still runs.
    DIR* proc = ::opendir("/proc");
    // Without /proc the result of kill is all there is to go by, and it did not show that the
    // group is gone.
    if (!proc)
        return true;
    bool alive = false;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        long group = 0;
        char state = 0;
        // A process may end between the listing and the read; it is then skipped like one of
        // another group.
        if (ReadGroupAndState(entry->d_name, group, state) && group == pgid && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

bool AskProcessGroupToEnd(long pgid)
{
    if (!SignalProcessGroup(pgid, SIGTERM))
        return false;
    // A stopped process would hold SIGTERM until it is continued.
    SignalProcessGroup(pgid, SIGCONT);
    return true;
}

bool KillProcessGroup(long pgid)
{
    return SignalProcessGroup(pgid, SIGKILL);
}

bool StopProcessGroup(long pgid, std::chrono::milliseconds grace)
{
    if (!GroupIdAllowed(pgid))
        return false;
    // Polls every 10 ms and checks before it looks at the clock, so even a limit of zero gets one
    // check.
    auto waitGone = [pgid](std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (!ProcessGroupAlive(pgid))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    // Sent before SIGCONT, so that it is already pending when a stopped process runs again. The
    // results are ignored, because waitGone decides.
    SignalProcessGroup(pgid, SIGTERM);
    // A stopped process would hold SIGTERM until it is continued.
    SignalProcessGroup(pgid, SIGCONT);
    if (waitGone(grace))
        return true;
    SignalProcessGroup(pgid, SIGKILL);
    // SIGKILL takes effect with a short delay, hence up to one more second: about 3 s in all with
    // the default grace. False means that a member is still there, for instance one we may not
    // signal.
    return waitGone(std::chrono::milliseconds(1000));
}

} // namespace platform
