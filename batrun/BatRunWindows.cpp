// orvane-batrun.exe: runs a batch file written by Orvane on Windows, line by
// line, each line through the command interpreter (cmd.exe /d /s /c), so
// that every command does what it does in a batch file the user starts with
// a double-click; the runner itself reports each line's start and end to
// Orvane (see RunnerReport), asks before each line whether to run it, and
// copies the output of a line Orvane asks to keep into a file.
//
// As each line is a command interpreter of its own, what a batch file keeps
// from one line to the next is kept here: the current folder (pushd, popd,
// cd, chdir, a drive change), the variables that "set NAME=value" sets, and
// echo on or off. The runner also expands the line's %NAME%, %%, %0-%9 and
// %* as the interpreter does in a batch file, shows the line before it
// runs, waits for a key at "pause" and ends the batch at "exit". "rem",
// labels and empty lines do nothing; a failing line doesn't stop the batch.
//
// Started by Orvane, the runner puts itself into a job object of its own,
// named after its process id (report::RunnerJobName), before it starts
// anything: everything it starts is in that job, and Stop ends the job.

#include "BatchSyntax.h"
#include "ReportProtocol.h"
#include "RunnerReport.h"
#include "TextFile.h"
#include "WindowsErrors.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The code page the command interpreter reads a batch file in, and writes
// in when its output is no console: the console's.
UINT CodePage()
{
    const UINT page = ::GetConsoleCP();
    return page != 0 ? page : ::GetOEMCP();
}

std::wstring Wide(std::string_view bytes, UINT page)
{
    if (bytes.empty())
        return {};
    const int size = ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

std::string Narrow(std::wstring_view text, UINT page)
{
    if (text.empty())
        return {};
    const int size =
        ::WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring Lower(std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return lower;
}

std::wstring_view Trim(std::wstring_view text)
{
    const std::size_t begin = text.find_first_not_of(L" \t");
    if (begin == std::wstring_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(L" \t") - begin + 1);
}

// Writes everything unless the handle fails; false when it did.
bool WriteAll(HANDLE handle, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The runner's own words: in characters on a console, in the console's
// code page into a pipe or a file (as the interpreter writes).
void Print(std::wstring_view text)
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) {
        DWORD written = 0;
        ::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Narrow(text, CodePage());
    WriteAll(out, bytes.data(), bytes.size());
}

// Waits for one key: one key press on a console, one byte (or the end of
// the input) otherwise.
void WaitForKey()
{
    Print(L"Press any key to continue . . . ");
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(in, &mode)) {
        ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
        wchar_t key = 0;
        DWORD got = 0;
        ::ReadConsoleW(in, &key, 1, &got, nullptr);
        ::SetConsoleMode(in, mode);
    } else {
        char key = 0;
        DWORD got = 0;
        ::ReadFile(in, &key, 1, &got, nullptr);
    }
    Print(L"\r\n");
}

std::wstring CurrentFolder()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return L"?";
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

std::wstring Variable(const std::wstring& name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(0);
        const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

// The interpreter's own variables, when no variable of the name is set:
// left in the line for the line's interpreter to read (it knows the time,
// the folder, ...), but for ERRORLEVEL, the exit code of the line before,
// which only the runner knows.
bool IsInterpretersVariable(const std::wstring& name)
{
    const std::wstring lower = Lower(name);
    for (const wchar_t* own : {L"cd", L"date", L"time", L"random", L"cmdcmdline", L"cmdextversion",
                               L"highestnumanodenumber"}) {
        if (lower == own)
            return true;
    }
    return false;
}

// The line with its percent signs read as the interpreter reads them in a
// batch file: %% is one %, %0 to %9 the batch file and its arguments, %*
// all arguments, %NAME% the variable's value (nothing when it is not set),
// and a lone % goes. (The substitutions %NAME:a=b%, %NAME:~n,m% and the
// %~ modifiers are not read.)
std::wstring ExpandPercents(std::wstring_view line, const std::vector<std::wstring>& arguments, DWORD lastCode)
{
    std::wstring out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != L'%') {
            out += line[i];
            continue;
        }
        if (i + 1 >= line.size())
            break;
        const wchar_t next = line[i + 1];
        if (next == L'%') {
            out += L'%';
            ++i;
        } else if (next >= L'0' && next <= L'9') {
            const std::size_t index = static_cast<std::size_t>(next - L'0');
            if (index < arguments.size())
                out += arguments[index];
            ++i;
        } else if (next == L'*') {
            for (std::size_t a = 1; a < arguments.size(); ++a)
                out += (a > 1 ? L" " : L"") + arguments[a];
            ++i;
        } else {
            const std::size_t close = line.find(L'%', i + 1);
            if (close == std::wstring_view::npos)
                continue;
            const std::wstring name(line.substr(i + 1, close - i - 1));
            const std::wstring value = Variable(name);
            if (!value.empty())
                out += value;
            else if (Lower(name) == L"errorlevel")
                out += std::to_wstring(static_cast<int>(lastCode));
            else if (IsInterpretersVariable(name))
                out += line.substr(i, close - i + 1);
            i = close;
        }
    }
    return out;
}

