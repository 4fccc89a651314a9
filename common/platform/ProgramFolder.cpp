/*
 * Chooses the folder where a program keeps its files and fills a per-user one when needed.
 * RunningProgramFolderInput gathers the facts from the process and its environment;
 * ChooseProgramFolder decides from them and the file system. Trouble is reported in `problem`, and
 * a folder is returned even then.
 */
#include "ProgramFolder.h"

#include "TextFile.h"
#include "TextUtil.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Slashed(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

ProgramFolder ChooseProgramFolder(const ProgramFolderInput& input)
{
    ProgramFolder result;
    const std::string own = Slashed(input.executableFolder);
    std::error_code ec;
    // With no files listed, write access alone decides.
    const bool holdsFiles = input.ownFiles.empty() || fs::is_regular_file(own + input.ownFiles.front(), ec);
    if (holdsFiles && input.executableFolderWritable) {
        result.folder = own;
        return result;
    }

    result.perUser = true;
    result.folder = Slashed(input.dataHome) + "Kestrova/" + input.product + "/";
    // Sets `ec` afresh, so an error left by the file test above does not count as a failure here.
    fs::create_directories(result.folder, ec);
    if (ec) {
        result.problem = "Can't create " + result.folder + ": " + ec.message();
        return result;
    }
    // The installed files, or those beside a read-only executable.
    std::string source = Slashed(input.installedFilesFolder);
    // The executable's folder serves as source only if it holds the first file and the installed
    // folder does not.
    if (!input.ownFiles.empty() && !fs::is_regular_file(source + input.ownFiles.front(), ec) && holdsFiles)
        source = own;
    for (const std::string& name : input.ownFiles) {
        const std::string target = result.folder + name;
        if (fs::exists(target, ec))
            continue;
        std::ifstream in(source + name, std::ios::binary);
        // A file missing from the source is skipped without being reported.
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

ProgramFolderInput RunningProgramFolderInput(const std::string& product, std::vector<std::string> ownFiles)
{
    ProgramFolderInput input;
    input.executableFolder = ExecutableFolder();
    // Creating a file in a folder needs both write and search permission.
    input.executableFolderWritable = ::access(input.executableFolder.c_str(), W_OK | X_OK) == 0;
    input.product = product;
    input.ownFiles = std::move(ownFiles);
    input.installedFilesFolder = input.executableFolder + "../share/" + text::LowerCase(product) + "/";
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative path is ignored, as if the variable were unset.
    if (dataHome && dataHome[0] == '/') {
        input.dataHome = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        input.dataHome = std::string(home ? home : "") + "/.local/share";
    }
    return input;
}

} // namespace platform
