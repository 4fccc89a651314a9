// The command interpreter's file commands that the batch runner carries out
// itself, each case on a fresh scratch folder that is the current folder.

#include "FileCommands.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Makes the folder the current folder for the scope.
class ScopedCurrentFolder {
public:
    // The old folder is stored by the initialiser before the body changes it. current_path gives
    // an absolute path, so the way back doesn't depend on where the test went meanwhile.
    explicit ScopedCurrentFolder(const fs::path& folder) : m_old(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCurrentFolder() { fs::current_path(m_old); }
    // A copy would set the old folder back a second time, at a moment nobody expects.
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    fs::path m_old;
};

// Entries are written "name=content" for a file and "name/" for a folder.
void MakeEntries(const TempFolder& folder, const std::vector<std::string>& entries)
{
    // An entry must not be empty, as back() needs a character. The tables also name files in
    // folders they don't list, such as "sub/a.txt=A", and count on WriteFile to make the folder.
    for (const std::string& entry : entries) {
        if (entry.back() == '/') {
            fs::create_directories(folder / entry);
            continue;
        }
        // The first equals sign divides name from content, so content may hold further ones:
        // "a=1=2" is the file a with the text "1=2".
        size_t equals = entry.find('=');
        WriteFile(folder / entry.substr(0, equals), entry.substr(equals + 1));
    }
}

// Reads the folder back in the notation of MakeEntries. Folders are entries of their own, so a
// file sub/a.txt gives both "sub/" and "sub/a.txt=A", and an expected list has to name both.
std::vector<std::string> Entries(const TempFolder& folder)
{
    std::vector<std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder.Path())) {
        std::string name = fs::relative(e.path(), folder.Path()).string();
        entries.push_back(e.is_directory() ? name + "/" : name + "=" + ReadFile(e.path()));
    }
    // The directory iterator promises no order, so the list is sorted to be comparable.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text isn't replaced again without end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// What one command line did, apart from its effect on the folder: whether it was taken as a file
// command, what it printed and what it asked.
struct Outcome {
    bool handled = false;
    std::string output;
    std::vector<std::string> questions;
};

// Runs one line with the folder as the current folder, since the lines use relative paths. The old
// current folder is back when the function returns, so a caller can look at the result by full
// path. The same answer is given to each question.
Outcome RunLine(const TempFolder& folder, const std::string& line, bool answer = false)
{
    ScopedCurrentFolder inside(folder.Path());
    Outcome outcome;
    batch::CommandIo io;
    // Both callbacks write into the local outcome by reference, which is fine as io doesn't
    // outlive this call.
    io.print = [&](std::string_view text) { outcome.output += text; };
    io.confirm = [&](std::string_view question) {
        outcome.questions.emplace_back(question);
        return answer;
    };
    outcome.handled = batch::RunFileCommand(line, io);
    return outcome;
}

// One line of a table: the folder's entries before and after are in the notation of MakeEntries,
// and those after may be listed in any order, as RunTable sorts them.
struct FileCommandCase {
    const char* title;
    std::vector<std::string> before;
    const char* line;
    const char* output; // "{cwd}" stands for the scratch folder's full path
    std::vector<std::string> after;
};

const std::string kCopied1 = "        1 file(s) copied.\n";

// Runs each case in a scratch folder of its own, so no case sees another's files. It also demands
// that nothing was asked, so a line that needs a confirmation doesn't belong in a table but in a
// test that gives the answer.
void RunTable(const std::vector<FileCommandCase>& cases)
{
    for (const FileCommandCase& c : cases) {
        SCOPED_TRACE(std::string(c.title) + ": " + c.line);
        TempFolder folder;
        MakeEntries(folder, c.before);
        Outcome outcome = RunLine(folder, c.line);
        EXPECT_TRUE(outcome.handled);
        // The scratch folder's name differs from run to run, so messages with full paths are
        // written with {cwd} and filled in here.
        EXPECT_EQ(outcome.output, Replaced(c.output, "{cwd}", folder.Path().string()));
        std::vector<std::string> after = c.after;
        std::sort(after.begin(), after.end());
        EXPECT_EQ(Entries(folder), after);
        EXPECT_TRUE(outcome.questions.empty());
    }
}

