// The start operation on Windows: what reaches the started program (its
// arguments through the quoted command line, its environment, its standard
// handles), the system's words for what can't start, and the job object
// that ends a whole tree.
#include "Process.h"

#include "ScratchFolder.h"
#include "TextFile.h"
#include "TextUtil.h"
#include "WindowsErrors.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <shellapi.h>
#include <windows.h>

using namespace platform;
using testsupport::ScratchFolder;
using testsupport::ScopedVariable;
using testsupport::WaitUntil;

namespace {

// The names are joined without a separator, so the folder has to end in one.
std::string Probe()
{
    return ExecutableFolder() + "process-probe.exe";
}

// Takes the text before each NUL as one part, so empty arguments survive: "a", NUL, NUL, "b", NUL
// gives "a", "" and "b". Bytes after the last NUL are left out.
std::vector<std::string> SplitNuls(const std::string& bytes)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(bytes.substr(start, end - start));
    return parts;
}

// Arguments that a careless quoting loses or changes.
const std::vector<std::vector<std::string>> kArgumentCases = {
    {"plain", "-v", "2"},
    {"C:\\Program Files\\Quake III Arena\\baseq3\\maps\\a map.map"},
    {""},
    {"a", "", "b"},
    {"say \"hi\"", "\"", "\"\""},
    {"C:\\Backup\\", "C:\\Two Words\\", "\\\\server\\share\\"},
    {"a\\\"b", "a\\\\\"b", "\\\"", "trailing\\\\"},
    {"tab\there", " lead", "trail "},
    {"caf\xc3\xa9", "\xe2\x82\xac 5"},
};

