// The batch runner on Windows (bin/orvane-batrun.exe) run directly, without
// a console: each line goes to the command interpreter, and what a batch
// file keeps from line to line (the folder, variables, echo) carries on.

#include "TestSupportWindows.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Runs the Windows batch runner as a child process and compares its output, exit code and files
// with what a batch file would give. RunBatch writes the text to b.bat in the test's temporary
// folder and starts the runner on it; the pause test uses RunningProgram instead, to read and type
// while the batch is waiting. Many checks concern state that must survive from one line to the
// next, such as variables, the current folder, echo and the last exit code. Prompts are expected
// to name the test process's current folder until a line changes it, and output has CRLF line
// ends.
std::string Runner()
{
    // BinFolder() has to end in a separator, as none is added here.
    return BinFolder() + "orvane-batrun.exe";
}

std::string CurrentFolder()
{
    return std::filesystem::current_path().string();
}

// The leading line end makes the blank line before each shown command, so fragments that start
// with Prompt() also check that spacing.
std::string Prompt()
{
    return "\r\n" + CurrentFolder() + ">";
}

// Expects the fragments in this order in the text.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& fragments)
{
    // Matches may not overlap: each search starts after the previous fragment, so equal fragments
    // need separate occurrences.
    size_t pos = 0;
    for (const std::string& fragment : fragments) {
        size_t found = text.find(fragment, pos);
        // On failure this returns from the helper alone, and the test's later checks still run.
        ASSERT_NE(found, std::string::npos) << "missing after offset " << pos << ": " << fragment << "\n--- in ---\n"
                                            << text;
        pos = found + fragment.size();
    }
}

// The caller owns the folder, so it can put files there before the run and look at the results
// after it. The arguments follow the batch file's path and become %1, %2 and so on.
RunOutput RunBatch(const TempFolder& folder, const std::string& text, const std::vector<std::string>& arguments = {},
                   const std::string& input = {})
{
    WriteFile(folder / "b.bat", text);
    std::vector<std::string> argv{Runner(), (folder / "b.bat").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, input, 60s);
}

TEST(BatchRunnerWindows, ShowsEachLineRunsItThroughTheInterpreterAndGoesOnAfterFailures)
{
    TempFolder folder;
    const std::string f = folder.Path().string();
    // There is no space before the > because echo would write it to the file too. The last line
    // has no line end and must run all the same.
    RunOutput run = RunBatch(folder, "echo Building m\r\n"
                                     "rem a remark\r\n"
                                     "\r\n"
                                     "   \r\n"
                                     ":label\r\n"
                                     "no-such-program-here x\r\n"
                                     "echo written> \"" + f + "\\out.txt\"\r\n"
                                     "echo.\r\n"
                                     "ECHO done");
    ASSERT_TRUE(run.finished) << run.output;
    // The unknown program fails, yet the runner itself still ends with 0.
    EXPECT_EQ(run.exitCode, 0);
    // The program's name is expected twice: once in the shown line and once more in the
    // interpreter's complaint, whose wording is left open.
    ExpectInOrder(run.output, {
                                  Prompt() + "echo Building m\r\nBuilding m\r\n",
                                  Prompt() + "rem a remark\r\n" + Prompt(),
                                  "no-such-program-here x\r\n",
                                  "no-such-program-here",
                                  Prompt() + "echo written> ",
                                  Prompt() + "echo.\r\n\r\n",
                                  Prompt() + "ECHO done\r\ndone\r\n",
                              });
    EXPECT_EQ(run.output.find("label"), std::string::npos);
    // The redirection is the interpreter's, as in a batch file.
    EXPECT_EQ(ReadFile(folder / "out.txt"), "written\r\n");
}

