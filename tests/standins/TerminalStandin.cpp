// terminal-standin: stands in for a terminal emulator in tests. Called as
// "<terminal> -e program arguments...", it runs the program in its own place
// (no window). When TERMINAL_STANDIN_LOG names a file, the command line it was
// given is appended to it first, one argument per line and an empty line
// after.

#include "Process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("TERMINAL_STANDIN_LOG"); log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "-e") == 0)
        ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: terminal-standin -e program [arguments...]\n");
        return 2;
    }
    platform::ProgramLookup program = platform::FindProgram(argv[first]);
    if (program.path.empty()) {
        std::fprintf(stderr, "terminal-standin: %s: %s\n", argv[first], std::strerror(program.errorNumber));
        return 127;
    }
    std::vector<char*> args(argv + first, argv + argc);
    args.push_back(nullptr);
    ::execv(program.path.c_str(), args.data());
    std::fprintf(stderr, "terminal-standin: %s: %s\n", argv[first], std::strerror(errno));
    return 127;
}
