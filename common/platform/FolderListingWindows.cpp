// Walking folders on Windows: FindFirstFileW/FindNextFileW one entry at a
// time, an entry's times and identity through a handle opened for its
// attributes alone (so a file being written is never held up), errors as
// the errno values callers compare with.
#include "FolderListing.h"
#include "WindowsErrors.h"
#include "WindowsText.h"

#include <windows.h>

namespace platform {

// The search hands back the folder's first entry together with its handle, so `first` keeps that
// entry until Next gives it out. Entries after it come from FindNextFileW.
struct FolderListing::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW first {};
    bool firstTaken = false;
};

FolderListing::FolderListing(const std::filesystem::path& folder) : m_state(std::make_unique<State>())
{
    // FindFirstFileW takes a pattern; "*" in the folder lists all of it.
    std::wstring pattern = folder.native();
    // "C:\maps" becomes "C:\maps\*" and "C:\" becomes "C:\*". Without the separator, "C:\maps*"
    // would match the names beside the folder instead of those in it. An empty path gives "*", the
    // current folder.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    // FindExInfoBasic leaves out the short 8.3 names, which Next doesn't use.
    m_state->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &m_state->first, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
}

FolderListing::~FolderListing()
{
    if (m_state->find != INVALID_HANDLE_VALUE)
        ::FindClose(m_state->find);
}

bool FolderListing::Open() const
{
    return m_state->find != INVALID_HANDLE_VALUE;
}

bool FolderListing::Next(FolderEntry& entry)
{
    if (m_state->find == INVALID_HANDLE_VALUE)
        return false;
    for (;;) {
        WIN32_FIND_DATAW data;
        if (!m_state->firstTaken) {
            // Set before the name is looked at, so that skipping "." below moves on to
            // FindNextFileW instead of taking the same entry again.
            m_state->firstTaken = true;
            data = m_state->first;
        } else if (!::FindNextFileW(m_state->find, &data)) {
            return false;
        }
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        entry.name = std::filesystem::path(std::wstring(name));
        // dwReserved0 holds a reparse tag only when the attribute is set, so the attribute is
        // tested first. Links are tested before folders because a junction or a link to a folder
        // carries the directory attribute too. Entries with other reparse tags are sorted by that
        // attribute like plain ones.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT))
            entry.type = EntryType::Link;
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            entry.type = EntryType::Directory;
        else
            entry.type = EntryType::Other;
        return true;
    }
}

namespace {

// 100-nanosecond ticks since 1601-01-01 to nanoseconds since 1970-01-01.
std::int64_t UnixNanoseconds(std::int64_t ticks)
{
    // The 1970 epoch in ticks since 1601. A value of 116444736010000000 is 10000000 ticks past it,
    // which times 100 gives 1000000000 nanoseconds, one second.
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    return (ticks - kTicksFrom1601To1970) * 100;
}

std::int64_t Ticks(const FILETIME& time)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

EntryTimes Failed(DWORD error)
{
    EntryTimes times;
    times.errorNumber = ErrnoOfWindowsError(error);
    return times;
}

EntryTimes TimesThrough(const std::filesystem::path& file, DWORD flags)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. `flags` adds
    // FILE_FLAG_OPEN_REPARSE_POINT when the link itself is wanted; with 0 the system follows it.
    HANDLE handle = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Failed(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info {};
    FILE_BASIC_INFO basic {};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    // Read at once, because the calls that follow, CloseHandle among them, can replace the last
    // error.
    const DWORD error = known ? 0 : ::GetLastError();
    const bool haveBasic = known && ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    if (!known)
        return Failed(error);
    EntryTimes times;
    // Only a handle opened without following can show a link here. The test precedes the directory
    // one, or a link to a folder would be reported as a folder.
    if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        times.kind = FileKind::Other;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        times.kind = FileKind::Directory;
    else
        times.kind = type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
    times.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    times.modified = UnixNanoseconds(Ticks(info.ftLastWriteTime));
    std::int64_t changed = Ticks(info.ftCreationTime);
    // A file system that gives no basic information isn't a failure: the creation time then stands
    // alone.
    if (haveBasic)
        changed = std::max<std::int64_t>(changed, basic.ChangeTime.QuadPart);
    times.changed = UnixNanoseconds(changed);
    times.device = info.dwVolumeSerialNumber;
    times.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return times;
}

} // namespace

EntryTimes TimesOf(const std::filesystem::path& file)
{
    return TimesThrough(file, 0);
}

EntryTimes LinkTimesOf(const std::filesystem::path& file)
{
    return TimesThrough(file, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::filesystem::path PathOfSystemText(const std::string& text)
{
    return std::filesystem::path(WideOfSystemText(text));
}

std::optional<std::string> SystemTextOfPath(const std::filesystem::path& path)
{
    return SystemTextOfWide(path.native());
}

} // namespace platform