// A custom block's lines: the interpreter's own commands do what they do in
// a batch file, and a variable set on one line is there on the next.
TEST(BatchRunnerWindows, CustomLinesDoWhatTheInterpreterDoes)
{
    TempFolder folder;
    const std::string f = folder.Path().string();
    WriteFile(folder / "maps" / "m.bsp", "IBSP");
    WriteFile(folder / "maps" / "old.bsp", "IBSP");
    // Each later line depends on the first "set". "set MAPS=" removes the variable again, so the
    // last line must show and print empty brackets.
    RunOutput run = RunBatch(folder, "set MAPS=" + f + "\\maps\r\n"
                                     "md \"%MAPS%\\backup\"\r\n"
                                     "copy \"%MAPS%\\m.bsp\" \"%MAPS%\\backup\\\"\r\n"
                                     "copy \"%MAPS%\\gone.bsp\" \"%MAPS%\\backup\\\"\r\n"
                                     "if exist \"%MAPS%\\backup\\m.bsp\" echo backed up\r\n"
                                     "if exist \"%MAPS%\\backup\\gone.bsp\" echo wrong\r\n"
                                     "del \"%MAPS%\\old.bsp\"\r\n"
                                     "set MAPS=\r\n"
                                     "echo [%MAPS%]\r\n");
    ASSERT_TRUE(run.finished) << run.output;
    // Shown lines have their variables already replaced: the md line appears with the full folder,
    // not with %MAPS%.
    ExpectInOrder(run.output, {Prompt() + "set MAPS=" + f + "\\maps\r\n", Prompt() + "md \"" + f + "\\maps\\backup\"\r\n",
                               Prompt() + "copy ", Prompt() + "copy ", "gone.bsp", Prompt() + "if exist ",
                               "\r\nbacked up\r\n", Prompt() + "if exist ", Prompt() + "del ", Prompt() + "set MAPS=\r\n",
                               Prompt() + "echo []\r\n[]\r\n"});
    // The line ends on both sides matter, as the word also occurs in the shown "if exist" line,
    // where a space comes before it.
    EXPECT_EQ(run.output.find("\r\nwrong\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(folder / "maps" / "backup" / "m.bsp"), "IBSP");
    // copy must leave its source in place, while del removes only the file it names.
    EXPECT_TRUE(std::filesystem::exists(folder / "maps" / "m.bsp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "maps" / "old.bsp"));
}

// pushd and cd change the folder of the following lines, popd goes back.
TEST(BatchRunnerWindows, PushdAndCdCarryToTheFollowingLines)
{
    TempFolder folder;
    const std::string f = folder.Path().string();
    WriteFile(folder / "maps" / "m.bsp", "IBSP");
    // pushd saves the starting folder and enters maps, then cd goes down to maps\sub. popd returns
    // to the saved folder, not to maps. The second pushd fails and must leave the folder as it is.
    RunOutput run = RunBatch(folder, "pushd \"" + f + "\\maps\"\r\n"
                                     "copy m.bsp m-copy.bsp\r\n"
                                     "md sub\r\n"
                                     "cd sub\r\n"
                                     "copy ..\\m.bsp here.bsp\r\n"
                                     "popd\r\n"
                                     "cd\r\n"
                                     "pushd \"" + f + "\\no such folder\"\r\n"
                                     "echo after\r\n");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(ReadFile(folder / "maps" / "m-copy.bsp"), "IBSP");
    EXPECT_EQ(ReadFile(folder / "maps" / "sub" / "here.bsp"), "IBSP");
    // A relative name must resolve in the pushed folder, not in the one the runner was started in.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "m-copy.bsp"));
    // The prompt follows each change: maps, then maps\sub, and the starting folder again after
    // popd. The bare "cd" prints that folder as well.
    ExpectInOrder(run.output, {"\r\n" + f + "\\maps>copy m.bsp m-copy.bsp\r\n",
                               "\r\n" + f + "\\maps\\sub>copy ..\\m.bsp here.bsp\r\n",
                               "\r\n" + f + "\\maps\\sub>popd\r\n", Prompt() + "cd\r\n" + CurrentFolder() + "\r\n",
                               "The system cannot find the path specified.\r\n", Prompt() + "echo after\r\nafter\r\n"});
}

TEST(BatchRunnerWindows, EchoOffHidesTheLinesAndAtHidesOne)
{
    TempFolder folder;
    // The loop variable is written %%f, as a batch file needs; at an interactive prompt it would
    // be %f.
    RunOutput run = RunBatch(folder, "@echo shown without its line\r\necho off\r\necho quiet\r\necho\r\n"
                                     "for %%f in (a b) do echo item %%f\r\n");
    ASSERT_TRUE(run.finished) << run.output;
    // The whole output is compared, so any extra prompt or shown line fails. "echo off" itself
    // still appears because echoing stops only after it has run.
    EXPECT_EQ(run.output, "shown without its line\r\n" + Prompt() +
                              "echo off\r\nquiet\r\nECHO is off.\r\nitem a\r\nitem b\r\n");
}

// Percent signs read as in a batch file: the arguments, %%, variables set
// or not, a lone % that goes, and the interpreter's own ERRORLEVEL (the last
// line's exit code) and CD.
TEST(BatchRunnerWindows, PercentSignsAreReadAsInABatchFile)
{
    TempFolder folder;
    // Both are set up before the run because the runner takes its environment from this process.
    ScopedEnv set("ORVANE_TEST_SET", std::string("value"));
    ScopedEnv unset("ORVANE_TEST_UNSET", std::nullopt);
    // Two arguments are passed, so %3 is empty and %* gives "one two". "100%%" becomes "100%", and
    // the single % in "50% done" disappears. "cmd /c exit 5" sets the ERRORLEVEL that the next
    // line reads.
    RunOutput run = RunBatch(folder, "@echo off\r\n"
                                     "echo [%1] [%2] [%3] [%*]\r\n"
                                     "echo 100%% [%ORVANE_TEST_SET%] [%ORVANE_TEST_UNSET%] 50% done\r\n"
                                     "echo %0\r\n"
                                     "cmd /c exit 5\r\n"
                                     "echo [%ERRORLEVEL%] [%CD%]\r\n",
                             {"one", "two"});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.output, "[one] [two] [] [one two]\r\n100% [value] [] 50 done\r\n" + (folder / "b.bat").string() +
                              "\r\n[5] [" + CurrentFolder() + "]\r\n");
}

TEST(BatchRunnerWindows, ExitEndsTheBatch)
{
    TempFolder folder;
    RunOutput run = RunBatch(folder, "echo before\r\nexit /b 3\r\necho after\r\n");
    ASSERT_TRUE(run.finished) << run.output;
    // The 3 given to "exit /b" ends the batch but is not passed on as the runner's exit code.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("\r\nbefore\r\n"), std::string::npos) << run.output;
    // "after" stands on a line of its own only if the echo ran.
    EXPECT_EQ(run.output.find("\r\nafter\r\n"), std::string::npos) << run.output;
}

TEST(BatchRunnerWindows, PauseWaitsForAKey)
{
    TempFolder folder;
    const std::string after = (folder / "after").string();
    // The redirection leaves a marker file that shows when the line after the pause has run.
    WriteFile(folder / "b.bat", "pause\r\necho done> \"" + after + "\"\r\n");
    RunningProgram runner({Runner(), (folder / "b.bat").string()}, {}, true);
    ASSERT_TRUE(runner.Started());
    // The prompt has to be seen first; without that, a missing marker would prove nothing about
    // waiting.
    EXPECT_TRUE(runner.ReadUntil("Press any key to continue . . . ", 20s)) << runner.Output();
    // Time for a runner that doesn't wait to go on and create the marker.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(after)) << "ran past the pause without a key";
    // A single character without Enter must release the pause.
    runner.Type("k");
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(after); }, 20s));
    // Input stays open until here, since its end would also let a pause go on.
    runner.CloseInput();
    EXPECT_TRUE(runner.Finish(20s).finished);
}

// With no input given, both pauses reach end of input and must continue. The final fragment needs
// "end" on its own line, so the shown "echo end" doesn't satisfy it.
TEST(BatchRunnerWindows, PauseInAnyLetterCaseGoesOnAtEndOfInput)
{
    TempFolder folder;
    RunOutput run = RunBatch(folder, "PAUSE\r\nPause\r\necho end\r\n");
    ASSERT_TRUE(run.finished) << run.output;
    ExpectInOrder(run.output,
                  {"Press any key to continue . . . \r\n", "Press any key to continue . . . \r\n", "\r\nend\r\n"});
}

// An unreadable batch file gives a message and exit code 1; a call without arguments gives 2.
TEST(BatchRunnerWindows, MissingBatchFileOrArgument)
{
    TempFolder folder;
    RunOutput missing = RunProgram({Runner(), (folder / "gone.bat").string()});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("can't be read"), std::string::npos) << missing.output;
    RunOutput none = RunProgram({Runner()});
    ASSERT_TRUE(none.finished);
    EXPECT_EQ(none.exitCode, 2);
}

} // namespace
