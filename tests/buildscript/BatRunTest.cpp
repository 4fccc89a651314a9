// The batch runner (bin/orvane-batrun) run directly, without a terminal.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>

using namespace testsupport;

namespace {

// Runs the batch runner as a child process on small batch files written into temporary folders,
// then checks what it printed, its exit code and what it left on disk. Most tests collect the
// whole output through RunProgram and let ExpectInOrder follow the sequence of shown lines and
// results; the pause test forks by itself because it has to act while the runner is still running.
// Expected prompts are built from the test process's current folder, so the runner has to be
// started in that same folder. Batch text is written with CRLF line ends, while the output is
// expected with plain LF.
std::string Runner()
{
    // BinFolder() is joined without a separator, so its result has to end in one.
    return BinFolder() + "orvane-batrun";
}

std::string CurrentFolder()
{
    return std::filesystem::current_path().string();
}

// Expects the fragments in this order in the text.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& fragments)
{
    // Each search starts where the last match ended and skips any text between, so listing the
    // same fragment twice demands two occurrences.
    size_t pos = 0;
    for (const std::string& fragment : fragments) {
        size_t found = text.find(fragment, pos);
        // A failed ASSERT leaves only this helper; the calling test goes on with its remaining
        // checks.
        ASSERT_NE(found, std::string::npos) << "missing after offset " << pos << ": " << fragment << "\n--- in ---\n"
                                            << text;
        pos = found + fragment.size();
    }
}

// Two lines fail on purpose, a tool given a missing file and a program that doesn't exist, and the
// lines after them must still run. The last line has no line end, so this also covers an
// unterminated final line.
TEST(BatchRunner, ShowsEachLineRunsProgramsAndGoesOnAfterFailures)
{
    TempFolder folder;
    const std::string bspc = BinFolder() + "bspc-standin";
    // A program in a folder with a space, reached through a quoted path.
    std::filesystem::create_directories(folder / "tool dir");
    std::filesystem::copy_file(bspc, folder / "tool dir" / "fake bspc");
    WriteFile(folder / "maps" / "m.bsp", "IBSP");
    const std::string missingBsp = (folder / "maps" / "missing.bsp").string();
    const std::string noProgram = (folder / "no-such-program").string();
    WriteFile(folder / "b.bat", "echo Building m\r\n"
                                "rem a remark\r\n"
                                "\r\n"
                                "   \r\n"
                                ":label\r\n"
                                "\"" + bspc + "\" -bsp2aas \"" + missingBsp + "\"\r\n"
                                "\"" + noProgram + "\" x\r\n"
                                "\"" + (folder / "tool dir" / "fake bspc").string() + "\" -bsp2aas \"" +
                                (folder / "maps" / "m.bsp").string() + "\"\r\n"
                                "echo.\r\n"
                                "ECHO done");
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    ASSERT_TRUE(run.finished);
    // A failing line does not become the runner's exit code.
    EXPECT_EQ(run.exitCode, 0);
    // The prompt opens with a line end, which leaves a blank line before each shown command.
    const std::string prompt = "\n" + CurrentFolder() + ">";
    // The remark's fragment ends in the next prompt, so a remark must print nothing but itself.
    // "echo." gives two line ends, one closing the shown line and one for the empty line it
    // prints. "ECHO" is shown as typed but works in capitals.
    ExpectInOrder(run.output, {
                                  prompt + "echo Building m\nBuilding m\n",
                                  prompt + "rem a remark\n" + prompt,
                                  "-bsp2aas \"" + missingBsp + "\"\n",
                                  "no files found\n",
                                  "'" + noProgram + "' can't be run: No such file or directory\n",
                                  "fake bspc\" -bsp2aas",
                                  "writing " + (folder / "maps" / "m.aas").string(),
                                  prompt + "echo.\n\n",
                                  prompt + "ECHO done\ndone\n",
                              });
    // A label is neither shown nor run.
    EXPECT_EQ(run.output.find("label"), std::string::npos);
    // The output file proves that the quoted program path with a space and its quoted argument
    // both arrived whole.
    EXPECT_TRUE(std::filesystem::exists(folder / "maps" / "m.aas"));
}

// A custom block's file lines, written with Windows separators: the runner
// carries them out itself, reports a missing file and goes on.
TEST(BatchRunner, CarriesOutTheInterpretersFileCommands)
{
    TempFolder folder;
    WriteFile(folder / "maps" / "m.bsp", "IBSP");
    WriteFile(folder / "maps" / "m.map", "{}");
    std::string windows = folder.Path().string();
    // The temporary path has forward slashes here, so /tmp/a becomes \tmp\a and the runner has to
    // translate it back.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    // The order matters: md makes the target for copy, and move needs the copied file. del *.bsp
    // leaves m.map behind, which is what makes rd fail with a folder that isn't empty.
    WriteFile(folder / "b.bat", "md \"" + windows + "\\backup\"\r\n"
                                "copy \"" + windows + "\\maps\\m.bsp\" \"" + windows + "\\backup\\\"\r\n"
                                "copy \"" + windows + "\\maps\\gone.bsp\" \"" + windows + "\\backup\\\"\r\n"
                                "move \"" + windows + "\\backup\\m.bsp\" \"" + windows + "\\backup\\m-old.bsp\"\r\n"
                                "del \"" + windows + "\\maps\\*.bsp\"\r\n"
                                "rd \"" + windows + "\\maps\"\r\n"
                                "echo done\r\n");
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const std::string prompt = "\n" + CurrentFolder() + ">";
    ExpectInOrder(run.output, {
                                  prompt + "md ",
                                  prompt + "copy ",
                                  "\n        1 file(s) copied.\n",
                                  prompt + "copy ",
                                  "gone.bsp",
                                  "\nThe system cannot find the file specified.\n",
                                  prompt + "move ",
                                  "\n        1 file(s) moved.\n",
                                  prompt + "del ",
                                  prompt + "rd ",
                                  "\nThe directory is not empty.\n",
                                  prompt + "echo done\ndone\n",
                              });
    // This message would appear if one of the commands were looked up as a program.
    EXPECT_EQ(run.output.find("can't be run"), std::string::npos) << run.output;
    // The content has passed through both the copy and the move.
    EXPECT_EQ(ReadFile(folder / "backup" / "m-old.bsp"), "IBSP");
    EXPECT_FALSE(std::filesystem::exists(folder / "backup" / "m.bsp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "maps" / "m.bsp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "maps" / "m.map"));
}

TEST(BatchRunner, DeletingAWholeFolderWaitsForYes)
{
    struct Case {
        const char* input;
        int questions;
        bool deleted;
    };
    // "maybe" is no answer, so the question comes again and the capital Y is taken: two questions,
    // file deleted. Empty input counts as a refusal after one question.
    const Case cases[] = {{"y\n", 1, true}, {"maybe\nY\n", 2, true}, {"n\n", 1, false}, {"", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // A fresh folder for each case, since an accepted deletion removes the file the next case
        // needs.
        TempFolder folder;
        WriteFile(folder / "maps" / "m.bsp", "IBSP");
        WriteFile(folder / "b.bat", "del \"" + (folder / "maps").string() + "\"\r\necho after\r\n");
        RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()}, c.input);
        ASSERT_TRUE(run.finished);
        const std::string question = (folder / "maps").string() + "/*, Are you sure (Y/N)? ";
        size_t asked = 0;
        for (size_t at = run.output.find(question); at != std::string::npos; at = run.output.find(question, at + 1))
            ++asked;
        EXPECT_EQ(asked, static_cast<size_t>(c.questions)) << run.output;
        EXPECT_EQ(std::filesystem::exists(folder / "maps" / "m.bsp"), !c.deleted);
        // The batch goes on whatever the answer was.
        EXPECT_NE(run.output.find("\nafter\n"), std::string::npos) << run.output;
    }
}

