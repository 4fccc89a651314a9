#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

// A file opened for reading while others may go on writing, renaming or
// removing it, as the text viewer follows a growing log. One file per
// system (ViewedFile.cpp, ViewedFileWindows.cpp).
class ViewedFile {
public:
    // Opens the file at `localPath` (in the system's code page).
    explicit ViewedFile(const std::string& localPath);
    ~ViewedFile();
    ViewedFile(const ViewedFile&) = delete;
    ViewedFile& operator=(const ViewedFile&) = delete;

    // What the open file is (the same two numbers for the same file, other
    // ones for a file put in its place) and how long it is now.
    struct Look {
        std::uint64_t device = 0;
        std::uint64_t file = 0;
        std::int64_t size = 0;
    };
    // False when the file isn't open or can't be looked at.
    bool LookAt(Look& look) const;

    // Up to `size` bytes from `offset`: the bytes read.
    std::string ReadAt(std::int64_t offset, std::size_t size) const;

private:
    std::intptr_t m_handle;
};

} // namespace viewer
