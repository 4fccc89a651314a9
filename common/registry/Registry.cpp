/*
 * Stores named settings as name=value lines in a text file and converts their text to integers and
 * booleans. A lookup parses the whole file and takes the first line with the wanted name. A save
 * first looks whether the value is already there, then takes the lock, parses the file again,
 * rebuilds its text and hands that to the atomic writer. The free functions build a store on each
 * call from one process-wide product name, so that name has to be set before they are used.
 */
#include "Registry.h"

#include "TextFile.h"
#include "TextUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace registry {
namespace {

// Created on first use, so it is ready even for code that runs during static initialisation. The
// setter and getter share this one string without a lock, so it should be set before other threads
// read it.
std::string& ProductName()
{
    static std::string product = "Orvane";
    return product;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Value names compare without regard to letter case, as registry names do.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char above 0x7F can have.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// A value ends at its first NUL. Parsing and saving both cut there, so a value with a NUL inside
// still compares equal to its stored form.
std::string_view UpToNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::optional<std::pair<std::string, std::string>> ParseLine(std::string_view raw)
{
    size_t eq = raw.find('=');
    // Only the first '=' separates: "a=b=c" is the name "a" with the value "b=c". A line starting
    // with '=' has no name and doesn't count as a setting.
    if (eq == std::string_view::npos || eq == 0)
        return std::nullopt;
    // One bad escape makes the whole line unreadable as a setting, rather than giving a damaged
    // value.
    auto value = UnescapeSettingText(raw.substr(eq + 1));
    if (!value)
        return std::nullopt;
    return std::make_pair(std::string(raw.substr(0, eq)), std::string(UpToNul(*value)));
}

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

// Holds an exclusive flock for as long as the object lives. The lock is advisory: it holds back
// other writers that take it, while readers go on without waiting.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
        , m_error(m_fd < 0 ? errno : 0)
    {
        if (m_fd >= 0) {
            // The call blocks until the other holder lets go; a signal can interrupt the wait,
            // which is then resumed.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    // A copy would close the same descriptor a second time and release the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    // errno of the failed open when the lock is not held.
    int Error() const { return m_error; }

private:
    int m_fd;
    // Must stay declared after m_fd: members are initialised in this order, and this one reads
    // m_fd and the errno that its open left.
    int m_error;
};

} // namespace

SettingsStore::SettingsStore(std::filesystem::path file)
    : m_file(std::move(file))
{
}

// A variable set to an empty string counts as unset. With neither variable usable, the settings go
// to .config under the current directory.
std::filesystem::path SettingsStore::PathForProduct(std::string_view product)
{
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "Kestrova" / (std::string(product) + ".conf");
}

std::string SettingsStore::Get(std::string_view name, std::string_view defaultValue) const
{
    std::optional<std::string> value = Find(name);
    // A value stored as empty text is still a stored value and is returned in place of the
    // default.
    return value ? std::move(*value) : std::string(defaultValue);
}

std::optional<std::string> SettingsStore::Find(std::string_view name) const
{
    // A file that can't be opened reads as empty text, so it gives the same result as a file
    // without the name.
    return FindSettingValue(ParseSettingsText(ReadContent(m_file)), name);
}

StoreResult SettingsStore::Save(std::string_view name, std::string_view value) const
{
    auto failure = [this](int err) { return StoreResult{false, err, std::strerror(err), m_file}; };
    // An '=' or a line break in the name would make the line split differently when it is read
    // back.
    if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos)
        return failure(EINVAL);
    // A window stores its choices again when it restores them; what is
    // there already needs no write, and so can't fail.
    if (Find(name) == UpToNul(value))
        return StoreResult{true, 0, {}, m_file};

    std::error_code ec;
    // Has to come before the lock, whose file is created in this same folder. A folder that
    // already exists is no error.
    std::filesystem::create_directories(m_file.parent_path(), ec);
    if (ec)
        return failure(ec.value());

    // The lock lives in its own file: the settings file itself is replaced
    // by rename on every write, so a lock on it would not outlive the write.
    FileLock lock(m_file.string() + ".lock");
    if (!lock.Held())
        return failure(lock.Error());

    // The file is read again under the lock because another writer may have changed it since the
    // check above; building on the earlier content would lose that change.
    std::optional<std::string> out = SettingsTextWithValue(ParseSettingsText(ReadContent(m_file)), name, value);
    if (!out)
        return failure(EINVAL);
    platform::WriteResult written = platform::WriteFileAtomically(m_file, *out);
    if (!written.ok)
        return StoreResult{false, written.errorNumber, written.errorText, m_file};
    return StoreResult{true, 0, {}, m_file};
}

std::vector<SettingsLine> ParseSettingsText(std::string_view content)
{
    std::vector<SettingsLine> lines;
    while (!content.empty()) {
        size_t end = content.find('\n');
        // Two forms of the line are kept: the raw one with its CR, to be written back unchanged,
        // and the one without it, to be parsed.
        const std::string_view raw = content.substr(0, end);
        // Without an ending the rest is taken whole; npos + 1 would wrap to 0, remove nothing and
        // loop forever.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        std::string_view text = raw;
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        SettingsLine line{std::string(raw), std::nullopt, {}};
        // A comment, a blank line or a damaged one keeps its name unset: lookups pass over it, and
        // a rewrite still copies its raw bytes.
        if (auto parsed = ParseLine(text)) {
            line.name = std::move(parsed->first);
            line.value = std::move(parsed->second);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::string> FindSettingValue(const std::vector<SettingsLine>& lines, std::string_view name)
{
    for (const SettingsLine& line : lines) {
        if (line.name && SameName(*line.name, name))
            return line.value;
    }
    return std::nullopt;
}

// Storing 2 under "B" in the lines "A=1", "b=0", "B=5" gives "A=1", "B=2": the new line takes the
// place of the first match, in the caller's spelling, and the later match goes.
std::optional<std::string> SettingsTextWithValue(const std::vector<SettingsLine>& lines, std::string_view name,
                                                 std::string_view value)
{
    if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos)
        return std::nullopt;
    std::string out;
    // Escaping turns a line break inside the value into two ordinary characters, so the value
    // can't spill into a second line.
    const std::string newLine = std::string(name) + "=" + EscapeSettingText(UpToNul(value));
    bool written = false;
    for (const SettingsLine& line : lines) {
        if (line.name && SameName(*line.name, name)) {
            if (!written) {
                out += newLine + "\n";
                written = true;
            }
            continue; // a duplicate of the value: the first one is what readers see
        }
        // Kept with the CR of a CR LF end too: dropping it would change a
        // value ending in CR written by hand ("A=x\r\r\n").
        out += line.raw + "\n";
    }
    if (!written)
        out += newLine + "\n";
    return out;
}

void SetSettingsProduct(std::string product)
{
    ProductName() = std::move(product);
}

const std::string& SettingsProduct()
{
    return ProductName();
}

std::string GetSettingValue(std::string_view name, std::string_view defaultValue)
{
    // The path is worked out on each call, so a changed product or environment counts from the
    // next call on.
    return SettingsStore(SettingsStore::PathForProduct(ProductName())).Get(name, defaultValue);
}

std::optional<std::string> ReadSettingValue(std::string_view name)
{
    return SettingsStore(SettingsStore::PathForProduct(ProductName())).Find(name);
}

StoreResult SaveSettingValue(std::string_view name, std::string_view value)
{
    return SettingsStore(SettingsStore::PathForProduct(ProductName())).Save(name, value);
}

std::optional<long> ParseSettingInt(std::string_view text)
{
    std::string_view t = text::TrimSpaces(text);
    bool negative = false;
    // One sign at most, directly before the digits: "--5" and "- 5" both fail at the digit check
    // below.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Eighteen digits fit a 64-bit long whatever they are, so the sum below can't overflow there.
    // Leading zeros count towards the limit.
    if (t.empty() || t.size() > 18)
        return std::nullopt;
    long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

std::optional<bool> ParseSettingBool(std::string_view text)
{
    const std::string lower = text::LowerCase(text);
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    // Spaces are accepted around a number but not around a word: " 1 " is true, " true " gives
    // nothing.
    if (auto n = ParseSettingInt(text))
        return *n != 0;
    return std::nullopt;
}

// The backslash is escaped as well, so that a backslash followed by an 'n' in the value stays
// distinct from a line feed.
std::string EscapeSettingText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeSettingText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is refused, like one with
        // an unknown escape.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace registry
