/*
 * Finds out whether a Q3Map2 offers -fixaas by running it with -help and scanning what it prints.
 * CompilerHasFixAas resolves the program and looks in a process-wide cache keyed by path, where an
 * entry counts only while the file's state on disk still matches. On a miss the help goes to a
 * temporary file, and each of its lines to HelpListsMode. The cache is touched only under its
 * lock.
 */
#include "CompilerModes.h"

#include "BuildRecord.h"
#include "Process.h"
#include "TextFile.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

namespace incremental {
namespace {

// Q3Map2 prints its help at once; this bounds a program that waits instead.
constexpr std::chrono::milliseconds kHelpBound{5000};

struct Known {
    FileState state;
    bool hasFixAas = false;
};

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, Known>& Cache()
{
    static std::map<std::string, Known> cache;
    return cache;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Runs `program -help` and reads what it printed.
bool ReadHelpListsFixAas(const std::string& program)
{
    // The process id keeps two running programs apart and the counter two threads of one, so their
    // output files don't collide.
    static std::atomic<unsigned> runs{0};
    std::error_code error;
    const std::filesystem::path output =
        std::filesystem::temp_directory_path(error) /
        ("orvane-help-" + std::to_string(::getpid()) + "-" + std::to_string(runs++) + ".txt");
    if (error)
        return false;
    const platform::ChildRun run = platform::RunChildToEnd({program, "-help"}, output.string(), kHelpBound);
    bool listed = false;
    // Only a run that finished is read; any other counts as having no -fixaas.
    if (run.finished) {
        const platform::TextLines help = platform::ReadTextLines(output);
        for (const std::string& line : help.lines)
            listed = listed || HelpListsMode(line, "-fixaas");
    }
    std::filesystem::remove(output, error);
    return listed;
}

} // namespace

bool HelpListsMode(std::string_view help, std::string_view mode)
{
    if (mode.empty())
        return false;
    std::size_t start = 0;
    while (start < help.size()) {
        std::size_t end = help.find('\n', start);
        if (end == std::string_view::npos)
            end = help.size();
        std::string_view line = help.substr(start, end - start);
        std::size_t first = 0;
        while (first < line.size() && IsBlank(line[first]))
            ++first;
        line.remove_prefix(first);
        if (line.substr(0, mode.size()) == mode && (line.size() == mode.size() || IsBlank(line[mode.size()])))
            return true;
        start = end + 1;
    }
    return false;
}

bool CompilerHasFixAas(const std::string& program)
{
    if (program.empty())
        return false;
    const platform::ProgramLookup found = platform::FindProgram(program);
    if (found.path.empty())
        return false;
    const FileState state = FileStateOf(found.path);
    {
        std::lock_guard<std::mutex> hold(CacheLock());
        const auto known = Cache().find(found.path);
        if (known != Cache().end() && known->second.state == state)
            return known->second.hasFixAas;
    }
    // Run without the lock, so a slow help doesn't hold up other lookups. Two threads may both ask
    // the same program; the later answer then replaces the earlier.
    const bool hasFixAas = ReadHelpListsFixAas(found.path);
    std::lock_guard<std::mutex> hold(CacheLock());
    Cache()[found.path] = Known{state, hasFixAas};
    return hasFixAas;
}

} // namespace incremental
