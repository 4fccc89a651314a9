#pragma once

// The Windows forms of the build tests' helpers (TestSupport.h): temporary
// folders, environment changes, bounded waits and programs run as children
// with their output read through a pipe, on the system's own calls.

#include "../support/ScratchFolder.h" // WriteFile, ReadFile
#include "TextFile.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class TempFolder : public ScratchFolder {
};

// A program is one by its name's extension on Windows: nothing to change.
inline void MakeExecutable(const std::filesystem::path&) {}

// Sets (or, with nullopt, unsets) an environment variable for the scope:
// in the C library's copy, which getenv reads, and in the process's own,
// which the programs it starts inherit.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~ScopedEnv() { Set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) const
    {
        ::SetEnvironmentVariableA(m_name.c_str(), value ? value->c_str() : nullptr);
        ::_putenv_s(m_name.c_str(), value ? value->c_str() : "");
    }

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

// The bin folder: tools and test executables lie side by side.
inline std::string BinFolder()
{
    return platform::ExecutableFolder();
}

struct RunOutput {
    bool finished = false; // false when it had to be ended at the time limit
    int exitCode = -1;
    int signal = 0; // never set on Windows
    std::string output; // stdout and stderr together
};

// A program running as a child of the test with stdout and stderr in one
// pipe and stdin from a pipe of the test's: given text, then (unless the
// input is held open for Type) its end. Reads its output up to a text, then
// collects the rest and its exit code, each with a time limit.
class RunningProgram {
public:
    // With a job, the program is in it from its first instruction on.
    explicit RunningProgram(const std::vector<std::string>& argv, const std::string& input = {},
                            bool holdInput = false, HANDLE job = nullptr)
    {
        std::wstring commandLine;
        for (const std::string& arg : argv) {
            if (!commandLine.empty())
                commandLine += L' ';
            commandLine += L'"' + Wide(arg) + L'"';
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
        if (!::CreatePipe(&outRead, &outWrite, &inherit, 0))
            return;
        if (!::CreatePipe(&inRead, &inWrite, &inherit, 0)) {
            ::CloseHandle(outRead);
            ::CloseHandle(outWrite);
            return;
        }
        // The test's ends stay the test's.
        ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = outWrite;
        PROCESS_INFORMATION started{};
        const std::wstring program = Wide(argv.front());
        // Only the two pipes' ends are passed on, whatever else of the
        // test's may be inheritable.
        HANDLE handles[2] = {inRead, outWrite};
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<unsigned char> space(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(space.data());
        STARTUPINFOEXW extended{};
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof extended;
        DWORD flags = CREATE_NO_WINDOW | (job ? CREATE_SUSPENDED : 0);
        if (size > 0 && ::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
            if (::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
                                            nullptr, nullptr)) {
                extended.lpAttributeList = attributes;
                flags |= EXTENDED_STARTUPINFO_PRESENT;
            }
        }
        const BOOL ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                         nullptr, &extended.StartupInfo, &started);
        if (extended.lpAttributeList)
            ::DeleteProcThreadAttributeList(attributes);
        if (ok) {
            if (job) {
                if (!::AssignProcessToJobObject(job, started.hProcess))
                    ::TerminateProcess(started.hProcess, 1);
                ::ResumeThread(started.hThread);
            }
            ::CloseHandle(started.hThread);
            m_process = started.hProcess;
            m_pid = started.dwProcessId;
        }
        ::CloseHandle(outWrite);
        ::CloseHandle(inRead);
        m_out = outRead;
        m_in = inWrite;
        Type(input);
        if (!holdInput)
            CloseInput();
    }

    ~RunningProgram()
    {
        CloseInput();
        if (m_out)
            ::CloseHandle(m_out);
        if (m_process) {
            if (::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(m_process, 1);
            ::CloseHandle(m_process);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_process != nullptr; }
    DWORD Pid() const { return m_pid; }

    // More input for the program.
    void Type(const std::string& text)
    {
        DWORD written = 0;
        if (m_in && !text.empty())
            ::WriteFile(m_in, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    void CloseInput()
    {
        if (m_in)
            ::CloseHandle(m_in);
        m_in = nullptr;
    }

    // Reads until the output holds `text` (or, with an empty text, until it
    // ends); false when the time was up or the output ended first.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (text.empty() || m_output.find(text) == std::string::npos) {
            if (!m_out || m_ended || std::chrono::steady_clock::now() >= deadline)
                return text.empty() && m_ended;
            DWORD waiting = 0;
            if (!::PeekNamedPipe(m_out, nullptr, 0, nullptr, &waiting, nullptr)) {
                m_ended = true; // every writer is gone
                continue;
            }
            if (waiting == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            DWORD got = 0;
            if (!::ReadFile(m_out, buffer, sizeof buffer, &got, nullptr) || got == 0) {
                m_ended = true;
                continue;
            }
            m_output.append(buffer, got);
        }
        return true;
    }

    // The rest of the output and the exit code; the program is ended when
    // it has not ended within the limit.
    RunOutput Finish(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        RunOutput result;
        result.finished = m_ended || ReadUntil({}, limit);
        if (!m_process)
            return result;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!result.finished ||
            ::WaitForSingleObject(m_process, static_cast<DWORD>(std::max<long long>(left.count(), 0))) != WAIT_OBJECT_0) {
            ::TerminateProcess(m_process, 1);
            ::WaitForSingleObject(m_process, INFINITE);
            result.finished = false;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(m_process, &code);
        if (result.finished)
            result.exitCode = static_cast<int>(code);
        result.output = m_output;
        return result;
    }

    const std::string& Output() const { return m_output; }

    static std::wstring Wide(const std::string& text)
    {
        if (text.empty())
            return {};
        const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
        return wide;
    }

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    HANDLE m_out = nullptr;
    HANDLE m_in = nullptr;
    bool m_ended = false;
    std::string m_output;
};

// Runs a program with the given text as its whole input, collects its
// output and waits at most `timeout` for it.
inline RunOutput RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(20000))
{
    RunningProgram program(argv, input);
    return program.Finish(timeout);
}

} // namespace testsupport