// A plain file prints only the count, while a wildcard or a folder as source lists each name
// first, even for a single match. A source that isn't found ends without a count line, but a bad
// target still prints "0 file(s) copied." Joined files count as the one file written: part1 "ab"
// and part2 "cd" give whole "abcd" and a count of 1.
TEST(FileCommands, Copy)
{
    RunTable({
        {"one file", {"a.txt=A"}, "copy a.txt b.txt", "        1 file(s) copied.\n", {"a.txt=A", "b.txt=A"}},
        {"command in any case", {"a.txt=A"}, "COPY a.txt b.txt", "        1 file(s) copied.\n", {"a.txt=A", "b.txt=A"}},
        {"quoted paths, backslashes, folder target",
         {"my maps/m.bsp=B", "backup/"},
         "copy \"my maps\\m.bsp\" \"backup\\\"",
         "        1 file(s) copied.\n",
         {"my maps/", "my maps/m.bsp=B", "backup/", "backup/m.bsp=B"}},
        {"folder target without separator", {"a.txt=A", "backup/"}, "copy a.txt backup",
         "        1 file(s) copied.\n", {"a.txt=A", "backup/", "backup/a.txt=A"}},
        {"overwrites", {"a.txt=new", "b.txt=old"}, "copy a.txt b.txt", "        1 file(s) copied.\n",
         {"a.txt=new", "b.txt=new"}},
        {"no target: into the current folder", {"sub/a.txt=A"}, "copy sub\\a.txt", "        1 file(s) copied.\n",
         {"sub/", "sub/a.txt=A", "a.txt=A"}},
        {"star", {"maps/a.bsp=1", "maps/b.bsp=2", "maps/c.map=3", "out/"}, "copy maps/*.bsp out",
         "maps/a.bsp\nmaps/b.bsp\n        2 file(s) copied.\n",
         {"maps/", "maps/a.bsp=1", "maps/b.bsp=2", "maps/c.map=3", "out/", "out/a.bsp=1", "out/b.bsp=2"}},
        {"question mark", {"maps/a.bsp=1", "maps/ab.bsp=2", "out/"}, "copy maps\\?.bsp out\\",
         "maps/a.bsp\n        1 file(s) copied.\n",
         {"maps/", "maps/a.bsp=1", "maps/ab.bsp=2", "out/", "out/a.bsp=1"}},
        {"question mark takes a UTF-8 character", {"\xC3\xA9.bsp=1", "out/"}, "copy ?.bsp out",
         "\xC3\xA9.bsp\n        1 file(s) copied.\n", {"\xC3\xA9.bsp=1", "out/", "out/\xC3\xA9.bsp=1"}},
        {"a folder as source copies its files", {"maps/a.bsp=1", "maps/sub/", "out/"}, "copy maps out",
         "maps/a.bsp\n        1 file(s) copied.\n", {"maps/", "maps/a.bsp=1", "maps/sub/", "out/", "out/a.bsp=1"}},
        {"several files onto one are joined", {"part1=ab", "part2=cd"}, "copy part? whole",
         "part1\npart2\n        1 file(s) copied.\n", {"part1=ab", "part2=cd", "whole=abcd"}},
        {"missing source", {"a.txt=A"}, "copy gone.txt b.txt", "The system cannot find the file specified.\n",
         {"a.txt=A"}},
        {"no file matches", {"a.txt=A", "out/"}, "copy *.bsp out", "The system cannot find the file specified.\n",
         {"a.txt=A", "out/"}},
        {"missing source folder", {"a.txt=A"}, "copy nowhere/*.bsp .", "The system cannot find the path specified.\n",
         {"a.txt=A"}},
        {"missing target folder", {"a.txt=A"}, "copy a.txt nowhere\\b.txt",
         "The system cannot find the path specified.\n        0 file(s) copied.\n", {"a.txt=A"}},
        {"missing target folder named by its separator", {"a.txt=A"}, "copy a.txt nowhere\\",
         "The system cannot find the path specified.\n        0 file(s) copied.\n", {"a.txt=A"}},
        {"onto itself", {"a.txt=A"}, "copy a.txt .\\a.txt",
         "The file cannot be copied onto itself.\n        0 file(s) copied.\n", {"a.txt=A"}},
        {"wildcard outside the last part", {"maps/a.bsp=1"}, "copy m*/a.bsp x",
         "The filename, directory name, or volume label syntax is incorrect.\n", {"maps/", "maps/a.bsp=1"}},
        {"no arguments", {}, "copy", "The syntax of the command is incorrect.\n", {}},
        {"too many arguments", {"a=1"}, "copy a b c", "The syntax of the command is incorrect.\n", {"a=1"}},
    });
}

