/*
 * Turns a POSIX wait status into either a signal report or an exit report, and drops environment
 * variables with unsetenv.
 */
#include "RunnerReport.h"

#include <cstdlib>
#include <sys/wait.h>

void RunnerReport::LineEnded(int line, int waitStatus)
{
    if (WIFSIGNALED(waitStatus))
        LineEndedBySignal(line, WTERMSIG(waitStatus));
    else
        LineEndedWithExit(line, WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 0);
}

void RunnerReport::ForgetVariable(const char* name)
{
    ::unsetenv(name);
}
