#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Appends the stand-in's command line to the file that STANDIN_CALLS names,
// one run a line: "q3map2 -meta -onlyents /g/baseq3/maps/box.map". Without
// the variable nothing is written.
inline void RecordCall(const char* tool, int argc, char** argv)
{
    const char* file = std::getenv("STANDIN_CALLS");
    if (!file || !*file)
        return;
    std::string line = tool;
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    line += "\n";
    if (std::FILE* out = std::fopen(file, "a")) {
        std::fputs(line.c_str(), out);
        std::fclose(out);
    }
}
