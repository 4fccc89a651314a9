// A small Windows program the start operation's suite starts, to see what
// reached it:
//   process-probe args FILE          writes its arguments (as the C runtime
//                                    split them, UTF-8), each ended by a NUL
//   process-probe env NAME FILE      writes the variable's value, or "(unset)"
//   process-probe print OUT ERR CODE writes OUT to stdout, ERR to stderr and
//                                    ends with the exit code CODE
//   process-probe tree FILE          starts "process-probe sleep", writes its
//                                    pid into FILE and sleeps
//   process-probe sleep              sleeps (60 s at most)
//   process-probe handles FILE       writes whether its stdin reads as the
//                                    NUL device ("nul") or not ("other")
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Narrow(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();
    return narrow;
}

bool Write(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

void Sleep60()
{
    for (int i = 0; i < 600; ++i)
        ::Sleep(100);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 100;
    const std::wstring mode = argv[1];
    if (mode == L"args" && argc >= 3) {
        std::string bytes;
        for (int i = 0; i < argc; ++i) {
            bytes += Narrow(argv[i]);
            bytes += '\0';
        }
        return Write(Narrow(argv[argc - 1]), bytes) ? 0 : 101;
    }
    if (mode == L"env" && argc == 4) {
        const wchar_t* value = _wgetenv(argv[2]);
        return Write(Narrow(argv[3]), value ? Narrow(value) : std::string("(unset)")) ? 0 : 101;
    }
    if (mode == L"print" && argc == 5) {
        std::fputs(Narrow(argv[2]).c_str(), stdout);
        std::fflush(stdout);
        std::fputs(Narrow(argv[3]).c_str(), stderr);
        std::fflush(stderr);
        return _wtoi(argv[4]);
    }
    if (mode == L"tree" && argc == 3) {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &startup, &info))
            return 102;
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
        if (!Write(Narrow(argv[2]), std::to_string(info.dwProcessId)))
            return 101;
        Sleep60();
        return 0;
    }
    if (mode == L"sleep") {
        Sleep60();
        return 0;
    }
    if (mode == L"handles" && argc == 3) {
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        char byte = 0;
        DWORD got = 1;
        // The NUL device reads as an empty file at once.
        const bool nul = input && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_CHAR &&
                         ::ReadFile(input, &byte, 1, &got, nullptr) && got == 0;
        return Write(Narrow(argv[2]), nul ? "nul" : "other") ? 0 : 101;
    }
    return 100;
}
