#include "FileBytes.h"

#include "FileAccess.h"
#include "FolderListing.h"

#include <cstring>

namespace mapview {

FileBytes ReadFileBytes(const std::string& path, std::size_t maxBytes)
{
    FileBytes result;
    platform::WholeFile read = platform::ReadWholeFile(platform::PathOfSystemText(path), maxBytes);
    if (read.notAFile) {
        result.error = "Not a file";
    } else if (read.tooLarge) {
        result.error = "The file is larger than " + std::to_string(maxBytes >> 20) + " MiB";
    } else if (!read.ok) {
        // The C library's words for the errno value, as the map's other
        // messages have them on every system.
        result.error = std::string(read.opened ? "Can't read the file" : "Can't open the file") + ": " +
                       std::strerror(read.errorNumber);
    } else {
        // A file that shrank while it was read keeps what was there.
        result.bytes = std::move(read.bytes);
        result.ok = true;
    }
    return result;
}

} // namespace mapview
