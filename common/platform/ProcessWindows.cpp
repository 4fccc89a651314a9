// Starting and ending programs on Windows: CreateProcessW with a quoted
// command line, each program in a job object of its own that holds all it
// starts in turn, errors in the system's own words.
#include "Process.h"

#include "TextFile.h"
#include "TextUtil.h"
#include "WindowsErrors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <windows.h>

namespace platform {
namespace {

std::wstring Wide(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string narrow(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                              nullptr);
    return narrow;
}

// A variable of our environment as the system has it; nullopt when unset.
std::optional<std::wstring> Variable(const wchar_t* name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::wstring>(L"");
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

StartResult FailureFor(DWORD error, std::string_view program)
{
    StartResult result;
    result.errorNumber = ErrnoOfWindowsError(error);
    result.errorText = WindowsErrorText(error);
    if (!program.empty()) {
        result.errorText += ": ";
        result.errorText += program;
    }
    return result;
}

StartResult FailureText(int err, std::string text)
{
    StartResult result;
    result.errorNumber = err;
    result.errorText = std::move(text);
    return result;
}

StartResult NoProgram()
{
    return FailureFor(ERROR_FILE_NOT_FOUND, {});
}

// 0 when `path` names a file, else the error that starting it would give.
DWORD FileError(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_ACCESS_DENIED;
    return 0;
}

bool IsPathName(std::string_view name)
{
    if (name.find_first_of("\\/") != std::string_view::npos)
        return true;
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Whether the last part of the name has an extension of its own.
bool HasExtension(std::string_view name)
{
    const size_t part = name.find_last_of("\\/:");
    const std::string_view last = part == std::string_view::npos ? name : name.substr(part + 1);
    return last.find('.') != std::string_view::npos;
}

std::vector<std::string> Extensions()
{
    const std::optional<std::wstring> pathExt = Variable(L"PATHEXT");
    const std::string list = pathExt && !pathExt->empty() ? Narrow(*pathExt) : std::string(".COM;.EXE;.BAT;.CMD");
    std::vector<std::string> extensions;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            extensions.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return extensions;
}

struct Lookup {
    std::string path;
    DWORD error = 0;
};

// The file a name leads to: the name itself when it has an extension, else
// the name with each extension of PATHEXT in turn.
Lookup TryName(const std::string& name)
{
    Lookup lookup;
    lookup.error = ERROR_FILE_NOT_FOUND;
    std::vector<std::string> candidates;
    if (HasExtension(name)) {
        candidates.push_back(name);
    } else {
        // In lower case, as file names have them: the file system
        // doesn't tell letter cases apart anyway.
        for (const std::string& extension : Extensions())
            candidates.push_back(name + text::LowerCase(extension));
    }
    for (const std::string& candidate : candidates) {
        const DWORD error = FileError(Wide(candidate));
        if (error == 0) {
            lookup.path = candidate;
            lookup.error = 0;
            return lookup;
        }
        if (error == ERROR_ACCESS_DENIED)
            lookup.error = error;
    }
    return lookup;
}

Lookup LookUp(std::string_view name)
{
    if (name.empty())
        return Lookup{{}, ERROR_FILE_NOT_FOUND};
    const std::string program(name);
    if (IsPathName(program))
        return TryName(program);
    const std::optional<std::wstring> pathVariable = Variable(L"PATH");
    const std::string path = pathVariable ? Narrow(*pathVariable) : std::string();
    Lookup found{{}, ERROR_FILE_NOT_FOUND};
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(';', start), path.size());
        std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        if (folder.empty())
            continue;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        Lookup lookup = TryName(folder + program);
        if (lookup.error == 0)
            return lookup;
        if (lookup.error == ERROR_ACCESS_DENIED)
            found.error = ERROR_ACCESS_DENIED;
    }
    return found;
}

bool IsBatchName(std::string_view name)
{
    return text::EndsWithNoCase(name, ".bat") || text::EndsWithNoCase(name, ".cmd");
}

// Our environment with the additions in place of the variables of the same
// names (which Windows compares without letter case), sorted by name as
// the system keeps it, as a block of UTF-16 strings.
std::wstring EnvironmentBlock(const EnvironmentAdditions& environment)
{
    std::vector<std::wstring> entries;
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = strings; *p; p += std::wcslen(p) + 1)
            entries.emplace_back(p);
        ::FreeEnvironmentStringsW(strings);
    }
    // The name of "=C:=C:\x" is "=C:": a leading '=' belongs to it.
    auto nameOf = [](const std::wstring& entry) {
        const size_t equals = entry.find(L'=', 1);
        return entry.substr(0, equals == std::wstring::npos ? entry.size() : equals);
    };
    auto sameName = [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                      TRUE) == CSTR_EQUAL;
    };
    for (const auto& [name, value] : environment) {
        const std::wstring wideName = Wide(name);
        std::erase_if(entries, [&](const std::wstring& entry) { return sameName(nameOf(entry), wideName); });
        entries.push_back(wideName + L"=" + Wide(value));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
        const std::wstring na = nameOf(a), nb = nameOf(b);
        return ::CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(),
                                      static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    if (block.empty())
        block += L'\0';
    block += L'\0';
    return block;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept
        : m_handle(other.Release())
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = other.Release();
        }
        return *this;
    }
    HANDLE Get() const { return m_handle; }
    HANDLE Release() { return std::exchange(m_handle, nullptr); }
    void Reset()
    {
        if (m_handle)
            ::CloseHandle(m_handle);
        m_handle = nullptr;
    }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};