TEST(BatchRunner, NeverHandsALineToAShell)
{
    TempFolder folder;
    const std::string pwned = (folder / "pwned").string();
    // A shell would split this at ; and &&, expand $HOME, run id and redirect to x. Here all of it
    // must reach /bin/echo as plain arguments.
    WriteFile(folder / "b.bat", "\"/bin/echo\" a; touch \"" + pwned + "\" && $HOME `id` > x\r\n");
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    ASSERT_TRUE(run.finished);
    // The quotes around the path are gone in echo's output, which tells it from the shown line,
    // where they remain.
    EXPECT_NE(run.output.find("\na; touch " + pwned + " && $HOME `id` > x\n"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST(BatchRunner, EchoOffHidesTheLinesAndAtHidesOne)
{
    TempFolder folder;
    WriteFile(folder / "b.bat", "@echo shown without its line\r\necho off\r\necho quiet\r\necho\r\n");
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    ASSERT_TRUE(run.finished);
    // "echo off" is still shown because echoing is on until that line has run. A bare "echo" then
    // reports the state.
    EXPECT_EQ(run.output, "shown without its line\n\n" + CurrentFolder() + ">echo off\nquiet\nECHO is off.\n");
}

TEST(BatchRunner, PauseWaitsForAKey)
{
    TempFolder folder;
    const std::string after = (folder / "after").string();
    // The second line creates a marker file, so its existence tells whether the runner has passed
    // the pause.
    WriteFile(folder / "b.bat", "pause\r\n\"/bin/sh\" -c \"echo > '" + after + "'\"\r\n");
    // The write end stays open in the test: at end of input a pause goes on by itself, and the
    // wait would not be tested.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    // Output goes to a file so that the test can read it while the runner is still waiting.
    int output = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string runner = Runner();
    const std::string bat = (folder / "b.bat").string();
    pid_t child = ::fork();
    // The child closes its copy of the write end; otherwise it would hold its own input open and
    // could not see it end.
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::close(input[1]);
        ::execl(runner.c_str(), runner.c_str(), bat.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the child from continuing as a second copy of
        // the test program or running its exit handlers.
        _exit(127);
    }
    ::close(input[0]);
    ::close(output);
    // Wait for the prompt first, or a missing marker could just mean that the runner hadn't got
    // that far.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(folder / "out").find("Press any key to continue . . . ") !=
                                       std::string::npos; }));
    // Gives a runner that ignores the pause time to create the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(after)) << "ran past the pause without a key";
    // One byte without a line end: a key is enough, Enter isn't needed.
    ASSERT_EQ(::write(input[1], "k", 1), 1);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(after); }));
    ::close(input[1]);
    int status = 0;
    // Polling with WNOHANG keeps a stuck runner from blocking the test in waitpid, and a
    // successful call also reaps the child.
    EXPECT_TRUE(WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
}

// No input is passed, so both pauses meet end of input and must not hang. Two equal fragments in
// the list require both prompts.
TEST(BatchRunner, PauseInAnyLetterCaseGoesOnAtEndOfInput)
{
    TempFolder folder;
    WriteFile(folder / "b.bat", "PAUSE\r\nPause\r\necho end\r\n");
    RunOutput run = RunProgram({Runner(), (folder / "b.bat").string()});
    ASSERT_TRUE(run.finished);
    ExpectInOrder(run.output, {"Press any key to continue . . . \n", "Press any key to continue . . . \n", "end\n"});
}

// The exit codes differ: 1 for a batch file that can't be read, 2 for a call without one.
TEST(BatchRunner, MissingBatchFileOrArgument)
{
    TempFolder folder;
    RunOutput missing = RunProgram({Runner(), (folder / "gone.bat").string()});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("can't be read"), std::string::npos);
    RunOutput none = RunProgram({Runner()});
    ASSERT_TRUE(none.finished);
    EXPECT_EQ(none.exitCode, 2);
}

} // namespace
