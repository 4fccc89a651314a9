#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Result of reading a text file: the lines, or the reason it failed.
struct TextLines {
    bool ok = false;
    int errorNumber = 0;     // errno of the failure, 0 when ok
    std::string errorText;   // the system's text for it
    std::vector<std::string> lines;
};

// Splits bytes into lines: CR LF, a lone CR or a lone LF ends a line. A last
// line without an ending still counts; an ending at the very end adds none.
std::vector<std::string> SplitLines(const std::string& bytes);

// Reads a whole file as bytes (the system's code page) and splits it.
TextLines ReadTextLines(const std::filesystem::path& file);

// Result of an atomic write.
struct WriteResult {
    bool ok = false;
    int errorNumber = 0;
    std::string errorText;
};

// Writes the bytes into a new file beside `file` and renames it over `file`,
// so a reader sees either the old or the whole new content.
WriteResult WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// WriteFileAtomically for a file that the user alone may read: the new file
// is made under a fresh random name (never one already there, nor through a
// link) with mode 0600 before a byte goes in, then renamed over `file`.
WriteResult WritePrivateFileAtomically(const std::filesystem::path& file, const std::string& bytes);

// The folder of the running executable, ending in '/'.
std::string ExecutableFolder();

} // namespace platform
