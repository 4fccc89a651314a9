/*
 * Reads a regular file whole into a string, up to a size limit, and gives any failure as text with
 * ok left false. The checks go through the open handle, not the path, so they concern the very
 * file that is read.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace mapview {

FileBytes ReadFileBytes(const std::string& path, std::size_t maxBytes)
{
    FileBytes result;
    auto failed = [&result](const char* what, int number) {
        result.error = std::string(what) + ": " + std::strerror(number);
        return result;
    };
    // Closes the file on every return below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return failed("Can't open the file", errno);
    struct stat st {};
    if (::fstat(::fileno(file.get()), &st) != 0)
        return failed("Can't read the file", errno);
    if (!S_ISREG(st.st_mode)) {
        result.error = "Not a file";
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        // Shifting by 20 gives whole MiB, rounded down: 67108864 is told as 64.
        result.error = "The file is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(st.st_size));
    const std::size_t read = std::fread(result.bytes.data(), 1, result.bytes.size(), file.get());
    // A short read alone is no failure; only the stream's error flag makes it one.
    if (read != result.bytes.size() && std::ferror(file.get()))
        return failed("Can't read the file", errno ? errno : EIO);
    // A file that shrank while it was read keeps what was there.
    result.bytes.resize(read);
    result.ok = true;
    return result;
}

} // namespace mapview
