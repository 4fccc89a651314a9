/*
 * Reads the saved option states leniently and rewrites them strictly. For reading, a path that is
 * missing, unreadable or not a plain file becomes an empty list. For saving, the file's status is
 * checked, its current lines are read and merged with the new states, and one atomic write
 * follows; a failure in an earlier step returns before that write.
 */
#include "OptionFiles.h"

#include "FileStatus.h"
#include "TextFile.h"

#include <cerrno>
#include <cstring>

namespace options {
namespace {

FileOutcome Failure(int err)
{
    return FileOutcome{false, err, std::strerror(err)};
}

} // namespace

bool PlainFileExists(const std::filesystem::path& file)
{
    const platform::FileStatus status = platform::StatusOf(file);
    return status.Found() && status.kind == platform::FileKind::Regular;
}

std::vector<std::string> ReadSavedOptionLines(const std::filesystem::path& file)
{
    if (!PlainFileExists(file))
        return {};
    platform::TextLines read = platform::ReadTextLines(file);
    if (!read.ok)
        return {};
    // A member of a local isn't moved implicitly on return; without std::move the lines would be
    // copied.
    return std::move(read.lines);
}

std::vector<SavedEntry> ReadSavedEntries(const std::filesystem::path& file, std::string_view stageKey)
{
    return ReadStageEntries(ReadSavedOptionLines(file), stageKey);
}

FileOutcome SaveOptionStates(const std::filesystem::path& file, std::string_view stageKey,
                             const std::vector<OptionState>& states)
{
    // Stays empty when no file exists yet, so a first save writes just this stage's states.
    std::vector<std::string> oldLines;
    const platform::FileStatus status = platform::StatusOf(file);
    if (status.Found()) {
        // The rename would replace a read-only file as well; the mode bits
        // are looked at too, since access() lets the superuser write anything.
        if (status.writeMarksClear)
            return Failure(EACCES);
        if (const int denied = platform::WriteAccessError(file))
            return Failure(denied); // EROFS, EPERM (immutable), EACCES
        if (status.kind != platform::FileKind::Regular)
            return Failure(status.kind == platform::FileKind::Directory ? EISDIR : EINVAL);
        // Not ReadSavedOptionLines, which turns a failed read into an empty list and would drop
        // the other stages' lines here.
        platform::TextLines read = platform::ReadTextLines(file);
        if (!read.ok)
            return FileOutcome{false, read.errorNumber, read.errorText};
        oldLines = std::move(read.lines);
    } else if (status.errorNumber != ENOENT) {
        // Only ENOENT counts as a new file; after another error, such as EACCES on the folder, old
        // lines may exist unseen.
        return Failure(status.errorNumber);
    }
    platform::WriteResult written = platform::WriteFileAtomically(file, BuildSavedOptionsText(stageKey, states, oldLines));
    if (!written.ok)
        return FileOutcome{false, written.errorNumber, written.errorText};
    return {};
}

} // namespace options
