/*
 * Picks the folder for a program's own files and, when that is the per-user one, fills it. The
 * executable's folder wins only if it holds the first listed file and is writable; otherwise the
 * files are copied one by one into the user's folder. Failures don't throw from the checks here
 * but end up in the result, which still names the folder.
 */
#include "ProgramFolder.h"

#include "TextFile.h"
#include <fstream>
#include <iterator>

namespace platform {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string Slashed(std::string folder)
{
    if (folder.empty() || (folder.back() != '/' && folder.back() != kSeparator))
        folder += kSeparator;
    return folder;
}

} // namespace

ProgramFolder ChooseProgramFolder(const ProgramFolderInput& input)
{
    ProgramFolder result;
    const std::string own = Slashed(input.executableFolder);
    std::error_code ec;
    // With no files listed, being writable is enough.
    const bool holdsFiles = input.ownFiles.empty() || fs::is_regular_file(own + input.ownFiles.front(), ec);
    if (holdsFiles && input.executableFolderWritable) {
        result.folder = own;
        return result;
    }

    result.perUser = true;
    result.folder = Slashed(input.dataHome) + "Kestrova" + kSeparator + input.product + kSeparator;
    fs::create_directories(result.folder, ec);
    if (ec) {
        result.problem = "Can't create " + result.folder + ": " + ec.message();
        return result;
    }
    // The installed files, or those beside a read-only executable.
    std::string source = Slashed(input.installedFilesFolder);
    // The executable's folder is the source only when the installed folder lacks the first file;
    // holdsFiles then means that just write access was missing.
    if (!input.ownFiles.empty() && !fs::is_regular_file(source + input.ownFiles.front(), ec) && holdsFiles)
        source = own;
    for (const std::string& name : input.ownFiles) {
        const std::string target = result.folder + name;
        if (fs::exists(target, ec))
            continue;
        std::ifstream in(source + name, std::ios::binary);
        // A file missing from the source is skipped without setting a problem.
        if (!in)
            continue;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const WriteResult written = WriteFileAtomically(target, bytes);
        if (written.ok)
            result.copied.push_back(name);
        else if (result.problem.empty())
            result.problem = "Can't write " + target + ": " + written.errorText;
    }
    return result;
}

} // namespace platform