// What we keep of a program started here: its process until it is reaped
// (or at once, for a detached one: nothing waits for it), and its job for
// as long as a process of it runs.
struct Started {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
};

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

std::map<long, Started>& Table()
{
    static std::map<long, Started> table;
    return table;
}

bool JobAlive(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr))
        return false;
    return accounting.ActiveProcesses > 0;
}

// Lets go of the jobs that hold nothing any more and whose program was
// reaped; the caller holds the lock.
void ForgetEndedJobs()
{
    std::map<long, Started>& table = Table();
    for (auto it = table.begin(); it != table.end();) {
        if (!it->second.process && !JobAlive(it->second.job)) {
            ::CloseHandle(it->second.job);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

// How a program is started.
enum class Place {
    Detached,   // its own console window when it is a console program; not waited for
    OwnSession, // the same, and waited for with ChildEnded
    OwnGroup,   // no window, output into a file; waited for with ChildEnded
};

struct Launched {
    StartResult status;
    long pid = 0;
};

Launched Launch(const std::vector<std::string>& argv, const EnvironmentAdditions& environment,
                const std::string* outputFile, Place place)
{
    Launched launched;
    if (argv.empty() || argv.front().empty()) {
        launched.status = NoProgram();
        return launched;
    }
    const Lookup program = LookUp(argv.front());
    if (program.path.empty()) {
        launched.status = FailureFor(program.error, argv.front());
        return launched;
    }

    std::wstring application;
    std::wstring commandLine;
    if (IsBatchName(program.path)) {
        // A batch file runs in the command interpreter; /s takes the outer
        // quotes off what follows /c and keeps the rest as it is.
        const std::optional<std::wstring> comSpec = Variable(L"ComSpec");
        if (comSpec && !comSpec->empty()) {
            application = *comSpec;
        } else {
            std::wstring system(MAX_PATH, L'\0');
            const UINT length = ::GetSystemDirectoryW(system.data(), MAX_PATH);
            system.resize(length < MAX_PATH ? length : 0);
            application = system + L"\\cmd.exe";
        }
        std::vector<std::string> batch = argv;
        batch.front() = program.path;
        commandLine = L"cmd.exe /d /s /c \"" + Wide(WindowsCommandLine(batch)) + L"\"";
    } else {
        application = Wide(program.path);
        commandLine = Wide(WindowsCommandLine(argv));
    }

    // Only the standard handles go along, and only to a program whose
    // output goes into a file; every other one starts with none of ours.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle input;
    Handle output;
    if (outputFile) {
        output = Handle(::CreateFileW(Wide(*outputFile).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output) {
            launched.status = FailureFor(::GetLastError(), *outputFile);
            return launched;
        }
        input = Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
        if (!input) {
            launched.status = FailureFor(::GetLastError(), "NUL");
            return launched;
        }
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    std::vector<char> attributeBuffer;
    HANDLE inherited[2] = {input.Get(), output.Get()};
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
    if (outputFile) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input.Get();
        startup.StartupInfo.hStdOutput = output.Get();
        startup.StartupInfo.hStdError = output.Get();
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeBuffer.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
        if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
            !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                         sizeof inherited, nullptr, nullptr)) {
            launched.status = FailureFor(::GetLastError(), argv.front());
            return launched;
        }
        flags |= EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW;
    } else {
        flags |= CREATE_NEW_CONSOLE;
    }
    (void)place;

    std::wstring block = EnvironmentBlock(environment);
    PROCESS_INFORMATION info{};
    const BOOL created = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr,
                                          outputFile ? TRUE : FALSE, flags, block.data(), nullptr,
                                          &startup.StartupInfo, &info);
    const DWORD createError = ::GetLastError();
    if (startup.lpAttributeList)
        ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!created) {
        launched.status = FailureFor(createError, argv.front());
        return launched;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);

    // In a job of its own before it runs a single instruction, so that
    // nothing it starts gets away from it.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job || !::AssignProcessToJobObject(job.Get(), process.Get())) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(process.Get(), 1);
        launched.status = FailureFor(error, argv.front());
        return launched;
    }
    ::ResumeThread(thread.Get());

    launched.pid = static_cast<long>(info.dwProcessId);
    {
        std::lock_guard<std::mutex> lock(TableLock());
        ForgetEndedJobs();
        Started& entry = Table()[launched.pid];
        // A pid the system gave out again: the old job's program was reaped.
        if (entry.job)
            ::CloseHandle(entry.job);
        if (entry.process)
            ::CloseHandle(entry.process);
        entry.job = job.Release();
        entry.process = place == Place::Detached ? nullptr : process.Release();
    }
    launched.status.ok = true;
    return launched;
}

} // namespace