// The command's first word (lower case) and the rest after it.
std::pair<std::wstring, std::wstring_view> FirstWord(std::wstring_view line)
{
    std::size_t end = line.find_first_of(L" \t");
    if (end == std::wstring_view::npos)
        end = line.size();
    return {Lower(line.substr(0, end)), Trim(line.substr(end))};
}

std::wstring Unquoted(std::wstring_view text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c != L'"')
            out += c;
    }
    return out;
}

// The line's exit code for the report: a Windows exit code, save for the
// codes of an exception that ended the program (a status with the error
// bits set, as 0xC0000005 for an access violation), which are reported as
// the C library's signal for it, as the Linux runner reports a crash.
void ReportEnd(RunnerReport& report, int line, DWORD code)
{
    if (code < 0x80000000u) {
        report.LineEndedWithExit(line, static_cast<int>(code));
        return;
    }
    int signalNumber = SIGABRT;
    switch (code) {
    case 0xC0000005u: // access violation
    case 0xC00000FDu: // stack overflow
    case 0xC0000006u: // in-page error
        signalNumber = SIGSEGV;
        break;
    case 0xC000001Du: // illegal instruction
    case 0xC0000096u: // privileged instruction
        signalNumber = SIGILL;
        break;
    case 0xC0000094u: // integer divide by zero
    case 0xC000008Eu: // float divide by zero
    case 0xC0000090u: // float invalid operation
        signalNumber = SIGFPE;
        break;
    case 0xC000013Au: // ended by Ctrl+C
        signalNumber = SIGINT;
        break;
    default:
        break;
    }
    report.LineEndedBySignal(line, signalNumber);
}

std::wstring InterpreterPath()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"cmd.exe";
    return std::wstring(folder, length) + L"\\cmd.exe";
}

// A handle the started program may inherit, standing for one of ours;
// null when there is none.
HANDLE Inheritable(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Starts the program with the standard handles of `startup` and no other
// handle of the runner's: whatever inheritable handles the runner got from
// whoever started it stay with the runner. Where the system can't be told
// which handles to pass on, it passes all inheritable ones.
BOOL StartWithHandles(const std::wstring& program, std::wstring& commandLine, const STARTUPINFOW& startup,
                      PROCESS_INFORMATION& started)
{
    std::vector<HANDLE> handles;
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (h && std::find(handles.begin(), handles.end(), h) == handles.end())
            handles.push_back(h);
    }
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> space(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(space.data());
    if (!handles.empty() && size > 0 && ::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        STARTUPINFOEXW extended{};
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = attributes;
        BOOL ok = FALSE;
        if (::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                        handles.size() * sizeof(HANDLE), nullptr, nullptr))
            ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &extended.StartupInfo, &started);
        const DWORD error = ::GetLastError();
        ::DeleteProcThreadAttributeList(attributes);
        if (ok)
            return TRUE;
        // A program that isn't there fails either way; anything else may be
        // the list the system doesn't take.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            ::SetLastError(error);
            return FALSE;
        }
    }
    STARTUPINFOW plain = startup;
    return ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &plain,
                            &started);
}

// Where the program of a line whose output is kept writes: a pipe of the
// runner's own, read without blocking (overlapped) so the runner also sees
// the program end. Programs print into a pipe in blocks where they would
// print line by line to a console.
struct Capture {
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;
};