// Unlike copy, a wildcard move lists full paths, and several files onto one name are refused with
// both sources left in place instead of being joined. A folder that moves is counted as "dir(s)"
// and takes its content along.
TEST(FileCommands, Move)
{
    RunTable({
        {"one file", {"a.txt=A"}, "move a.txt b.txt", "        1 file(s) moved.\n", {"b.txt=A"}},
        {"overwrites", {"a.txt=new", "b.txt=old"}, "move a.txt b.txt", "        1 file(s) moved.\n", {"b.txt=new"}},
        {"into a folder", {"a.txt=A", "out/"}, "move \"a.txt\" out\\", "        1 file(s) moved.\n",
         {"out/", "out/a.txt=A"}},
        {"star shows each file's full path", {"maps/a.bsp=1", "maps/b.bsp=2", "maps/c.map=3", "out/"},
         "move maps\\*.bsp out", "{cwd}/maps/a.bsp\n{cwd}/maps/b.bsp\n        2 file(s) moved.\n",
         {"maps/", "maps/c.map=3", "out/", "out/a.bsp=1", "out/b.bsp=2"}},
        {"several files onto one", {"a.txt=A", "b.txt=B"}, "move *.txt one.txt",
         "Cannot move multiple files to a single file.\n        0 file(s) moved.\n", {"a.txt=A", "b.txt=B"}},
        {"a folder into a folder", {"maps/a.bsp=1", "out/"}, "move maps out", "        1 dir(s) moved.\n",
         {"out/", "out/maps/", "out/maps/a.bsp=1"}},
        {"a folder renamed", {"maps/a.bsp=1"}, "move maps\\ levels", "        1 dir(s) moved.\n",
         {"levels/", "levels/a.bsp=1"}},
        {"missing source", {"a.txt=A"}, "move gone.txt b.txt", "The system cannot find the file specified.\n",
         {"a.txt=A"}},
        {"missing target folder", {"a.txt=A"}, "move a.txt nowhere\\",
         "The system cannot find the path specified.\n        0 file(s) moved.\n", {"a.txt=A"}},
        {"no arguments", {}, "move", "The syntax of the command is incorrect.\n", {}},
    });
}

// These commands print nothing when they succeed. A name that fails doesn't stop the rest of the
// line: "del gone.txt a.txt" reports the first and still deletes the second, and "md a.txt d e"
// reports two names and makes e. A wildcard del passes over folders, so maps/x.bsp/ stays although
// its name matches.
TEST(FileCommands, DeleteMakeAndRemoveFolders)
{
    RunTable({
        {"del one file", {"a.txt=A", "b.txt=B"}, "del a.txt", "", {"b.txt=B"}},
        {"erase several, quoted", {"my file.txt=A", "b.txt=B", "c.txt=C"}, "erase \"my file.txt\" b.txt", "",
         {"c.txt=C"}},
        {"del with a star keeps folders and other files",
         {"maps/a.bsp=1", "maps/b.bsp=2", "maps/c.map=3", "maps/x.bsp/"}, "DEL maps\\*.bsp", "",
         {"maps/", "maps/c.map=3", "maps/x.bsp/"}},
        {"del of a missing file", {"a.txt=A"}, "del gone.txt a.txt", "Could Not Find {cwd}/gone.txt\n", {}},
        {"del without a match", {"a.txt=A"}, "del *.bsp", "Could Not Find {cwd}/*.bsp\n", {"a.txt=A"}},
        {"del in a missing folder", {}, "del nowhere\\*.bsp", "The system cannot find the path specified.\n", {}},
        {"del without arguments", {}, "del", "The syntax of the command is incorrect.\n", {}},
        {"md makes the folders between", {}, "md \"new maps\\sub\"", "", {"new maps/", "new maps/sub/"}},
        {"mkdir several", {}, "mkdir a b/", "", {"a/", "b/"}},
        {"md of an existing name", {"a.txt=A", "d/"}, "md a.txt d e",
         "A subdirectory or file a.txt already exists.\nA subdirectory or file d already exists.\n",
         {"a.txt=A", "d/", "e/"}},
        {"md without arguments", {}, "md", "The syntax of the command is incorrect.\n", {}},
        {"rd an empty folder", {"empty/", "x/y/"}, "rd empty \"x\\y\"", "", {"x/"}},
        {"rmdir a folder that holds something", {"full/a=1"}, "rmdir full", "The directory is not empty.\n",
         {"full/", "full/a=1"}},
        {"rd a missing folder", {}, "rd gone", "The system cannot find the file specified.\n", {}},
        {"rd a file", {"a.txt=A"}, "rd a.txt", "The directory name is invalid.\n", {"a.txt=A"}},
        {"rd without arguments", {}, "rd", "The syntax of the command is incorrect.\n", {}},
    });
}

