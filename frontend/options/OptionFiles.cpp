#include "OptionFiles.h"

#include "TextFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace options {
namespace {

FileOutcome Failure(int err)
{
    return FileOutcome{false, err, std::strerror(err)};
}

} // namespace

bool PlainFileExists(const std::filesystem::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ReadSavedOptionLines(const std::filesystem::path& file)
{
    if (!PlainFileExists(file))
        return {};
    platform::TextLines read = platform::ReadTextLines(file);
    if (!read.ok)
        return {};
    return std::move(read.lines);
}

std::vector<SavedEntry> ReadSavedEntries(const std::filesystem::path& file, std::string_view stageKey)
{
    return ReadStageEntries(ReadSavedOptionLines(file), stageKey);
}

FileOutcome SaveOptionStates(const std::filesystem::path& file, std::string_view stageKey,
                             const std::vector<OptionState>& states)
{
    std::vector<std::string> oldLines;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        // The rename would replace a read-only file as well; the mode bits
        // are looked at too, since access() lets the superuser write anything.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return Failure(EACCES);
        if (::access(file.c_str(), W_OK) != 0)
            return Failure(errno); // EROFS, EPERM (immutable), EACCES
        if (!S_ISREG(st.st_mode))
            return Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        platform::TextLines read = platform::ReadTextLines(file);
        if (!read.ok)
            return FileOutcome{false, read.errorNumber, read.errorText};
        oldLines = std::move(read.lines);
    } else if (errno != ENOENT) {
        return Failure(errno);
    }
    platform::WriteResult written = platform::WriteFileAtomically(file, BuildSavedOptionsText(stageKey, states, oldLines));
    if (!written.ok)
        return FileOutcome{false, written.errorNumber, written.errorText};
    return {};
}

} // namespace options