Capture OpenCapture()
{
    static unsigned serial = 0;
    const std::wstring name = L"\\\\.\\pipe\\orvane-batrun-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    Capture capture;
    capture.read = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr);
    if (capture.read == INVALID_HANDLE_VALUE)
        return capture;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    capture.write = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (capture.write == INVALID_HANDLE_VALUE) {
        ::CloseHandle(capture.read);
        capture.read = INVALID_HANDLE_VALUE;
    }
    return capture;
}

// Copies what the program prints to the runner's output and to the kept
// file, through one small buffer, until the output ends. Whatever the
// program left running may hold the output open: once the program has
// ended, what comes within a moment is taken and the rest left.
void CopyUntilEnd(HANDLE process, HANDLE from, HANDLE& kept)
{
    using Clock = std::chrono::steady_clock;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent)
        return;
    char buffer[16384];
    bool ended = false;
    Clock::time_point drainEnd{};
    for (bool more = true; more;) {
        ::ResetEvent(overlapped.hEvent);
        if (!::ReadFile(from, buffer, sizeof buffer, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING)
            break; // every writer is gone
        for (;;) {
            if (!ended) {
                const HANDLE both[2] = {overlapped.hEvent, process};
                if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                    ended = true;
                    drainEnd = Clock::now() + std::chrono::seconds(1);
                    continue;
                }
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainEnd - Clock::now()).count();
            if (::WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(left > 0 ? left : 0)) == WAIT_OBJECT_0)
                break;
            ::CancelIoEx(from, &overlapped);
            more = false;
            break;
        }
        DWORD got = 0;
        if (!::GetOverlappedResult(from, &overlapped, &got, TRUE) || got == 0)
            break;
        // A console gone or a full disk must not stop the program: it is
        // read on, so it never blocks on a full pipe.
        WriteAll(out, buffer, got);
        if (kept != INVALID_HANDLE_VALUE && !WriteAll(kept, buffer, got)) {
            ::CloseHandle(kept);
            kept = INVALID_HANDLE_VALUE;
        }
        if (ended && Clock::now() >= drainEnd)
            break;
    }
    ::CloseHandle(overlapped.hEvent);
}

// Runs the line through the command interpreter and waits for it; returns
// its exit code (127 when the interpreter couldn't be started). With a
// kept file, what the line prints, and what the runner says of it, goes to
// the runner's output and into that file. With echo off the interpreter
// doesn't show the commands it runs for the line either (a for loop's).
DWORD RunCommand(const std::wstring& line, const std::wstring& keptFile, bool echo)
{
    constexpr DWORD notStarted = 127;
    HANDLE kept = INVALID_HANDLE_VALUE;
    if (!keptFile.empty())
        kept = ::CreateFileW(keptFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    Capture capture;
    if (kept != INVALID_HANDLE_VALUE) {
        capture = OpenCapture();
        if (capture.read == INVALID_HANDLE_VALUE) {
            ::CloseHandle(kept);
            kept = INVALID_HANDLE_VALUE;
        }
    }
    const auto closeAll = [&] {
        for (HANDLE* h : {&capture.read, &capture.write, &kept}) {
            if (*h != INVALID_HANDLE_VALUE)
                ::CloseHandle(*h);
            *h = INVALID_HANDLE_VALUE;
        }
    };

    // /s: the interpreter takes everything between the outer quotes as the
    // line, whatever quotes the line holds itself.
    const std::wstring interpreter = InterpreterPath();
    std::wstring commandLine = L"\"" + interpreter + L"\" /d" + (echo ? L"" : L" /q") + L" /s /c \"" + line + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(::GetStdHandle(STD_INPUT_HANDLE));
    if (capture.write != INVALID_HANDLE_VALUE) {
        startup.hStdOutput = capture.write;
        startup.hStdError = capture.write;
    } else {
        startup.hStdOutput = Inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
        startup.hStdError = Inheritable(::GetStdHandle(STD_ERROR_HANDLE));
    }
    PROCESS_INFORMATION started{};
    const BOOL ok = StartWithHandles(interpreter, commandLine, startup, started);
    const DWORD error = ok ? 0 : ::GetLastError();
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (h && h != capture.write)
            ::CloseHandle(h);
    }
    if (capture.write != INVALID_HANDLE_VALUE) {
        ::CloseHandle(capture.write);
        capture.write = INVALID_HANDLE_VALUE;
    }
    if (!ok) {
        const std::wstring message =
            L"'" + interpreter + L"' can't be started: " + Wide(platform::WindowsErrorText(error), CP_ACP) + L"\r\n";
        Print(message);
        if (kept != INVALID_HANDLE_VALUE) {
            const std::string bytes = Narrow(message, CodePage());
            WriteAll(kept, bytes.data(), bytes.size());
        }
        closeAll();
        return notStarted;
    }
    ::CloseHandle(started.hThread);
    if (capture.read != INVALID_HANDLE_VALUE)
        CopyUntilEnd(started.hProcess, capture.read, kept);
    closeAll();
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(started.hProcess, &code))
        code = 1;
    ::CloseHandle(started.hProcess);
    return code;
}