ProgramLookup FindProgram(std::string_view name)
{
    const Lookup lookup = LookUp(name);
    ProgramLookup result;
    result.path = lookup.path;
    if (lookup.path.empty())
        result.errorNumber = ErrnoOfWindowsError(lookup.error);
    return result;
}

StartResult StartDetached(const std::vector<std::string>& argv)
{
    return StartDetached(argv, {});
}

StartResult StartDetached(const std::vector<std::string>& argv, const EnvironmentAdditions& environment)
{
    return Launch(argv, environment, nullptr, Place::Detached).status;
}

ChildStart StartChildInOwnGroup(const std::vector<std::string>& argv, const EnvironmentAdditions& environment,
                                const std::string& outputFile)
{
    const Launched launched = Launch(argv, environment, &outputFile, Place::OwnGroup);
    return ChildStart{launched.status, launched.pid};
}

ChildStart StartChildInOwnSession(const std::vector<std::string>& argv)
{
    const Launched launched = Launch(argv, {}, nullptr, Place::OwnSession);
    return ChildStart{launched.status, launched.pid};
}

namespace {

// The exit code of a child of ours that has ended (its process let go of
// then); nullopt while it runs, or, with `wait`, after waiting for its end;
// 0 when it is not ours or was reaped already.
std::optional<int> Reap(long pid, bool wait)
{
    HANDLE process = nullptr;
    {
        std::lock_guard<std::mutex> lock(TableLock());
        const auto it = Table().find(pid);
        if (it == Table().end() || !it->second.process)
            return 0;
        process = it->second.process;
    }
    if (::WaitForSingleObject(process, wait ? INFINITE : 0) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code))
        code = 0;
    std::lock_guard<std::mutex> lock(TableLock());
    const auto it = Table().find(pid);
    if (it != Table().end() && it->second.process == process) {
        ::CloseHandle(process);
        it->second.process = nullptr;
        ForgetEndedJobs();
    }
    return static_cast<int>(code);
}

} // namespace

std::optional<int> ChildEnded(long pid)
{
    if (pid <= 0)
        return std::nullopt;
    return Reap(pid, false);
}

int WaitForChild(long pid)
{
    if (pid <= 0)
        return 0;
    return Reap(pid, true).value_or(0);
}

