#pragma once

#include <filesystem>
#include <string>

namespace platform {

// A text that changes whenever the file at `file` is replaced, grows or
// shrinks, or is written: what it is (inode, or the file's index on
// Windows), its size and its last write time, to the finest step the system
// keeps. Empty when nothing can be looked at there. Only compared, never
// read. One file per system (FileStamp.cpp, FileStampWindows.cpp).
std::string FileStamp(const std::filesystem::path& file);

} // namespace platform
