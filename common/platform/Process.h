#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

// Starting outside programs the way the Windows start operation does: from a
// command line, without a shell, without waiting.
namespace platform {

// Outcome of starting a program.
struct StartResult {
    bool ok = false;
    int errorNumber = 0;   // errno of the failure, 0 when ok
    std::string errorText; // the system's text for it, with the program named
};

// Splits a command line the way a Windows command line is split: spaces and
// tabs outside double quotes separate arguments; a double-quoted run belongs
// to the argument it stands in and loses its quotes ("" is an empty
// argument). Backslashes are ordinary characters. No variables, no globbing.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The command line that hands `argv` over unchanged to a Windows program
// that splits its command line the way the C runtime (and
// CommandLineToArgvW) does: the program name in quotes as it is (it can't
// hold one), every other argument as it is when it has no blank and no
// quote, else in quotes with each quote and the backslashes before a quote
// (or before the closing quote) escaped by a backslash.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

// Where a program name leads: a name holding '/' is taken as a path, any
// other name is looked up in the folders of PATH. `path` is empty when
// nothing executable was found; `errorNumber` then says why (ENOENT, EACCES).
// On Windows a name holding '\\' or '/' or starting with a drive letter is a
// path, and a name without an extension is tried with each of PATHEXT's
// (.COM;.EXE;.BAT;.CMD when unset), in the folders of PATH.
struct ProgramLookup {
    std::string path;
    int errorNumber = 0;
};
ProgramLookup FindProgram(std::string_view name);

// Starts argv[0] (looked up by FindProgram) with the given arguments,
// detached: in a new session, in the current folder, stdin from /dev/null,
// no descriptor of ours inherited, not waited for, and leaving no zombie.
// Fails when the program can't be found or exec fails.
StartResult StartDetached(const std::vector<std::string>& argv);

// Variables added to (or replacing those of the same name in) the started
// program's environment; our own environment is left as it is.
using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// StartDetached with the additions in the program's environment.
StartResult StartDetached(const std::vector<std::string>& argv, const EnvironmentAdditions& environment);

// A program started as a child of ours, to be waited for with ChildEnded.
struct ChildStart {
    StartResult status;
    long pid = 0; // also the id of its process group
};

// Starts argv[0] (looked up by FindProgram) as our child in a process group
// of its own, in the current folder, stdin from /dev/null, stdout and
// stderr into `outputFile` (created, or emptied), no descriptor of ours
// inherited. Fails when the file can't be opened, the program can't be
// found or exec fails. Whoever starts it must wait for it with ChildEnded.
ChildStart StartChildInOwnGroup(const std::vector<std::string>& argv, const EnvironmentAdditions& environment,
                                const std::string& outputFile);

// Starts argv[0] (looked up by FindProgram) as our child in a session of its
// own, as StartDetached starts a program (current folder, stdin from
// /dev/null, stdout and stderr ours, no other descriptor inherited), except
// that it stays our child: its pid (also the id of its session and process
// group) is known, and whoever starts it must wait for it with ChildEnded.
// It goes on when we end.
ChildStart StartChildInOwnSession(const std::vector<std::string>& argv);

// A program run to its end, as StartChildInOwnGroup starts it: its output
// in `outputFile`. One still running after `bound` has its group killed.
struct ChildRun {
    StartResult status;    // whether it started
    bool finished = false; // it ended within the bound
    int waitStatus = 0;    // its wait status when it finished
};
ChildRun RunChildToEnd(const std::vector<std::string>& argv, const std::string& outputFile,
                       std::chrono::milliseconds bound);

// The child's wait status once it has ended (it is reaped then); nullopt
// while it runs. Never blocks. On Windows the status is the exit code.
std::optional<int> ChildEnded(long pid);

// Waits until the child has ended and reaps it: its wait status (0 when it
// is not a child of ours, or was reaped already).
int WaitForChild(long pid);

// How a child ended, read from its wait status: the exit code when it
// exited, else -1; the signal that ended it, else 0 (always 0 on Windows,
// where every program ends with an exit code).
int ExitCodeOfStatus(int status);
int SignalOfStatus(int status);

// A descriptor that becomes readable when the process ends (a pidfd), for
// an event loop to watch; -1 where the system has none (Windows). The
// caller closes it with CloseProcessEndDescriptor.
int ProcessEndDescriptor(long pid);
void CloseProcessEndDescriptor(int descriptor);

// The start operation: splits the command line and starts the program
// detached. A program whose name ends in ".bat" (any letter case) is run by
// the batch runner in a terminal window (see BatchTerminalCommand); on
// Windows in a console window of its own.
StartResult StartProgram(std::string_view commandLine);

// StartProgram with the additions in the started program's environment; a
// batch file's terminal passes them on to the batch runner.
StartResult StartProgram(std::string_view commandLine, const EnvironmentAdditions& environment);

// The batch runner installed beside the executables ("orvane-batrun",
// "orvane-batrun.exe" on Windows).
std::string BatchRunnerPath();

#ifndef _WIN32
// The terminal emulator that runs batch files: the first of
// "x-terminal-emulator" on PATH, the program named by $TERMINAL, "xterm" on
// PATH. Tests put a stand-in named x-terminal-emulator first on PATH (the bin
// folder's "terminal-standin" is made for that). Empty path when none is found.
ProgramLookup FindTerminal();

#endif

// The command that runs a batch file (and any arguments after it) in a
// terminal window: terminal, "-e", the batch runner, the batch file, ...
// (on Windows the batch runner, the batch file, ..., started in a console
// window of its own). Fails with a clear text when the batch file, the
// runner or a terminal is missing.
struct CommandResult {
    StartResult status;
    std::vector<std::string> argv;
};
CommandResult BatchTerminalCommand(const std::vector<std::string>& batchArgv);

// The desktop text editors tried for viewing a file, in order (Notepad,
// "notepad.exe", alone on Windows).
const std::vector<std::string>& TextEditorNames();

// Full path of the first text editor of TextEditorNames() found on PATH.
std::optional<std::string> FindTextEditor();

// Ending a process group: the batch runner leads its own, which holds every
// program it started. Only groups other than our own, with an id above 1,
// are ever signalled; nothing is waited for, so no child of ours is reaped.
//
// On Windows every program started here goes into a job object of its own,
// which holds all it starts in turn; the job is named by the program's pid,
// and only the jobs of programs started here are ever ended. A job goes on
// when we end, as a process group does. Any signal ends the whole job at
// once (TerminateJobObject, exit code 1); a job is alive while a process
// of it runs.

// Asks every process of the group to end: SIGTERM, and SIGCONT so that a
// stopped one hears it (on Windows the job ends). False as
// SignalProcessGroup says.
bool AskProcessGroupToEnd(long pgid);

// Ends every process of the group at once: SIGKILL (on Windows the job
// ends). False as SignalProcessGroup says.
bool KillProcessGroup(long pgid);

// Sends the signal to every process of the group; false when the id is
// refused or no process of the group could be signalled.
bool SignalProcessGroup(long pgid, int signalNumber);

// True while a process of the group exists that is not a zombie.
bool ProcessGroupAlive(long pgid);

// SIGTERM to the group, then, if any of it is still there after `grace`,
// SIGKILL; waits at most `grace` plus a short time for the group to go.
// Returns true when nothing of the group is left. It blocks while it waits:
// a window should rather send SIGTERM, check ProcessGroupAlive from a timer
// and send SIGKILL after the grace period.
bool StopProcessGroup(long pgid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

} // namespace platform