// Checks the quoting against the system's own splitting, without starting a program.
TEST(WindowsCommandLine, SplitsBackIntoTheSameArguments)
{
    for (const std::vector<std::string>& args : kArgumentCases) {
        // CommandLineToArgvW reads the program name by simpler rules than the arguments, so a name
        // with a space goes first and the cases follow it.
        std::vector<std::string> argv = {"C:\\Program Files\\tool.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string line = WindowsCommandLine(argv);
        int count = 0;
        // The array and its strings are one block of memory, which is why they are copied into
        // back before the single LocalFree.
        wchar_t** split = ::CommandLineToArgvW(testsupport::WideText(line).c_str(), &count);
        ASSERT_NE(split, nullptr) << line;
        std::vector<std::string> back;
        for (int i = 0; i < count; ++i)
            back.push_back(testsupport::NarrowText(split[i]));
        ::LocalFree(split);
        EXPECT_EQ(back, argv) << line;
    }
}

// The same cases as above, this time through a real process: the C runtime of the probe splits the
// line, and the probe writes down what it got.
TEST(StartChildInOwnGroup, ArgumentsReachTheProgramAsTheyWere)
{
    ScratchFolder folder;
    const std::string output = (folder / "output.txt").string();
    int n = 0;
    for (const std::vector<std::string>& args : kArgumentCases) {
        // A file for each case keeps an earlier result from passing for a new one. The space in
        // its name makes it one more argument that needs quotes.
        const std::string file = (folder / ("args " + std::to_string(n++) + ".txt")).string();
        std::vector<std::string> argv = {Probe(), "args"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The probe writes into its last argument and lists its whole argv, program name and file
        // included, so the result can be compared with argv as it stands.
        argv.push_back(file);
        const ChildStart started = StartChildInOwnGroup(argv, {}, output);
        ASSERT_TRUE(started.status.ok) << started.status.errorText;
        std::optional<int> status;
        // ChildEnded gives nullopt while the child runs. The status has to be kept by the
        // assignment, since asking again after the child was reaped gives 0 whatever its exit code
        // was.
        ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
        EXPECT_EQ(ExitCodeOfStatus(*status), 0);
        EXPECT_EQ(SplitNuls(ScratchFolder::Read(file)), argv);
    }
}

TEST(StartChildInOwnGroup, OutputFileGetsStdoutAndStderrAndTheExitCodeComesBack)
{
    ScratchFolder folder;
    const std::string output = (folder / "runner.out").string();
    // The old text is longer than the new output, so a file that was overwritten without being
    // emptied would still show its tail.
    ScratchFolder::Read(folder.Write("runner.out", "left from an earlier run, longer than what comes now\n"));
    const ChildStart started = StartChildInOwnGroup({Probe(), "print", "to stdout;", "to stderr", "3"}, {}, output);
    ASSERT_TRUE(started.status.ok) << started.status.errorText;
    EXPECT_GT(started.pid, 0);
    std::optional<int> status;
    ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
    EXPECT_EQ(ExitCodeOfStatus(*status), 3);
    EXPECT_EQ(SignalOfStatus(*status), 0);
    // Both streams share one file. The probe flushes stdout before it writes to stderr, which
    // fixes the order.
    EXPECT_EQ(ScratchFolder::Read(output), "to stdout;to stderr");
    // Reaped: nothing more to wait for.
    EXPECT_EQ(ChildEnded(started.pid), 0);
    EXPECT_EQ(ProcessEndDescriptor(started.pid), -1);

    const std::string handles = (folder / "handles.txt").string();
    // The caller names no input, so the child's stdin must be the NUL device; the probe tells it
    // by a read that ends at once with no bytes.
    const ChildStart nul = StartChildInOwnGroup({Probe(), "handles", handles}, {}, output);
    ASSERT_TRUE(nul.status.ok) << nul.status.errorText;
    EXPECT_EQ(ExitCodeOfStatus(WaitForChild(nul.pid)), 0);
    EXPECT_EQ(ScratchFolder::Read(handles), "nul");
}

// Windows ignores letter case in variable names, so Orvane_Probe_Port set here and
// ORVANE_PROBE_PORT in the additions are one variable. The child must see 4711, not 1, under any
// spelling.
TEST(StartChildInOwnGroup, TheAdditionsReplaceVariablesOfTheSameNameInAnyLetterCase)
{
    ScratchFolder folder;
    const std::string output = (folder / "output.txt").string();
    ScopedVariable kept("ORVANE_PROBE_KEPT", std::string("ours"));
    ScopedVariable replaced("Orvane_Probe_Port", std::string("1"));
    // The second value holds an equals sign: only the first one in an entry separates name and
    // value.
    const EnvironmentAdditions additions = {{"ORVANE_PROBE_PORT", "4711"}, {"ORVANE_PROBE_NEW", "a b=c"}};
    struct Case {
        const char* name;
        const char* value;
    };
    // PATH differs between machines, so its null value asks only that the child has the variable
    // at all; the probe writes "(unset)" for one that is missing.
    for (const Case& c : {Case{"ORVANE_PROBE_KEPT", "ours"}, Case{"orvane_probe_port", "4711"},
                          Case{"ORVANE_PROBE_NEW", "a b=c"}, Case{"PATH", nullptr}}) {
        const std::string file = (folder / (std::string(c.name) + ".txt")).string();
        const ChildStart started = StartChildInOwnGroup({Probe(), "env", c.name, file}, additions, output);
        ASSERT_TRUE(started.status.ok) << started.status.errorText;
        EXPECT_EQ(ExitCodeOfStatus(WaitForChild(started.pid)), 0);
        if (c.value)
            EXPECT_EQ(ScratchFolder::Read(file), c.value) << c.name;
        else
            EXPECT_NE(ScratchFolder::Read(file), "(unset)") << c.name;
    }
    // Ours is as it was.
    EXPECT_EQ(testsupport::Variable("Orvane_Probe_Port"), "1");
    // The additions belong to the child's environment alone and must not leak into this process.
    EXPECT_EQ(testsupport::Variable("ORVANE_PROBE_NEW"), std::nullopt);
}

TEST(StartChildInOwnGroup, ABatchFileRunsInTheCommandInterpreterWithItsArguments)
{
    ScratchFolder folder;
    // %~1 strips the quotes around an argument, so the echoed text is the argument itself. A
    // wrongly quoted "an argument" would be split and put "argument" into the second place.
    folder.Write("two words.bat", "@echo off\r\necho first=%~1\r\necho second=%~2\r\nexit /b 4\r\n");
    const std::string output = (folder / "output.txt").string();
    // Found through PATHEXT, as the command interpreter finds it.
    ScopedVariable path("PATH", folder.Path().string() + ";" + testsupport::Variable("PATH").value_or(""));
    // The full path needs no search; the bare name works only through the PATH set above, with
    // .bat added from PATHEXT.
    for (const std::string& name : {(folder / "two words.bat").string(), std::string("two words")}) {
        const ChildStart started = StartChildInOwnGroup({name, "an argument", "x"}, {}, output);
        ASSERT_TRUE(started.status.ok) << started.status.errorText;
        EXPECT_EQ(ExitCodeOfStatus(WaitForChild(started.pid)), 4) << name;
        // echo ends its lines in CR LF, and the output file must hold them unchanged.
        EXPECT_EQ(ScratchFolder::Read(output), "first=an argument\r\nsecond=x\r\n") << name;
    }
}

// This start takes no output file, so the probe's own file is the evidence. The child is still
// reaped through ChildEnded, like one started in a group.
TEST(StartChildInOwnSession, AChildOfOursInAConsoleOfItsOwn)
{
    ScratchFolder folder;
    const std::string file = (folder / "args.txt").string();
    const std::vector<std::string> argv = {Probe(), "args", "two words", file};
    const ChildStart started = StartChildInOwnSession(argv);
    ASSERT_TRUE(started.status.ok) << started.status.errorText;
    std::optional<int> status;
    ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
    EXPECT_EQ(ExitCodeOfStatus(*status), 0);
    EXPECT_EQ(SplitNuls(ScratchFolder::Read(file)), argv);

    // A missing program has to be reported by the start itself, not as a child that ends with an
    // error.
    const ChildStart missing = StartChildInOwnSession({(folder / "missing.exe").string()});
    EXPECT_FALSE(missing.status.ok);
    EXPECT_EQ(missing.status.errorNumber, ENOENT);
}

TEST(StartProgram, StartsDetachedWithTheAdditionsAndNothingToWaitFor)
{
    ScratchFolder folder;
    const std::string file = (folder / "env.txt").string();
    // StartProgram takes one command line, so both paths are quoted in case a folder name holds a
    // space.
    const StartResult started =
        StartProgram("\"" + Probe() + "\" env ORVANE_PROBE_ADDED \"" + file + "\"", {{"ORVANE_PROBE_ADDED", "here"}});
    ASSERT_TRUE(started.ok) << started.errorText;
    // There is no pid to wait on here, so the file tells when the program ran. Its content is
    // compared, not its existence, because it exists for a moment before it is filled.
    EXPECT_TRUE(WaitUntil([&] { return ScratchFolder::Read(file) == "here"; }));
}

// The probe's tree mode starts a second, sleeping probe and writes its pid, which gives the test a
// grandchild it never started itself.
TEST(StopProcessGroup, EndsTheProgramAndWhatItStarted)
{
    ScratchFolder folder;
    const std::string pidFile = (folder / "grandchild.txt").string();
    const ChildStart started = StartChildInOwnGroup({Probe(), "tree", pidFile}, {}, (folder / "out.txt").string());
    ASSERT_TRUE(started.status.ok) << started.status.errorText;
    // The probe writes the file after its child was created, so a pid in it belongs to a process
    // that was really started.
    ASSERT_TRUE(WaitUntil([&] { return !ScratchFolder::Read(pidFile).empty(); }));
    const DWORD grandchildPid = static_cast<DWORD>(std::stoul(ScratchFolder::Read(pidFile)));
    // The handle is opened while the grandchild runs: a pid can be given to another process after
    // the end, but a handle stays with its own. SYNCHRONIZE is the right that waiting needs.
    const HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, grandchildPid);
    ASSERT_NE(grandchild, nullptr);
    // A wait of zero only asks for the state. Without this check, a grandchild that had ended
    // early would make the test pass for nothing.
    EXPECT_EQ(::WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ProcessGroupAlive(started.pid));
    EXPECT_EQ(ChildEnded(started.pid), std::nullopt);

    EXPECT_TRUE(StopProcessGroup(started.pid, std::chrono::milliseconds(2000)));
    EXPECT_EQ(::WaitForSingleObject(grandchild, 5000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the grandchild stays";
    ::CloseHandle(grandchild);
    // The group is gone although the leader's status hasn't been fetched yet; the status must
    // still be there for the wait that follows.
    EXPECT_FALSE(ProcessGroupAlive(started.pid));
    std::optional<int> status;
    ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
    // In tree mode the probe itself ends with 0, 101 or 102, so 1 shows that it was ended from
    // outside.
    EXPECT_EQ(ExitCodeOfStatus(*status), 1);
    EXPECT_FALSE(KillProcessGroup(started.pid)) << "nothing is left to end";
}

// Here the leader is ended alone, past the group functions, so that only the grandchild is left in
// the group.
TEST(StopProcessGroup, TheGroupOutlivesItsLeaderAndEndsWhenAsked)
{
    ScratchFolder folder;
    const std::string pidFile = (folder / "grandchild.txt").string();
    const ChildStart started = StartChildInOwnGroup({Probe(), "tree", pidFile}, {}, (folder / "out.txt").string());
    ASSERT_TRUE(started.status.ok) << started.status.errorText;
    ASSERT_TRUE(WaitUntil([&] { return !ScratchFolder::Read(pidFile).empty(); }));
    // The leader goes on its own; what it started is still the group's.
    const HANDLE leader = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(started.pid));
    // The leader is opened with the right to terminate only, then ended with code 7, which no path
    // of the probe's tree mode returns.
    ASSERT_NE(leader, nullptr);
    ::TerminateProcess(leader, 7);
    ::CloseHandle(leader);
    std::optional<int> status;
    ASSERT_TRUE(WaitUntil([&] { return (status = ChildEnded(started.pid)).has_value(); }));
    EXPECT_EQ(ExitCodeOfStatus(*status), 7);
    // The leader has been reaped, yet its pid still names the group as long as a member runs.
    // Treating a reaped leader as the end of the group would leave the grandchild behind.
    EXPECT_TRUE(ProcessGroupAlive(started.pid));
    EXPECT_TRUE(AskProcessGroupToEnd(started.pid));
    EXPECT_TRUE(WaitUntil([&] { return !ProcessGroupAlive(started.pid); }));
}

// A pid that exists isn't enough: the group functions must act only on groups this process
// started. Zero, 1 and negative numbers are refused too, and the test's own pid has to be, or the
// call would end the test run.
TEST(SignalProcessGroup, OnlyGroupsStartedHereAreEnded)
{
    EXPECT_FALSE(SignalProcessGroup(0, SIGTERM));
    EXPECT_FALSE(SignalProcessGroup(1, SIGTERM));
    EXPECT_FALSE(SignalProcessGroup(-5, SIGTERM));
    EXPECT_FALSE(SignalProcessGroup(static_cast<long>(::GetCurrentProcessId()), SIGTERM)) << "our own process";
    EXPECT_FALSE(ProcessGroupAlive(static_cast<long>(::GetCurrentProcessId())));
    EXPECT_FALSE(StopProcessGroup(static_cast<long>(::GetCurrentProcessId()), std::chrono::milliseconds(10)));
}

TEST(FindProgram, LooksUpNamesOnPathWithTheExtensionsOfPathext)
{
    ScratchFolder folder;
    // The files are looked up and never started, so their content doesn't matter.
    folder.Write("tool.exe", "MZ");
    folder.Write("script.bat", "@echo off\r\n");
    folder.Write("plain", "text\r\n");
    // A folder with a program's name is found but can't be run, hence EACCES where a missing name
    // gives ENOENT.
    std::filesystem::create_directory(folder / "sub.exe");
    const std::string dir = folder.Path().string();
    // PATH and PATHEXT are both set, so the result doesn't depend on the machine. The file "plain"
    // lies in the searched folder but has none of these endings, so it must not be found.
    ScopedVariable path("PATH", dir + ";C:\\windows\\system32");
    ScopedVariable pathExt("PATHEXT", std::string(".COM;.EXE;.BAT;.CMD"));

    struct Case {
        std::string name;
        std::string path; // empty: not found
        int error = 0;
    };
    const Case cases[] = {
        {"tool", (folder / "tool.exe").string()},
        {"tool.exe", (folder / "tool.exe").string()},
        {"script", (folder / "script.bat").string()},
        {(folder / "tool").string(), (folder / "tool.exe").string()},
        {(folder / "tool.exe").string(), (folder / "tool.exe").string()},
        {dir + "/tool.exe", dir + "/tool.exe"},
        {"plain", "", ENOENT},
        {"no-such-program", "", ENOENT},
        {"C:no-such-program.exe", "", ENOENT},
        {(folder / "sub.exe").string(), "", EACCES},
        {"", "", ENOENT},
    };
    for (const Case& c : cases) {
        const ProgramLookup found = FindProgram(c.name);
        EXPECT_EQ(found.path, c.path) << c.name;
        EXPECT_EQ(found.errorNumber, c.error) << c.name;
    }
}

TEST(StartProgram, AProgramThatCantBeStartedIsToldInTheSystemsWords)
{
    ScratchFolder folder;
    // The file exists and is found, so the failure comes from the start itself: text is no
    // executable image.
    folder.Write("broken.exe", "not a program");
    const std::string missing = (folder / "missing.exe").string();
    const std::string output = (folder / "out.txt").string();
    struct Case {
        std::string commandLine;
        DWORD error;
        std::string named;
    };
    const Case cases[] = {
        {"\"" + missing + "\" -v", ERROR_FILE_NOT_FOUND, missing},
        {"no-such-program-anywhere", ERROR_FILE_NOT_FOUND, "no-such-program-anywhere"},
        {"\"" + (folder / "broken.exe").string() + "\"", ERROR_BAD_EXE_FORMAT, (folder / "broken.exe").string()},
    };
    // Each case goes through both ways of starting, and both must give the same message: the
    // system's text, a colon and the name as the caller gave it.
    for (const Case& c : cases) {
        const StartResult started = StartProgram(c.commandLine);
        EXPECT_FALSE(started.ok) << c.commandLine;
        EXPECT_EQ(started.errorText, WindowsErrorText(c.error) + ": " + c.named);
        EXPECT_EQ(started.errorNumber, ErrnoOfWindowsError(c.error));
        // Splitting the same command line gives both calls the same program and arguments.
        const ChildStart child = StartChildInOwnGroup(SplitCommandLine(c.commandLine), {}, output);
        EXPECT_FALSE(child.status.ok);
        EXPECT_EQ(child.status.errorText, started.errorText);
    }
    EXPECT_FALSE(StartProgram("").ok);
    EXPECT_EQ(StartProgram("").errorNumber, ENOENT);

    // The program is fine here, but the folder for its output is missing. The message must name
    // the output file, or the user would look for the fault in the program.
    const ChildStart noFolder = StartChildInOwnGroup({Probe(), "sleep"}, {}, (folder / "none" / "out.txt").string());
    EXPECT_FALSE(noFolder.status.ok);
    EXPECT_EQ(noFolder.status.errorText, WindowsErrorText(ERROR_PATH_NOT_FOUND) + ": " +
                                             (folder / "none" / "out.txt").string());

    // A batch file is run by the command interpreter, which exists and would start well. The
    // missing file must therefore be noticed before that, or it would show only as an exit code.
    const std::string bat = (folder / "gone.bat").string();
    const StartResult batch = StartProgram("\"" + bat + "\"");
    EXPECT_FALSE(batch.ok);
    EXPECT_EQ(batch.errorText, WindowsErrorText(ERROR_FILE_NOT_FOUND) + ": " + bat);
}

TEST(FindTextEditor, IsNotepad)
{
    EXPECT_EQ(TextEditorNames(), std::vector<std::string>{"notepad.exe"});
    const std::optional<std::string> editor = FindTextEditor();
    ASSERT_TRUE(editor);
    // The folder differs between systems, so only the ending is compared, in any letter case. The
    // backslash makes sure that the whole file name matches and that a path came back, not the
    // bare name.
    EXPECT_TRUE(text::EndsWithNoCase(*editor, "\\notepad.exe")) << *editor;
}

} // namespace
