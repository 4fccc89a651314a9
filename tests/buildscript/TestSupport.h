#pragma once

// Small helpers shared by the build tests: temporary folders, files,
// environment changes and bounded waits. The Windows build has the same
// helpers on the system's own calls (TestSupportWindows.h).

#ifdef _WIN32
#include "TestSupportWindows.h"
#else

#include "../support/ScratchFolder.h" // WriteFile, ReadFile
#include "TextFile.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder with a trailing '/', as AppFolder is given.
    std::string Slashed() const { return m_path.string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void MakeExecutable(const std::filesystem::path& file)
{
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Polls the condition every 20 ms until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Processes (not zombies) whose command line names the text.
inline std::vector<long> ProcessesNaming(const std::string& text)
{
    std::vector<long> found;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        std::string cmdline = ReadFile(folder + "/cmdline");
        const std::string stat = ReadFile(folder + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        if (cmdline.find(text) != std::string::npos)
            found.push_back(std::stol(entry->d_name));
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// The bin folder: tools and test executables lie side by side.
inline std::string BinFolder()
{
    return platform::ExecutableFolder();
}

struct RunOutput {
    bool finished = false; // false when it had to be killed at the time limit or died of a signal
    int exitCode = -1;
    int signal = 0;        // the signal that ended it, when one did
    std::string output;    // stdout and stderr together
};

// A program running as a child of the test with stdout and stderr in one
// pipe, stdin from the given text: read its output up to a text, signal it,
// then collect the rest and its exit status, each with a time limit.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& argv, const std::string& input = {})
    {
        // Everything the child needs is made before the fork: the tests that
        // use this run threads, and a child of a threaded process may only
        // make calls that take no lock (a lock another thread held at the
        // fork stays taken in the child forever). The pipes are closed on
        // exec, so a program another thread starts meanwhile holds no end
        // of them.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (::pipe2(in, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            ::execv(args[0], args.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (!input.empty()) {
            ssize_t ignored = ::write(in[1], input.data(), input.size());
            (void)ignored;
        }
        ::close(in[1]);
        m_out = out[0];
    }

    ~RunningProgram()
    {
        if (m_out >= 0)
            ::close(m_out);
        if (m_child > 0 && !m_waited) {
            ::kill(m_child, SIGKILL);
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads until the output holds `text` (or, with an empty text, until it
    // ends); false when the time was up or the output ended first.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (text.empty() || m_output.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (m_out < 0 || left.count() <= 0)
                return false;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0) {
                m_ended = true;
                return text.empty();
            }
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void Signal(int signalNumber) const
    {
        if (m_child > 0)
            ::kill(m_child, signalNumber);
    }

    // The rest of the output and the exit status; the program is killed
    // when it has not ended within the limit.
    RunOutput Finish(std::chrono::milliseconds limit)
    {
        RunOutput result;
        result.finished = m_ended || ReadUntil({}, limit);
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
        if (m_child <= 0)
            return result;
        if (!result.finished)
            ::kill(m_child, SIGKILL);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_waited = true;
        if (result.finished && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else
            result.finished = false;
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
        result.output = m_output;
        return result;
    }

    const std::string& Output() const { return m_output; }

private:
    pid_t m_child = -1;
    int m_out = -1;
    bool m_ended = false;
    bool m_waited = false;
    std::string m_output;
};

// Runs a program with stdin from /dev/null (or the given text), collects its
// output and waits at most `timeout` for it.
inline RunOutput RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(20000))
{
    RunningProgram program(argv, input);
    return program.Finish(timeout);
}

} // namespace testsupport

#endif
