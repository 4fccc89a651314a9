// Fuzz target: how the batch runner reads a batch file. The input is the
// file: it is split into lines, each line classified, and every command line
// split into its program and arguments the way the runner does before it
// runs them or carries out a file command. Quoting the arguments again and
// splitting once more must give the same arguments; the file commands'
// wildcard match is tried on the arguments too.

#include "FuzzSupport.h"

#include "BatchSyntax.h"
#include "FileCommands.h"
#include "Process.h"
#include "TextFile.h"
#include "TextUtil.h"

#include <string>
#include <vector>

namespace {

std::string Quoted(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += (line.size() % 2) ? " " : " \t ";
        line += "\"" + arg + "\"";
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(fuzz::Text(data, size));
    const std::vector<std::string> lines = platform::SplitLines(bytes);

    // Lines hold no line end, and ending each with CR LF gives them back.
    std::string rejoined;
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        rejoined += line + "\r\n";
    }
    FUZZ_CHECK(platform::SplitLines(rejoined) == lines);

    for (const std::string& raw : lines) {
        const platform::BatchLine line = platform::ClassifyBatchLine(raw);
        FUZZ_CHECK(line.text.size() <= raw.size());
        FUZZ_CHECK(platform::TrimBlanks(line.text) == line.text);
        switch (line.kind) {
        case platform::BatchLineKind::Nothing:
            FUZZ_CHECK(line.text.empty() || line.text.front() == ':');
            continue;
        case platform::BatchLineKind::Echo:
            // The runner prints what follows the word.
            FUZZ_CHECK(line.text.size() >= 4);
            continue;
        case platform::BatchLineKind::Remark:
        case platform::BatchLineKind::Pause:
            continue;
        case platform::BatchLineKind::Command:
            break;
        }
        const std::vector<std::string> args = platform::SplitCommandLine(line.text);
        for (const std::string& arg : args)
            FUZZ_CHECK(arg.find('"') == std::string::npos);
        FUZZ_CHECK(platform::SplitCommandLine(Quoted(args)) == args);

        // What a file command does with its arguments, short of touching files.
        const std::size_t end = std::min(line.text.find_first_of(" \t"), line.text.size());
        const std::vector<std::string> commandArgs = platform::SplitCommandLine(line.text.substr(end));
        if (commandArgs.size() >= 2) {
            (void)batch::MatchesWildcard(commandArgs[0], commandArgs[1]);
            FUZZ_CHECK(batch::MatchesWildcard(commandArgs[0], "*"));
            FUZZ_CHECK(batch::MatchesWildcard(commandArgs[0], "*.*"));
        }
        for (const std::string& arg : commandArgs) {
            if (arg.find_first_of("*?") == std::string::npos)
                FUZZ_CHECK(batch::MatchesWildcard(arg, arg));
        }
    }
    return 0;
}
