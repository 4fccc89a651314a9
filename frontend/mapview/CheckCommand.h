#pragma once

#include <cstdio>
#include <string>

namespace mapview {

// `orvane --check MAP`: reads and checks the map and prints each finding
// as a line, "MAP:line: error|warning: text". Returns the exit code: 1 when
// any finding is an error (a map that can't be read is one), else 0.
int RunCheckCommand(const std::string& mapPath, std::FILE* out);

} // namespace mapview
