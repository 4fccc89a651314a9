// The start operation: the command line split and written, on every
// system; starting, waiting for and ending programs on POSIX systems (the
// Windows forms: tests/windows/ProcessWindowsTest.cpp).
#include "Process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>

using namespace testsupport;
#endif

using namespace platform;

namespace {

// Checks the platform functions in two ways: tables of input and expected result for the two
// command line functions, and real files and processes for the rest. In the process tests a shell
// script writes what it reads about itself under /proc into a temporary folder, and the test waits
// for a marker file or an exit status before comparing. PATH and TERMINAL are process-wide, so
// tests that change them do it through ScopedEnv. Two tests expect the test process to have no
// children at all, so a child left uncollected by an earlier test would fail them too.
TEST(SplitCommandLine, SplitsLikeAWindowsCommandLine)
{
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    // Blanks alone give no argument, but a pair of quotes gives an empty one. Quotes may open and
    // close inside a word: a"b c"d becomes ab cd. A backslash before a quote stays literal and the
    // quote still closes, so "C:\Backup\" ends in a backslash and x is a separate argument. Shell
    // characters such as $HOME and | come through unchanged.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\q3map2.exe\" -v", {"C:\\Program Files\\q3map2.exe", "-v"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"open to the end", {"open to the end"}},
        {"copy \"C:\\Backup\\\" x", {"copy", "C:\\Backup\\", "x"}},
        {"echo $HOME *.map `id` ; rm x | y", {"echo", "$HOME", "*.map", "`id`", ";", "rm", "x", "|", "y"}},
        {"\"/opt/q3map2/q3map2\" -fs_basepath \"/home/u/Quake III Arena\" -fs_game \"baseq3\" -connect "
         "127.0.0.1:468 \"/home/u/Quake III Arena/baseq3/maps/arena1.map\"",
         {"/opt/q3map2/q3map2", "-fs_basepath", "/home/u/Quake III Arena", "-fs_game", "baseq3", "-connect",
          "127.0.0.1:468", "/home/u/Quake III Arena/baseq3/maps/arena1.map"}},
        {"\"/g/quake3\" +set fs_basepath \"/g\" +set fs_game baseq3 +devmap \"arena1\"",
         {"/g/quake3", "+set", "fs_basepath", "/g", "+set", "fs_game", "baseq3", "+devmap", "arena1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// The first argument is quoted even when it has no blank; later ones only when they are empty or
// hold a space, a tab or a quote.
TEST(WindowsCommandLine, QuotesWhatAWindowsProgramWouldSplitOrUnescape)
{
    struct Case {
        std::vector<std::string> argv;
        std::string line;
    };
    const Case cases[] = {
        {{"C:\\q3map2\\q3map2.exe"}, "\"C:\\q3map2\\q3map2.exe\""},
        {{"C:\\Program Files\\a.exe", "-v", "2"}, "\"C:\\Program Files\\a.exe\" -v 2"},
        {{"a", ""}, "\"a\" \"\""},
        {{"a", "two words", "tab\there"}, "\"a\" \"two words\" \"tab\there\""},
        {{"a", "C:\\maps\\x.map", "\\\\server\\share"}, "\"a\" C:\\maps\\x.map \\\\server\\share"},
        {{"a", "C:\\Two Words\\"}, "\"a\" \"C:\\Two Words\\\\\""},
        {{"a", "say \"hi\""}, "\"a\" \"say \\\"hi\\\"\""},
        {{"a", "x\\\"y"}, "\"a\" \"x\\\\\\\"y\""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsCommandLine(c.argv), c.line) << c.line;
}

#ifndef _WIN32

TEST(FindProgram, LooksUpNamesOnPathAndTakesPathsAsGiven)
{
    TempFolder folder;
    WriteFile(folder / "tool", "#!/bin/sh\n");
    MakeExecutable(folder / "tool");
    WriteFile(folder / "plain", "text\n");
    // The test folder comes first, so its tool is found before one of the same name in the system
    // folders.
    ScopedEnv path("PATH", folder.Path().string() + ":/usr/bin:/bin");

    EXPECT_EQ(FindProgram("tool").path, (folder / "tool").string());
    EXPECT_EQ(FindProgram((folder / "tool").string()).path, (folder / "tool").string());
    EXPECT_EQ(FindProgram("no-such-program-here").errorNumber, ENOENT);
    EXPECT_TRUE(FindProgram("no-such-program-here").path.empty());
    // A file that exists but isn't executable gives EACCES, which keeps it apart from a name found
    // nowhere.
    EXPECT_EQ(FindProgram("plain").errorNumber, EACCES);
    EXPECT_EQ(FindProgram((folder / "plain").string()).errorNumber, EACCES);
    // A folder usually has its execute bits set, so testing the permission alone would accept it
    // as a program.
    EXPECT_EQ(FindProgram(folder.Path().string()).errorNumber, EACCES);
    EXPECT_EQ(FindProgram("").errorNumber, ENOENT);
}

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session.
struct ProcStat {
    long ppid = 0;
    // The session id is the pid of the process that created the session, so a session leader finds
    // its own pid here.
    long session = 0;
};

// Turns "12 (sh) S 1 12 12 0" into ppid 1 and session 12. Text without a closing parenthesis, or
// with a number missing, gives no value.
std::optional<ProcStat> ReadStat(const std::string& text)
{
    // The command name may itself contain blanks and parentheses, so only the last closing one
    // marks its end.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    ProcStat stat;
    long pgrp = 0;
    if (!(rest >> state >> stat.ppid >> pgrp >> stat.session))
        return std::nullopt;
    return stat;
}

TEST(StartProgram, StartsDetachedInANewSessionWithNothingOfOursInheritedAndNoChildLeft)
{
    TempFolder folder;
    // A descriptor without close-on-exec, as a socket of ours might be.
    int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are the standard streams and exist in the child anyway, so a lower number
    // would read as open there and prove nothing.
    ASSERT_GE(leaked, 3);
    const std::string out = (folder / "out").string();
    // The script goes inside double quotes on the command line, so it may use only single quotes
    // itself. $$ is the shell's own pid; /proc/self would describe cat or readlink instead. The
    // line "done" is written last, so once it is there the other three files are complete.
    const std::string script = "cat /proc/$$/stat > '" + out + ".stat'; readlink /proc/$$/fd/0 > '" + out +
                               ".stdin'; if [ -e /proc/$$/fd/" + std::to_string(leaked) +
                               " ]; then echo open; else echo closed; fi > '" + out + ".fd'; echo done > '" + out + "'";
    StartResult started = StartProgram("\"/bin/sh\" -c \"" + script + "\"");
    ::close(leaked);
    ASSERT_TRUE(started.ok) << started.errorText;

    // No child of ours remains: the program is not our child and the
    // helper process was reaped before StartProgram returned.
    int status = 0;
    // Cleared so that the ECHILD checked below can only come from this waitpid call.
    errno = 0;
    // With WNOHANG a running child would give 0 and a finished one its pid; -1 with ECHILD means
    // there is no child of either kind.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // Waits for the content, not for the file: the shell's redirection creates it empty before
    // echo writes.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(out) == "done\n"; }));
    std::optional<ProcStat> stat = ReadStat(ReadFile(out + ".stat"));
    ASSERT_TRUE(stat);
    EXPECT_NE(stat->ppid, ::getpid());
    EXPECT_NE(stat->session, ::getsid(0));
    EXPECT_EQ(ReadFile(out + ".stdin"), "/dev/null\n");
    EXPECT_EQ(ReadFile(out + ".fd"), "closed\n");
}

TEST(StartChildInOwnGroup, AChildOfOursInAGroupOfItsOwnWithItsOutputInAFile)
{
    TempFolder folder;
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::string output = (folder / "output").string();
    // Prints its group, its stdin, whether our descriptor came along and the
    // variable it was given, on stdout and stderr.
    const std::string script = "cut -d' ' -f5 /proc/$$/stat; readlink /proc/$$/fd/0; [ -e /proc/$$/fd/" +
                               std::to_string(leaked) + " ] && echo open || echo closed; echo \"$ADDED\" >&2; exit 3";
    // Field 5 of the stat line is the process group; cutting at blanks works because the name sh
    // has none.
    const ChildStart started = StartChildInOwnGroup({"/bin/sh", "-c", script}, {{"ADDED", "here"}}, output);
    ::close(leaked);
    ASSERT_TRUE(started.status.ok) << started.status.errorText;
    ASSERT_GT(started.pid, 0);
    std::optional<int> status;
    // The lambda keeps the status it gets, as the checks below need it. It is a raw wait status,
    // in which exit code 3 is 768 on Linux, hence the macros.
    ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
    // The group equals the child's pid, so the child leads its own group. The last line was
    // written to stderr, which shows that both streams reach the same file.
    EXPECT_EQ(ReadFile(output), std::to_string(started.pid) + "\n/dev/null\nclosed\nhere\n");

    const ChildStart missing = StartChildInOwnGroup({(folder / "missing").string()}, {}, output);
    EXPECT_FALSE(missing.status.ok);
    EXPECT_EQ(missing.status.errorNumber, ENOENT);
    // The program exists here, so the output file that can't be created is what makes the start
    // fail.
    const ChildStart unwritable = StartChildInOwnGroup({"/bin/true"}, {}, (folder / "no/such/folder").string());
    EXPECT_FALSE(unwritable.status.ok);
}

TEST(StartChildInOwnSession, AChildOfOursInASessionOfItsOwnWithOurOutput)
{
    TempFolder folder;
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const std::string out = (folder / "out").string();
    // Stdout and stderr stay ours in this test, so the results go to separate files. No marker is
    // needed, because the test waits for the shell to exit.
    const std::string script = "cat /proc/$$/stat > '" + out + ".stat'; readlink /proc/$$/fd/0 > '" + out +
                               ".stdin'; readlink /proc/$$/fd/2 > '" + out + ".stderr'; [ -e /proc/$$/fd/" +
                               std::to_string(leaked) + " ] && echo open > '" + out + ".fd' || echo closed > '" +
                               out + ".fd'; exit 4";
    const ChildStart started = StartChildInOwnSession({"/bin/sh", "-c", script});
    ::close(leaked);
    ASSERT_TRUE(started.status.ok) << started.status.errorText;
    ASSERT_GT(started.pid, 0);
    std::optional<int> status;
    ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 4);
    std::optional<ProcStat> stat = ReadStat(ReadFile(out + ".stat"));
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->ppid, ::getpid());
    // Equal to the pid, so the child created the session; unlike a program started by
    // StartProgram, it still has us as its parent.
    EXPECT_EQ(stat->session, started.pid);
    EXPECT_EQ(ReadFile(out + ".stdin"), "/dev/null\n");
    std::error_code ec;
    // The link in /proc names what a descriptor refers to, so equal links mean the child's stderr
    // goes where ours goes.
    EXPECT_EQ(ReadFile(out + ".stderr"), std::filesystem::read_symlink("/proc/self/fd/2", ec).string() + "\n");
    EXPECT_EQ(ReadFile(out + ".fd"), "closed\n");

    const ChildStart missing = StartChildInOwnSession({(folder / "missing").string()});
    EXPECT_FALSE(missing.status.ok);
    EXPECT_EQ(missing.status.errorNumber, ENOENT);
}

TEST(StartProgram, ReportsAProgramThatCantBeStarted)
{
    TempFolder folder;
    // Executable but no program: exec itself fails, in the child.
    WriteFile(folder / "not-a-program", "just text\n");
    MakeExecutable(folder / "not-a-program");
    struct Case {
        std::string commandLine;
        int error;
        // Text the message must contain. An empty string is found in any text, so for the last two
        // rows this check adds nothing.
        std::string named;
    };
    // The plain text file must give ENOEXEC. The execvp function would pass such a file to
    // /bin/sh, so this row also shows that no shell steps in. A quoted empty name and an empty
    // line end in the same error.
    const Case cases[] = {
        {"\"" + (folder / "missing").string() + "\" -x", ENOENT, (folder / "missing").string()},
        {"no-such-program-anywhere arg", ENOENT, "no-such-program-anywhere"},
        {"\"" + (folder / "not-a-program").string() + "\"", ENOEXEC, (folder / "not-a-program").string()},
        {"\"\"", ENOENT, ""},
        {"", ENOENT, ""},
    };
    for (const Case& c : cases) {
        StartResult started = StartProgram(c.commandLine);
        EXPECT_FALSE(started.ok) << c.commandLine;
        EXPECT_EQ(started.errorNumber, c.error) << c.commandLine;
        EXPECT_NE(started.errorText.find(std::strerror(c.error)), std::string::npos) << started.errorText;
        EXPECT_NE(started.errorText.find(c.named), std::string::npos) << started.errorText;
    }
    int status = 0;
    // Failed starts must not leave a child behind either.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

// A folder holding the bin folder's terminal-standin under the name
// x-terminal-emulator, put first on PATH.
class BatchStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_folder / "terminal");
        std::filesystem::create_symlink(BinFolder() + "terminal-standin", m_folder / "terminal" / "x-terminal-emulator");
        m_bspc = BinFolder() + "bspc-standin";
        WriteFile(m_folder / "maps" / "m.bsp", "IBSP");
        // Upper-case extension and CRLF line ends, as batch files from Windows may have; gone.bat
        // below covers lower case. Running it creates m.aas beside m.bsp, which the tests take as
        // the sign that the whole chain ran.
        WriteFile(m_folder / "run.BAT", "echo making the area file\r\n\"" + m_bspc + "\" -bsp2aas \"" +
                                            (m_folder / "maps" / "m.bsp").string() + "\"\r\n");
    }

    TempFolder m_folder;
    std::string m_bspc;
};

TEST_F(BatchStart, RunsTheBatchFileThroughTheRunnerInTheTerminal)
{
    ScopedEnv path("PATH", (m_folder / "terminal").string() + ":/usr/bin:/bin");
    ScopedEnv log("TERMINAL_STANDIN_LOG", (m_folder / "terminal.log").string());
    StartResult started = StartProgram("\"" + (m_folder / "run.BAT").string() + "\"");
    ASSERT_TRUE(started.ok) << started.errorText;
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(m_folder / "maps" / "m.aas"); }));
    // One argument per line, then an empty line: the terminal gets -e, the runner and the batch
    // file as separate arguments.
    EXPECT_EQ(ReadFile(m_folder / "terminal.log"), (m_folder / "terminal" / "x-terminal-emulator").string() +
                                                        "\n-e\n" + BatchRunnerPath() + "\n" +
                                                        (m_folder / "run.BAT").string() + "\n\n");
}

