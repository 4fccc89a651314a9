// The settings store on Linux: one file per product, read whole on every
// read, rewritten under a lock on every change.
#include "Registry.h"

#include "DataFolder.h"
#include "TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace registry {
namespace {

// The whole file, or nothing when it can't be opened.
std::string ReadContent(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
        , m_error(m_fd < 0 ? errno : 0)
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    // errno of the failed open when the lock is not held.
    int Error() const { return m_error; }

private:
    int m_fd;
    int m_error;
};

} // namespace

const char* SettingsUnwritableWords()
{
    return "The settings file can't be written";
}

std::filesystem::path SettingsStore::PathForProduct(std::string_view product)
{
    return platform::DataFolder() / (std::string(product) + ".conf");
}

std::optional<std::string> SettingsStore::Find(std::string_view name) const
{
    return FindSettingValue(ParseSettingsText(ReadContent(m_file)), name);
}

StoreResult SettingsStore::Save(std::string_view name, std::string_view value) const
{
    auto failure = [this](int err) { return StoreResult{false, err, std::strerror(err), m_file}; };
    if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos)
        return failure(EINVAL);
    // A window stores its choices again when it restores them; what is
    // there already needs no write, and so can't fail.
    if (Find(name) == value.substr(0, value.find('\0')))
        return StoreResult{true, 0, {}, m_file};

    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    if (ec)
        return failure(ec.value());

    // The lock lives in its own file: the settings file itself is replaced
    // by rename on every write, so a lock on it would not outlive the write.
    FileLock lock(m_file.string() + ".lock");
    if (!lock.Held())
        return failure(lock.Error());

    std::optional<std::string> out = SettingsTextWithValue(ParseSettingsText(ReadContent(m_file)), name, value);
    if (!out)
        return failure(EINVAL);
    platform::WriteResult written = platform::WriteFileAtomically(m_file, *out);
    if (!written.ok)
        return StoreResult{false, written.errorNumber, written.errorText, m_file};
    return StoreResult{true, 0, {}, m_file};
}

} // namespace registry
