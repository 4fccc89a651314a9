#pragma once

#include <string>
#include <string_view>

// What a compiler's own help says it can do, read once per program.
namespace incremental {

// The help text lists the mode ("-fixaas") as an option of its own: the
// word at the start of a line, after blanks only, and followed by a blank
// or the line's end.
bool HelpListsMode(std::string_view help, std::string_view mode);

// The Q3Map2 at `program` lists "-fixaas" in its "-help". Its help is read
// once for each program as it lies on the disk (its path, size and time),
// kept for the rest of the process's life; a program that can't be run, or
// doesn't end within a few seconds, has no -fixaas. Safe from any thread.
bool CompilerHasFixAas(const std::string& program);

} // namespace incremental
