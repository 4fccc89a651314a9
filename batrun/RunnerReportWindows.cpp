#include "RunnerReport.h"

#include <cstdlib>
#include <string>
#include <windows.h>

// The names are plain ASCII. Both copies go: the C library's, which getenv
// reads, and the process's own, which the programs it starts inherit.
void RunnerReport::ForgetVariable(const char* name)
{
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    ::SetEnvironmentVariableW(wide.c_str(), nullptr);
    ::_putenv_s(name, "");
}
