#pragma once

// Makes a file or folder refuse writes (or a folder refuse being listed) for
// the length of a scope, even when the tests run as root, and puts it back
// when the scope ends, whether the test passed or not.
//
// Permission bits alone don't stop root, so as root it tries, in order:
// - writes: the immutable attribute (chattr +i; needs CAP_LINUX_IMMUTABLE
//   and a file system that has it), then a read-only bind mount of the path
//   onto itself in a private mount namespace (needs CAP_SYS_ADMIN), then the
//   permission bits with CAP_DAC_OVERRIDE dropped from the calling thread's
//   effective capabilities;
// - listing a folder: mode 000 with CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
//   dropped from the calling thread's effective capabilities.
// Other users get the permission bits. Every way is checked by really trying
// the refused operation; Denied() is false (and Problem() says why) only
// when no way worked, and the test should then skip.
//
// Capabilities and mount namespaces belong to a thread: create the object on
// the thread that does the refused work (the user-interface thread of a
// window test). Programs that thread starts later inherit both.

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class DeniedPath {
public:
    enum class Deny { Write, Listing };

    // The ways root may use, to try one alone (the helper's own test does).
    enum Ways : unsigned { kImmutable = 1, kReadOnlyMount = 2, kBitsWithoutCapabilities = 4, kAnyWay = 7 };

    DeniedPath(std::filesystem::path path, Deny what, unsigned ways = kAnyWay)
        : m_path(std::move(path))
        , m_what(what)
    {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0) {
            m_problem = m_path.string() + " does not exist";
            return;
        }
        m_isFolder = S_ISDIR(st.st_mode);
        m_mode = st.st_mode & 07777;
        if (m_what == Deny::Listing && !m_isFolder) {
            m_problem = "only a folder's listing can be denied";
            return;
        }
        if (m_what == Deny::Listing) {
            if (TryBits(0, {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}))
                return;
        } else if (::geteuid() != 0) {
            if (TryBits(m_mode & ~mode_t(0222), {}))
                return;
        } else if (((ways & kImmutable) && TryImmutable()) || ((ways & kReadOnlyMount) && TryReadOnlyMount()) ||
                   ((ways & kBitsWithoutCapabilities) && TryBits(m_mode & ~mode_t(0222), {CAP_DAC_OVERRIDE}))) {
            return;
        }
        m_problem = "nothing made " + m_path.string() + " refuse " +
                    (m_what == Deny::Write ? "writes" : "listing") + ": " + m_tried;
    }

    ~DeniedPath() { Release(); }
    DeniedPath(const DeniedPath&) = delete;
    DeniedPath& operator=(const DeniedPath&) = delete;

    // True while the path refuses what was asked.
    bool Denied() const { return m_how != How::None; }
    // How: "immutable attribute", "read-only bind mount", "permission bits"
    // (with "without ..." when capabilities had to be dropped).
    std::string Way() const { return m_way; }
    // The error a refused write reports: EPERM for the immutable
    // attribute, EROFS for the read-only mount, EACCES for the permission
    // bits; 0 when nothing is denied.
    int WriteError() const
    {
        switch (m_how) {
        case How::Immutable: return EPERM;
        case How::Mount: return EROFS;
        case How::Bits: return EACCES;
        case How::None: break;
        }
        return 0;
    }
    // Why nothing worked, for the skip message.
    const std::string& Problem() const { return m_problem; }

    // Puts everything back now instead of at the end of the scope.
    void Release()
    {
        switch (m_how) {
        case How::None:
            break;
        case How::Immutable:
            SetImmutable(false);
            break;
        case How::Mount:
            ::umount2(m_path.c_str(), MNT_DETACH);
            break;
        case How::Bits:
            RestoreCapabilities();
            ::chmod(m_path.c_str(), m_mode);
            break;
        }
        m_how = How::None;
    }

private:
    enum class How { None, Immutable, Mount, Bits };

    // True when the path now refuses what was asked, tried for real.
    bool Refuses() const
    {
        if (m_what == Deny::Listing) {
            DIR* dir = ::opendir(m_path.c_str());
            if (!dir)
                return true;
            ::closedir(dir);
            return false;
        }
        if (!m_isFolder) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0)
                return true;
            ::close(fd);
            return false;
        }
        const std::filesystem::path probe = m_path / ".denied-path-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno != EEXIST;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

    void Note(const char* way, int error)
    {
        if (!m_tried.empty())
            m_tried += "; ";
        m_tried += way;
        m_tried += error ? std::string(": ") + std::strerror(error) : std::string(": still allowed");
    }

    bool SetImmutable(bool on) const
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (m_isFolder ? O_DIRECTORY : 0));
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return ok;
    }

    bool TryImmutable()
    {
        if (!SetImmutable(true)) {
            Note("immutable attribute", errno);
            return false;
        }
        if (!Refuses()) {
            SetImmutable(false);
            Note("immutable attribute", 0);
            return false;
        }
        m_how = How::Immutable;
        m_way = "immutable attribute";
        return true;
    }

    bool TryReadOnlyMount()
    {
        // Once per thread: a namespace of its own, whose mounts never
        // propagate back to the rest of the system.
        static thread_local int privateNamespace = -1;
        if (privateNamespace < 0) {
            privateNamespace = ::unshare(CLONE_NEWNS) == 0 &&
                                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                                   ? 0
                                   : errno;
        }
        if (privateNamespace != 0) {
            Note("read-only bind mount", privateNamespace);
            return false;
        }
        if (::mount(m_path.c_str(), m_path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            Note("read-only bind mount", errno);
            return false;
        }
        m_how = How::Mount;
        if (::mount(nullptr, m_path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0 || !Refuses()) {
            Note("read-only bind mount", errno);
            Release();
            return false;
        }
        m_way = "read-only bind mount";
        return true;
    }

    bool TryBits(mode_t mode, std::initializer_list<int> capabilities)
    {
        if (::chmod(m_path.c_str(), mode) != 0) {
            Note("permission bits", errno);
            return false;
        }
        m_how = How::Bits;
        m_way = "permission bits";
        if (::geteuid() == 0 && capabilities.size() > 0) {
            if (!DropCapabilities(capabilities)) {
                Note("dropping capabilities", errno);
                Release();
                return false;
            }
            m_way += " without the capabilities that override them";
        }
        if (!Refuses()) {
            Note(m_way.c_str(), 0);
            Release();
            return false;
        }
        return true;
    }

    bool DropCapabilities(std::initializer_list<int> capabilities)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_savedCaps) != 0)
            return false;
        m_capsSaved = true;
        __user_cap_data_struct lowered[2] = {m_savedCaps[0], m_savedCaps[1]};
        for (int cap : capabilities)
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        return ::syscall(SYS_capset, &header, lowered) == 0;
    }

    void RestoreCapabilities()
    {
        if (!m_capsSaved)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_savedCaps);
        m_capsSaved = false;
    }

    std::filesystem::path m_path;
    Deny m_what;
    bool m_isFolder = false;
    mode_t m_mode = 0;
    How m_how = How::None;
    std::string m_way;
    std::string m_tried;
    std::string m_problem;
    __user_cap_data_struct m_savedCaps[2]{};
    bool m_capsSaved = false;
};

} // namespace testsupport