// Puts the runner into a job object of its own, named after it, so that
// Orvane's Stop can end the job: the runner and every program it started.
// Left as it is (and false) when the system refuses, as it does for a
// process already in a job that allows none inside it, or when the name
// is taken.
bool EnterOwnJob()
{
    const std::wstring name = Wide(report::RunnerJobName(static_cast<long>(::GetCurrentProcessId())), CP_UTF8);
    const HANDLE job = ::CreateJobObjectW(nullptr, name.c_str());
    if (!job)
        return false;
    if (::GetLastError() == ERROR_ALREADY_EXISTS || !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
        ::CloseHandle(job);
        return false;
    }
    // The handle stays open while the runner lives, and the name with it.
    return true;
}

// The current folder changed as pushd, cd and a drive change change it;
// the interpreter's message when the folder isn't there.
bool ChangeFolder(const std::wstring& folder)
{
    if (::SetCurrentDirectoryW(folder.c_str()))
        return true;
    Print(L"The system cannot find the path specified.\r\n");
    return false;
}

// The folders pushd left, the newest last.
std::vector<std::wstring> folderStack;

// A line whose effect must outlast it: carried out here, with the exit
// code the interpreter would give; nullopt for every other line.
std::optional<DWORD> RunOwnCommand(std::wstring_view line)
{
    const auto [word, rest] = FirstWord(line);
    if (word == L"pushd") {
        if (rest.empty())
            return 0;
        const std::wstring old = CurrentFolder();
        if (!ChangeFolder(Unquoted(rest)))
            return 1;
        folderStack.push_back(old);
        return 0;
    }
    if (word == L"popd") {
        if (folderStack.empty())
            return 0;
        const std::wstring back = folderStack.back();
        folderStack.pop_back();
        return ChangeFolder(back) ? 0 : 1;
    }
    if ((word == L"cd" || word == L"chdir") && !rest.empty() && rest.substr(0, 2) != L"/?") {
        std::wstring_view folder = rest;
        if (Lower(folder.substr(0, 2)) == L"/d")
            folder = Trim(folder.substr(2));
        if (folder.empty())
            return std::nullopt;
        return ChangeFolder(Unquoted(folder)) ? 0 : 1;
    }
    if (line.size() == 2 && line[1] == L':' && ((line[0] >= L'a' && line[0] <= L'z') || (line[0] >= L'A' && line[0] <= L'Z'))) {
        if (::SetCurrentDirectoryW(std::wstring(line).c_str()))
            return 0;
        Print(L"The system cannot find the drive specified.\r\n");
        return 1;
    }
    if (word == L"set" && !rest.empty() && rest.front() != L'/') {
        // set NAME=value, or set "NAME=value" (up to the last quote).
        std::wstring assignment(rest);
        if (assignment.front() == L'"') {
            const std::size_t last = assignment.rfind(L'"');
            assignment = assignment.substr(1, last > 0 ? last - 1 : std::wstring::npos);
        }
        const std::size_t equals = assignment.find(L'=');
        if (equals == std::wstring::npos || equals == 0)
            return std::nullopt; // shows variables: the interpreter's to do
        const std::wstring name = assignment.substr(0, equals);
        const std::wstring value = assignment.substr(equals + 1);
        ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
        return 0;
    }
    return std::nullopt;
}