TEST_F(BatchStart, UsesTerminalWhenNoXTerminalEmulatorIsOnPath)
{
    // The maps folder holds no terminal, so the search on PATH fails and TERMINAL decides. The
    // batch file names its program by full path and doesn't need PATH.
    ScopedEnv path("PATH", (m_folder / "maps").string());
    ScopedEnv terminal("TERMINAL", BinFolder() + "terminal-standin");
    StartResult started = StartProgram("\"" + (m_folder / "run.BAT").string() + "\"");
    ASSERT_TRUE(started.ok) << started.errorText;
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(m_folder / "maps" / "m.aas"); }));
}

TEST_F(BatchStart, ReportsAMissingTerminalAndAMissingBatchFile)
{
    {
        ScopedEnv path("PATH", (m_folder / "maps").string());
        // Without this, a TERMINAL set in the environment of the test run could be used and the
        // start would succeed.
        ScopedEnv terminal("TERMINAL", std::nullopt);
        StartResult started = StartProgram("\"" + (m_folder / "run.BAT").string() + "\"");
        EXPECT_FALSE(started.ok);
        EXPECT_EQ(started.errorNumber, ENOENT);
        EXPECT_NE(started.errorText.find("No terminal emulator found"), std::string::npos) << started.errorText;
    }
    // A terminal can be found again, so the error has to come from the batch file, and the message
    // must name it.
    ScopedEnv path("PATH", (m_folder / "terminal").string() + ":/usr/bin:/bin");
    const std::string missing = (m_folder / "gone.bat").string();
    StartResult started = StartProgram("\"" + missing + "\"");
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.errorNumber, ENOENT);
    EXPECT_NE(started.errorText.find(missing), std::string::npos) << started.errorText;
    EXPECT_FALSE(std::filesystem::exists(m_folder / "maps" / "m.aas"));
}

TEST(FindTextEditor, TakesTheFirstOfTheListFoundOnPath)
{
    TempFolder folder;
    // Created in the reverse of the expected preference, so the result can't come from the order
    // of creation.
    for (const char* name : {"mousepad", "gedit"}) {
        WriteFile(folder / name, "#!/bin/sh\n");
        MakeExecutable(folder / name);
    }
    {
        // Only the test folder is on PATH; an editor installed on the machine would otherwise
        // change the result.
        ScopedEnv path("PATH", folder.Path().string());
        EXPECT_EQ(FindTextEditor(), (folder / "gedit").string());
    }
    std::filesystem::remove(folder / "gedit");
    std::filesystem::remove(folder / "mousepad");
    ScopedEnv path("PATH", folder.Path().string());
    EXPECT_EQ(FindTextEditor(), std::nullopt);
}

#endif

} // namespace