// pushd and popd change the current folder and go back, as the command
// interpreter does around a program that writes where it runs (BSPC's
// bspc.log); a folder that isn't there leaves the current folder alone.
TEST(FileCommands, PushdAndPopd)
{
    TempFolder folder;
    MakeEntries(folder, {"maps dir/", "maps dir/deeper/"});
    // The current folder is reported with symbolic links resolved, so the scratch path needs the
    // same form for the comparisons below to hold when the temporary folder is reached through a
    // link.
    const fs::path top = fs::canonical(folder.Path());
    ScopedCurrentFolder inside(top);
    struct Step {
        const char* line;
        const char* output;
        const char* current; // below the scratch folder
    };
    // The steps build on each other in one folder. The failed pushd stores nothing, so the popd
    // after it leads from deeper back to "maps dir". A popd with nothing stored changes nothing
    // and prints nothing. An unquoted "pushd maps dir" takes the blank as part of one path, while
    // "md made here" makes two folders.
    const Step steps[] = {
        {"pushd \"maps dir\"", "", "maps dir"},
        {"md made here", "", "maps dir"},
        {"PUSHD deeper\\", "", "maps dir/deeper"},
        {"pushd \"nowhere\"", "The system cannot find the path specified.\n", "maps dir/deeper"},
        {"popd", "", "maps dir"},
        {"popd", "", ""},
        {"popd", "", ""},
        {"pushd maps dir", "", "maps dir"},
        {"popd", "", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        // Each step gets a new CommandIo, so the stored folders must outlive it between calls.
        // They would also outlive this test, so the steps end with as many successful popd as
        // pushd.
        batch::CommandIo io;
        std::string output;
        io.print = [&](std::string_view text) { output += text; };
        io.confirm = [](std::string_view) { return false; };
        EXPECT_TRUE(batch::RunFileCommand(step.line, io));
        EXPECT_EQ(output, step.output);
        // Joining an empty path would add a trailing separator and compare unequal to the top
        // folder, so that case is kept apart.
        EXPECT_EQ(fs::current_path(), std::string(step.current).empty() ? top : top / step.current);
    }
    // Shows that md worked in the folder pushd had entered, not in the scratch folder itself.
    EXPECT_TRUE(fs::is_directory(top / "maps dir" / "made"));
}

TEST(FileCommands, DeletingAWholeFolderAsksFirst)
{
    struct Case {
        const char* line;
        bool answer;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"del maps", true, {"maps/", "maps/sub/"}},
        {"del maps", false, {"maps/", "maps/a.bsp=1", "maps/b.map=2", "maps/sub/"}},
        {"del maps\\*.*", true, {"maps/", "maps/sub/"}},
        {"del maps\\*", false, {"maps/", "maps/a.bsp=1", "maps/b.map=2", "maps/sub/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.answer ? " Y" : " N"));
        TempFolder folder;
        MakeEntries(folder, {"maps/a.bsp=1", "maps/b.map=2", "maps/sub/"});
        Outcome outcome = RunLine(folder, c.line, c.answer);
        EXPECT_EQ(outcome.questions,
                  std::vector<std::string>{folder.Path().string() + "/maps/*, Are you sure (Y/N)? "});
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(Entries(folder), c.after);
    }
}

// A false result tells the caller that the line isn't a file command, and then nothing may have
// been printed or changed. The command must be a whole word, so copyx and mdx don't count, and a
// quoted "copy" isn't taken as the command either.
TEST(FileCommands, OtherLinesAreLeftAlone)
{
    for (const char* line : {"cp a.txt b.txt", "copyx a.txt b.txt", "\"copy\" a.txt b.txt", "echo copy", "mdx a"}) {
        SCOPED_TRACE(line);
        TempFolder folder;
        MakeEntries(folder, {"a.txt=A"});
        Outcome outcome = RunLine(folder, line);
        EXPECT_FALSE(outcome.handled);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"a.txt=A"});
    }
}

// The pattern has to cover the whole name. A closing ".*" also accepts a name without any
// extension, so "arena1.*" takes arena1 but not arena10. In mississippi the second star must grow
// over "issi" before "ppi" fits at the end.
TEST(FileCommands, Wildcards)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"a.bsp", "*.bsp", true},
        {"A.BSP", "*.bsp", false}, // letters compare exactly
        {"a.bsp.bak", "*.bsp", false},
        {".hidden", "*", true},
        {"README", "*.*", true},   // "*.*" is every name
        {"arena1", "arena1.*", true},
        {"arena1.map", "arena1.*", true},
        {"arena10", "arena1.*", false},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"\xC3\xA9.bsp", "?.bsp", true}, // é is one character
        {"\xE9.bsp", "?.bsp", true},     // not UTF-8: one byte
        {"a[1].map", "a[1].map", true},  // brackets are plain characters here
        {"a1.map", "a[1].map", false},
        {"mississippi", "m*iss*ppi", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batch::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

} // namespace
