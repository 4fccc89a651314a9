#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Where a program keeps the files it reads and writes beside itself
// (definition files, batch files, a default log). A copy run from its build
// folder uses the executable's own folder. An installed copy has a read-only
// program folder: it uses a folder of the user's instead
// ($XDG_DATA_HOME/Kestrova/<product>/), filled on first use with copies of
// the installed files.
struct ProgramFolderInput {
    std::string executableFolder;    // ending in '/'
    bool executableFolderWritable = false;
    std::string product;             // "Orvane" or "Harkpost"
    // Files the program keeps beside itself; the executable's folder is the
    // program's own when it holds the first one and can be written.
    std::vector<std::string> ownFiles;
    // Where an installation keeps those files (e.g. <prefix>/share/orvane/).
    std::string installedFilesFolder;
    std::string dataHome;            // $XDG_DATA_HOME, or ~/.local/share
};

struct ProgramFolder {
    std::string folder;              // ending in '/'
    bool perUser = false;
    // Files copied into the user's folder by this call.
    std::vector<std::string> copied;
    // What went wrong while preparing the user's folder; empty when nothing.
    std::string problem;
};

// The folder to use. Copies only files the user's folder lacks, so what a
// user changed there stays.
ProgramFolder ChooseProgramFolder(const ProgramFolderInput& input);

// The input for the running program: its executable's folder (and whether
// this user may create files in it), the installed
// files in <executable folder>/../share/<lower-case product>/, and
// $XDG_DATA_HOME (~/.local/share when unset).
ProgramFolderInput RunningProgramFolderInput(const std::string& product, std::vector<std::string> ownFiles);

} // namespace platform
