#pragma once

#include "Problem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mapview {

// `orvane --check MAP`: reads and checks the map and prints each finding
// as a line, "MAP:line: error|warning: text". Returns the exit code: 1 when
// any finding is an error (a map that can't be read is one), else 0.
// `more` are findings of other checks (the map's assets), listed among the
// checks' own by line.
int RunCheckCommand(const std::string& mapPath, std::FILE* out, const std::vector<Problem>& more = {});

} // namespace mapview