// "exit [/b] [code]": the batch ends here, with that code, or without one
// with the last line's.
std::optional<DWORD> ExitCode(std::wstring_view line, DWORD lastCode)
{
    const auto [word, rest] = FirstWord(line);
    if (word != L"exit")
        return std::nullopt;
    std::wstring_view code = rest;
    if (Lower(code.substr(0, 2)) == L"/b")
        code = Trim(code.substr(2));
    if (code.empty() || code.front() < L'0' || code.front() > L'9')
        return lastCode;
    DWORD value = 0;
    for (wchar_t c : code) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<DWORD>(c - L'0');
    }
    return value;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv || count < 2) {
        if (argv)
            ::LocalFree(argv);
        std::fprintf(stderr, "usage: orvane-batrun <file.bat>\n");
        return 2;
    }
    // %0 is the batch file as it was named, %1... the arguments after it.
    std::vector<std::wstring> arguments(argv + 1, argv + count);
    ::LocalFree(argv);

    platform::TextLines file = platform::ReadTextLines(std::filesystem::path(arguments.front()));
    if (!file.ok) {
        Print(L"The batch file can't be read: " + arguments.front() + L": " + Wide(file.errorText, CP_ACP) + L"\r\n");
        DWORD mode = 0;
        if (::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode))
            WaitForKey();
        return 1;
    }

    RunnerReport report;
    if (RunnerReport::Requested()) {
        const long pid = static_cast<long>(::GetCurrentProcessId());
        report.ConnectFromEnvironment(pid, EnterOwnJob() ? pid : 1);
    }

    // The kept files' folder came through the C library's environment, in
    // the system's ANSI code page (CP_ACP below).
    const UINT page = CodePage();
    bool echo = true;
    DWORD lastCode = 0; // the exit code of the last line that ran
    int number = 0;
    for (const std::string& raw : file.lines) {
        ++number;
        const std::wstring expanded = ExpandPercents(Wide(raw, page), arguments, lastCode);
        const std::string expandedBytes = Narrow(expanded, page);
        const platform::BatchLine parsed = platform::ClassifyBatchLine(expandedBytes);
        if (parsed.kind == platform::BatchLineKind::Nothing)
            continue;
        const std::wstring line = Wide(parsed.text, page);
        if (echo && !parsed.quiet)
            Print(L"\r\n" + CurrentFolder() + L">" + line + L"\r\n");
        if (!report.MayRun(number)) {
            Print(L"Skipped: Orvane asked not to run this line: the build did not succeed, or Orvane starts the "
                  L"game itself.\r\n");
            continue;
        }
        report.LineStarted(number);
        // A line's end as the interpreter's ERRORLEVEL keeps it; a remark,
        // echo on or off and a pause leave that as it was.
        const auto ended = [&](DWORD code) {
            lastCode = code;
            ReportEnd(report, number, code);
        };

        switch (parsed.kind) {
        case platform::BatchLineKind::Nothing:
        case platform::BatchLineKind::Remark:
            report.LineEndedWithExit(number, 0);
            break;
        case platform::BatchLineKind::Echo: {
            // Echo on and off, and echo alone, are the runner's; any other
            // echo (with its redirections) is the interpreter's.
            const std::wstring_view rest = std::wstring_view(line).substr(4);
            const std::wstring word = Lower(Trim(rest));
            if (rest.empty()) {
                Print(echo ? L"ECHO is on.\r\n" : L"ECHO is off.\r\n");
                report.LineEndedWithExit(number, 0);
            } else if ((rest.front() == L' ' || rest.front() == L'\t') && (word == L"on" || word == L"off")) {
                echo = word == L"on";
                report.LineEndedWithExit(number, 0);
            } else {
                // Printing leaves ERRORLEVEL as it was.
                ReportEnd(report, number, RunCommand(line, Wide(report.KeptOutputFile(number), CP_ACP), echo));
            }
            break;
        }
        case platform::BatchLineKind::Pause:
            report.PauseStarted(number);
            WaitForKey();
            report.PauseEnded(number);
            report.LineEndedWithExit(number, 0);
            break;
        case platform::BatchLineKind::Command:
            if (const std::optional<DWORD> code = ExitCode(line, lastCode)) {
                ReportEnd(report, number, *code);
                report.BatchEnded();
                return 0;
            }
            if (const std::optional<DWORD> code = RunOwnCommand(line))
                ended(*code);
            else
                ended(RunCommand(line, Wide(report.KeptOutputFile(number), CP_ACP), echo));
            break;
        }
    }
    report.BatchEnded();
    return 0;
}