ChildRun RunChildToEnd(const std::vector<std::string>& argv, const std::string& outputFile,
                       std::chrono::milliseconds bound)
{
    ChildRun run;
    const ChildStart started = StartChildInOwnGroup(argv, {}, outputFile);
    run.status = started.status;
    if (!started.status.ok)
        return run;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (const std::optional<int> status = ChildEnded(started.pid)) {
            run.finished = true;
            run.waitStatus = *status;
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            KillProcessGroup(started.pid);
            WaitForChild(started.pid);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int ExitCodeOfStatus(int status)
{
    return status;
}

int SignalOfStatus(int)
{
    return 0;
}

int ProcessEndDescriptor(long)
{
    return -1;
}

void CloseProcessEndDescriptor(int) {}

std::string BatchRunnerPath()
{
    return ExecutableFolder() + "orvane-batrun.exe";
}

CommandResult BatchTerminalCommand(const std::vector<std::string>& batchArgv)
{
    CommandResult command;
    if (batchArgv.empty()) {
        command.status = NoProgram();
        return command;
    }
    const std::string& batch = batchArgv.front();
    const DWORD attributes = ::GetFileAttributesW(Wide(batch).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        command.status = FailureFor(::GetLastError(), batch);
        return command;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        command.status = FailureText(EISDIR, std::string(std::strerror(EISDIR)) + ": " + batch);
        return command;
    }
    const std::string runner = BatchRunnerPath();
    if (const DWORD error = FileError(Wide(runner)); error != 0) {
        command.status = FailureText(ErrnoOfWindowsError(error),
                                     "Batch runner not usable (" + WindowsErrorText(error) + "): " + runner);
        return command;
    }
    command.argv = {runner};
    command.argv.insert(command.argv.end(), batchArgv.begin(), batchArgv.end());
    command.status.ok = true;
    return command;
}

StartResult StartProgram(std::string_view commandLine)
{
    return StartProgram(commandLine, {});
}

StartResult StartProgram(std::string_view commandLine, const EnvironmentAdditions& environment)
{
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty() || argv.front().empty())
        return NoProgram();
    if (text::EndsWithNoCase(argv.front(), ".bat")) {
        // The runner, a console program, in a console window of its own.
        CommandResult command = BatchTerminalCommand(argv);
        if (!command.status.ok)
            return command.status;
        return StartDetached(command.argv, environment);
    }
    return StartDetached(argv, environment);
}

const std::vector<std::string>& TextEditorNames()
{
    static const std::vector<std::string> names = {"notepad.exe"};
    return names;
}

std::optional<std::string> FindTextEditor()
{
    for (const std::string& name : TextEditorNames()) {
        ProgramLookup lookup = FindProgram(name);
        if (!lookup.path.empty())
            return lookup.path;
    }
    return std::nullopt;
}

namespace {

// The job of a program started here, duplicated for the caller to use
// without the lock; null when there is none (or it is our own process).
Handle JobOf(long pgid)
{
    if (pgid <= 1 || static_cast<DWORD>(pgid) == ::GetCurrentProcessId())
        return Handle();
    std::lock_guard<std::mutex> lock(TableLock());
    const auto it = Table().find(pgid);
    if (it == Table().end())
        return Handle();
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), it->second.job, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return Handle();
    return Handle(copy);
}

} // namespace

bool SignalProcessGroup(long pgid, int signalNumber)
{
    const Handle job = JobOf(pgid);
    if (!job || !JobAlive(job.Get()))
        return false;
    if (signalNumber == 0)
        return true;
    return ::TerminateJobObject(job.Get(), 1) != 0;
}

bool ProcessGroupAlive(long pgid)
{
    const Handle job = JobOf(pgid);
    return job && JobAlive(job.Get());
}

bool AskProcessGroupToEnd(long pgid)
{
    return SignalProcessGroup(pgid, SIGTERM);
}

bool KillProcessGroup(long pgid)
{
    return SignalProcessGroup(pgid, SIGTERM);
}

bool StopProcessGroup(long pgid, std::chrono::milliseconds grace)
{
    const Handle job = JobOf(pgid);
    if (!job)
        return false;
    if (JobAlive(job.Get()))
        ::TerminateJobObject(job.Get(), 1);
    const auto deadline = std::chrono::steady_clock::now() + grace + std::chrono::milliseconds(1000);
    for (;;) {
        if (!JobAlive(job.Get()))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace platform
