#include "FileCommands.h"

#include "Process.h"
#include "TextFile.h"
#include "TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace batch {
namespace {

// Each text carries its own line feed, because print adds none.
constexpr std::string_view kFileNotFound = "The system cannot find the file specified.\n";
constexpr std::string_view kPathNotFound = "The system cannot find the path specified.\n";
constexpr std::string_view kSyntax = "The syntax of the command is incorrect.\n";
constexpr std::string_view kBadName = "The filename, directory name, or volume label syntax is incorrect.\n";

// Both separators lead to '/'; trailing separators are dropped (a lone '/'
// stays), except that `keepTrailing` keeps one, which says "a folder".
std::string Slashes(std::string_view path, bool keepTrailing = false)
{
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    bool trailing = false;
    // With "a\b\\" the loop turns "a/b//" into "a/b", and `keepTrailing` makes that "a/b/". A lone
    // "/" never enters the loop, so it doesn't get a second separator.
    while (slashed.size() > 1 && slashed.back() == '/') {
        slashed.pop_back();
        trailing = true;
    }
    if (trailing && keepTrailing)
        slashed += '/';
    return slashed;
}

bool HasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// The folder part of a path with its separator ("" for none) and its last part.
std::pair<std::string, std::string> SplitLast(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The full path as the command interpreter shows it in its messages.
std::string FullPath(const fs::path& path)
{
    std::error_code ec;
    std::string full = fs::absolute(path, ec).lexically_normal().string();
    if (ec)
        full = path.string();
    // Normalising "." leaves a separator at the end ("/work/." becomes "/work/"). It has to go, as
    // Move takes the last part of this path as a folder's name and would get an empty one.
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}

std::string Counted(size_t count, std::string_view what)
{
    char number[32];
    // Right-aligned in nine columns, so a count of 1 gets eight blanks before it.
    std::snprintf(number, sizeof number, "%9zu ", count);
    return number + std::string(what) + "\n";
}

// A system error in the command interpreter's words. `notFound` is the text
// for a missing file or folder, which depends on what was looked for.
std::string ErrorText(const std::error_code& ec, std::string_view notFound)
{
    // Works on the plain errno value, so it serves both the errors of std::filesystem and the code
    // Copy builds from a WriteResult.
    switch (ec.value()) {
    case ENOENT: return std::string(notFound);
    case ENOTDIR: return std::string(kPathNotFound);
    case EACCES:
    case EPERM:
    case EROFS: return "Access is denied.\n";
    case ENOSPC: return "There is not enough space on the disk.\n";
    case ENOTEMPTY: return "The directory is not empty.\n";
    case EBUSY: return "The process cannot access the file because it is being used by another process.\n";
    case ENAMETOOLONG: return "The filename or extension is too long.\n";
    default: return ec.message() + "\n";
    }
}

bool IsFolder(const fs::path& path)
{
    // Follows symbolic links, so a link to a folder counts as a folder. A path that can't be
    // examined counts as none.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    // Looks at the link itself, not at its target: a link that leads nowhere still exists, so del
    // can remove it and md won't try to create over it.
    return fs::exists(fs::symlink_status(path, ec));
}

// True when the folder a file path names exists (the current folder for a
// bare name).
bool FolderOfFileExists(const std::string& file)
{
    fs::path parent = fs::path(file).parent_path();
    return parent.empty() || IsFolder(parent);
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    // True for two spellings, links or hard links of one file. A target that doesn't exist yet
    // gives an error and so false, which lets a copy to a new name go on.
    return fs::equivalent(a, b, ec);
}

// Names of the entries of a folder that match the pattern, in name order;
// folders are left out.
std::vector<std::string> MatchingFiles(const fs::path& folder, std::string_view pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the listing with the names found so far; a folder that can't be opened gives
    // an empty list, which the callers report as no file found. The whole list is made before a
    // caller changes anything, so files created or removed by the command don't disturb the walk.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (MatchesWildcard(name, pattern))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The files a copy or move source names.
struct SourceFiles {
    bool listed = false;     // named by a wildcard or a folder: each is shown as it goes
    std::string shownFolder; // the folder as given, for showing each file
    // Where the files are really opened: "." when the source has no folder part, while shownFolder
    // stays empty so that bare names are shown.
    fs::path folder;
    std::vector<std::string> names;
    std::string error;       // set when there are none
};

SourceFiles ExpandSource(const std::string& source, bool folderMeansItsFiles)
{
    SourceFiles files;
    auto [folderPart, last] = SplitLast(source);
    if (HasWildcard(folderPart)) {
        files.error = kBadName;
        return files;
    }
    if (HasWildcard(last) || (folderMeansItsFiles && IsFolder(source))) {
        std::string pattern = last;
        if (!HasWildcard(last)) {
            folderPart = source + (source.back() == '/' ? "" : "/");
            pattern = "*";
        }
        files.listed = true;
        files.shownFolder = folderPart;
        files.folder = folderPart.empty() ? fs::path(".") : fs::path(folderPart);
        if (!IsFolder(files.folder)) {
            files.error = kPathNotFound;
            return files;
        }
        files.names = MatchingFiles(files.folder, pattern);
        if (files.names.empty())
            files.error = kFileNotFound;
        return files;
    }
    // The last part is empty when the source ends in a separator but no folder was accepted above,
    // as with "missing\".
    if (last.empty() || !Exists(source)) {
        files.error = kFileNotFound;
        return files;
    }
    files.folder = folderPart.empty() ? fs::path(".") : fs::path(folderPart);
    files.names.push_back(last);
    return files;
}

bool CopyFile(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
        return false;
    // Like the command interpreter, the copy keeps the time of the original.
    std::error_code timeError;
    // The time has its own error code: when it can't be read or set, the copy still counts as
    // done.
    fs::file_time_type time = fs::last_write_time(from, timeError);
    if (!timeError)
        fs::last_write_time(to, time, timeError);
    return true;
}

bool ReadAll(const fs::path& file, std::string& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    bytes += content.str();
    // Tests `in`, not `content`: an empty file makes the insertion set the fail bit of `content`,
    // yet it was read correctly. The bytes are appended, which is how Copy joins several files in
    // one string.
    return !in.bad();
}

bool MoveFile(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    // On the same file system this also replaces an existing target file. Only EXDEV leads on to
    // the copy below; other errors go straight back to the caller.
    fs::rename(from, to, ec);
    if (ec.value() != EXDEV)
        return !ec;
    // Another file system: copy, then remove the original.
    ec.clear();
    if (!CopyFile(from, to, ec))
        return false;
    // Reached only after the whole copy succeeded, so a failed copy leaves the original in place.
    // If the removal fails, both files remain and the move counts as failed.
    fs::remove(from, ec);
    return !ec;
}

void Copy(const std::vector<std::string>& args, const CommandIo& io)
{
    if (args.empty() || args.size() > 2) {
        io.print(kSyntax);
        return;
    }
    // The trailing separator is kept on both paths because it changes the meaning: "copy a.txt
    // out\" with no folder "out" ends in a message, while "copy a.txt out" creates a file of that
    // name.
    const std::string source = Slashes(args[0], true);
    const std::string target = args.size() == 2 ? Slashes(args[1], true) : std::string(".");
    SourceFiles files = ExpandSource(source, true);
    if (!files.error.empty()) {
        io.print(files.error);
        return;
    }
    const bool intoFolder = IsFolder(target);
    if (!intoFolder && (target.back() == '/' || !FolderOfFileExists(target))) {
        io.print(kPathNotFound);
        io.print(Counted(0, "file(s) copied."));
        return;
    }
    size_t copied = 0;
    if (!intoFolder && files.names.size() > 1) {
        // Several files onto one file: the command interpreter joins them.
        std::string bytes;
        for (const std::string& name : files.names) {
            const fs::path from = files.folder / name;
            io.print(files.shownFolder + name + "\n");
            if (SameFile(from, target)) {
                io.print("The file cannot be copied onto itself.\n");
                continue;
            }
            // Everything is gathered in memory before the target is written: "copy *.txt all.txt"
            // with a.txt and b.txt writes a's bytes, then b's, in name order.
            if (!ReadAll(from, bytes))
                io.print("Access is denied.\n");
        }
        platform::WriteResult written = platform::WriteFileAtomically(target, bytes);
        // However many files were joined, the result counts as one.
        if (written.ok)
            copied = 1;
        else
            io.print(ErrorText(std::error_code(written.errorNumber, std::generic_category()), kPathNotFound));
        io.print(Counted(copied, "file(s) copied."));
        return;
    }
    for (const std::string& name : files.names) {
        const fs::path from = files.folder / name;
        // Into a folder the file keeps its name ("src/a.txt" to "out/a.txt"); otherwise there is a
        // single source and the target is its new name. An error with one file doesn't stop the
        // rest, it only lowers the count.
        const fs::path to = intoFolder ? fs::path(target) / name : fs::path(target);
        if (files.listed)
            io.print(files.shownFolder + name + "\n");
        if (SameFile(from, to)) {
            io.print("The file cannot be copied onto itself.\n");
            continue;
        }
        std::error_code ec;
        if (CopyFile(from, to, ec))
            ++copied;
        else
            io.print(ErrorText(ec, kFileNotFound));
    }
    io.print(Counted(copied, "file(s) copied."));
}

void Move(const std::vector<std::string>& args, const CommandIo& io)
{
    if (args.empty() || args.size() > 2) {
        io.print(kSyntax);
        return;
    }
    const std::string source = Slashes(args[0], true);
    const std::string target = args.size() == 2 ? Slashes(args[1], true) : std::string(".");
    const bool intoFolder = IsFolder(target);

    // A folder moves as a whole, into the target folder or to the new name.
    if (!HasWildcard(source) && IsFolder(source)) {
        const fs::path from = Slashes(source);
        const fs::path to =
            intoFolder ? fs::path(target) / fs::path(FullPath(from)).filename() : fs::path(Slashes(target));
        std::error_code ec;
        fs::rename(from, to, ec);
        io.print(ec ? ErrorText(ec, kPathNotFound) : Counted(1, "dir(s) moved."));
        return;
    }

    // A folder named outright has been dealt with above, so a folder needn't stand for its files
    // here; with a wildcard, folders are left out of the list.
    SourceFiles files = ExpandSource(source, false);
    if (!files.error.empty()) {
        io.print(files.error);
        return;
    }
    // Copy joins several files, but here each rename would replace the file moved before it and
    // only the last would survive. The check comes before the first move, so nothing is lost.
    if (!intoFolder && files.names.size() > 1) {
        io.print("Cannot move multiple files to a single file.\n");
        io.print(Counted(0, "file(s) moved."));
        return;
    }
    if (!intoFolder && (target.back() == '/' || !FolderOfFileExists(target))) {
        io.print(kPathNotFound);
        io.print(Counted(0, "file(s) moved."));
        return;
    }
    size_t moved = 0;
    for (const std::string& name : files.names) {
        const fs::path from = files.folder / name;
        const fs::path to = intoFolder ? fs::path(target) / name : fs::path(target);
        // Shows the full path, where Copy shows the folder as it was given.
        if (files.listed)
            io.print(FullPath(from) + "\n");
        std::error_code ec;
        if (MoveFile(from, to, ec))
            ++moved;
        else
            io.print(ErrorText(ec, kFileNotFound));
    }
    io.print(Counted(moved, "file(s) moved."));
}

void RemoveFile(const fs::path& file, const CommandIo& io)
{
    std::error_code ec;
    const bool removed = fs::remove(file, ec);
    if (ec)
        io.print(FullPath(file) + "\n" + ErrorText(ec, kFileNotFound));
    else if (!removed) // gone in the meantime
        io.print("Could Not Find " + FullPath(file) + "\n");
}

void Delete(const std::vector<std::string>& args, const CommandIo& io)
{
    if (args.empty()) {
        io.print(kSyntax);
        return;
    }
    // Each argument is handled on its own: a bad path, a missing file or a No moves on to the next
    // argument.
    for (const std::string& arg : args) {
        const std::string path = Slashes(arg);
        auto [folderPart, last] = SplitLast(path);
        if (HasWildcard(folderPart)) {
            io.print(kBadName);
            continue;
        }
        if (!HasWildcard(last) && !IsFolder(path)) {
            if (Exists(path))
                RemoveFile(path, io);
            else
                io.print("Could Not Find " + FullPath(path) + "\n");
            continue;
        }
        // Files in a folder: those matching the wildcard, or all of them
        // when a folder is named. Every file of a folder goes only after
        // the user has agreed.
        const bool wildcard = HasWildcard(last);
        const fs::path folder = !wildcard ? fs::path(path) : folderPart.empty() ? fs::path(".") : fs::path(folderPart);
        const std::string pattern = wildcard ? last : "*";
        if (!IsFolder(folder)) {
            io.print(kPathNotFound);
            continue;
        }
        if ((pattern == "*" || pattern == "*.*") &&
            !io.confirm(FullPath(folder) + (FullPath(folder) == "/" ? "" : "/") + "*, Are you sure (Y/N)? "))
            continue;
        // Listed after the answer, so the list is current even if the user took a while.
        std::vector<std::string> names = MatchingFiles(folder, pattern);
        if (names.empty()) {
            io.print("Could Not Find " + FullPath(folder / pattern) + "\n");
            continue;
        }
        for (const std::string& name : names)
            RemoveFile(folder / name, io);
    }
}

void MakeFolders(const std::vector<std::string>& args, const CommandIo& io)
{
    if (args.empty()) {
        io.print(kSyntax);
        return;
    }
    for (const std::string& arg : args) {
        const std::string path = Slashes(arg);
        // Tested first because create_directories reports no error for a folder that is already
        // there.
        if (Exists(path)) {
            io.print("A subdirectory or file " + arg + " already exists.\n");
            continue;
        }
        std::error_code ec;
        // Creates missing parents too: "md a\b\c" makes "a", "a/b" and "a/b/c" as needed.
        fs::create_directories(path, ec);
        if (ec)
            io.print(ErrorText(ec, kPathNotFound));
    }
}

void RemoveFolders(const std::vector<std::string>& args, const CommandIo& io)
{
    if (args.empty()) {
        io.print(kSyntax);
        return;
    }
    for (const std::string& arg : args) {
        const std::string path = Slashes(arg);
        if (!Exists(path)) {
            io.print(kFileNotFound);
            continue;
        }
        if (!IsFolder(path)) {
            io.print("The directory name is invalid.\n");
            continue;
        }
        std::error_code ec;
        // When the folder can't be read, is_empty returns false and sets the error; without the
        // second test that would be shown as a folder that isn't empty. The removal below then
        // gives its own error.
        if (!fs::is_empty(path, ec) && !ec) {
            io.print("The directory is not empty.\n");
            continue;
        }
        // Removes the folder alone, never its contents, so a file that appears after the check
        // makes this fail instead of being deleted.
        fs::remove(path, ec);
        if (ec)
            io.print(ErrorText(ec, kFileNotFound));
    }
}

// The folders pushd left, the newest last.
std::vector<fs::path>& FolderStack()
{
    static std::vector<fs::path> stack;
    return stack;
}

// pushd FOLDER: the current folder is kept, and FOLDER becomes current. As
// the command interpreter takes it, the folder is the rest of the line,
// spaces and all.
void PushFolder(const std::vector<std::string>& args, const CommandIo& io)
{
    if (args.empty())
        return;
    std::string joined;
    for (const std::string& arg : args)
        joined += (joined.empty() ? "" : " ") + arg;
    std::error_code ec;
    const fs::path old = fs::current_path(ec);
    if (ec) {
        io.print(ErrorText(ec, kPathNotFound));
        return;
    }
    const std::string path = Slashes(joined);
    if (!IsFolder(path)) {
        io.print(kPathNotFound);
        return;
    }
    fs::current_path(path, ec);
    if (ec) {
        io.print(ErrorText(ec, kPathNotFound));
        return;
    }
    FolderStack().push_back(old);
}

// popd: back to the folder of the last pushd; nothing when there was none.
void PopFolder(const CommandIo& io)
{
    if (FolderStack().empty())
        return;
    const fs::path back = FolderStack().back();
    FolderStack().pop_back();
    std::error_code ec;
    fs::current_path(back, ec);
    if (ec)
        io.print(ErrorText(ec, kPathNotFound));
}

bool MatchCharacters(const std::u32string& name, const std::u32string& pattern)
{
    // Greedy with one backtrack point per star; '?' and letters take one
    // character each.
    size_t n = 0, p = 0;
    size_t starPattern = std::u32string::npos, starName = 0;
    while (n < name.size()) {
        // The star is tested before the plain comparison, so it stays a wildcard even where the
        // name itself holds a '*'. It starts by matching nothing.
        if (p < pattern.size() && pattern[p] == U'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starPattern != std::u32string::npos) {
            // Lets the last star take one more character and tries again. For "abab" and "*ab" the
            // first "ab" matches but leaves characters over; the star then grows to "a" and to
            // "ab", and the second "ab" fits. Earlier stars need no retry, as the last one can
            // take up whatever they could.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern must be stars, which may match nothing:
    // "a*" matches "a", "a?" doesn't.
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    // Name and pattern must be split the same way. If either is not valid UTF-8, both are compared
    // byte by byte.
    const bool utf8 = text::IsValidUtf8(name) && text::IsValidUtf8(pattern);
    const std::u32string chars = text::Characters(name, utf8);
    if (MatchCharacters(chars, text::Characters(pattern, utf8)))
        return true;
    // Without its ".*", "*.*" becomes "*" and matches "Makefile", and "a.*" becomes "a" and
    // matches "a". Names with an ending, such as "a.txt", have already matched above.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           MatchCharacters(chars, text::Characters(pattern.substr(0, pattern.size() - 2), utf8));
}

bool RunFileCommand(std::string_view line, const CommandIo& io)
{
    const size_t end = std::min(line.find_first_of(" \t"), line.size());
    const std::string word = text::LowerCase(line.substr(0, end));
    const std::vector<std::string> args = platform::SplitCommandLine(line.substr(end));
    if (word == "copy")
        Copy(args, io);
    else if (word == "move")
        Move(args, io);
    else if (word == "del" || word == "erase")
        Delete(args, io);
    else if (word == "md" || word == "mkdir")
        MakeFolders(args, io);
    else if (word == "rd" || word == "rmdir")
        RemoveFolders(args, io);
    else if (word == "pushd")
        PushFolder(args, io);
    else if (word == "popd")
        PopFolder(io);
    else
        return false;
    return true;
}

} // namespace batch
