#pragma once

#include <cstddef>
#include <string>

namespace mapview {

// A whole file read into memory, or why it wasn't.
struct FileBytes {
    bool ok = false;
    std::string bytes;
    std::string error; // "Can't open the file: No such file or directory"
};

// Reads the file when it is a regular file of at most `maxBytes` bytes.
FileBytes ReadFileBytes(const std::string& path, std::size_t maxBytes);

} // namespace mapview
