// The running program's folders on POSIX systems: the executable's, the
// installed files under <prefix>/share, $XDG_DATA_HOME.
#include "ProgramFolder.h"

#include "TextFile.h"
#include "TextUtil.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

ProgramFolderInput RunningProgramFolderInput(const std::string& product, std::vector<std::string> ownFiles)
{
    ProgramFolderInput input;
    input.executableFolder = ExecutableFolder();
    // Creating a file in a folder needs both write and search permission on it.
    input.executableFolderWritable = ::access(input.executableFolder.c_str(), W_OK | X_OK) == 0;
    input.product = product;
    input.ownFiles = std::move(ownFiles);
    // For "/opt/bin/" and "Orvane" this gives "/opt/bin/../share/orvane/".
    input.installedFilesFolder = input.executableFolder + "../share/" + text::LowerCase(product) + "/";
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative or empty value counts as unset, so the folder never depends on the current
    // directory. Without HOME either, the result is "/.local/share".
    if (dataHome && dataHome[0] == '/') {
        input.dataHome = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        input.dataHome = std::string(home ? home : "") + "/.local/share";
    }
    return input;
}

} // namespace platform
