#pragma once

// Orvane installed into a folder of a test's own: bin/ with the program and
// its batch runner, share/orvane/ with the shipped files. Such a copy keeps
// its batch files, logs and profiles in $XDG_DATA_HOME/Kestrova/Orvane/, so
// a test that sets XDG_DATA_HOME has them to itself.

#include "TextFile.h"

#include <filesystem>
#include <string>

namespace testsupport {

// Installs the build's programs under `prefix`; returns the program's path.
inline std::string InstallOrvane(const std::filesystem::path& prefix)
{
    namespace fs = std::filesystem;
    const std::string bin = platform::ExecutableFolder();
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/orvane");
    for (const char* program : {"orvane", "orvane-batrun"})
        fs::copy_file(bin + program, prefix / "bin" / program, fs::copy_options::overwrite_existing);
    for (const char* file : {"orvane.bdf", "custombat.bdf", "suparsecrat.bdf", "profiles.bdf"})
        fs::copy_file(bin + file, prefix / "share/orvane" / file, fs::copy_options::overwrite_existing);
    return (prefix / "bin/orvane").string();
}

} // namespace testsupport
