#pragma once

#include "Vec3.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mapview {

// A leak trail file (.lin), which the compiler writes beside a map that
// leaks: one point a line, "x y z", from the void to the entity that leaked.
struct LinFile {
    std::vector<Vec3> points;
    bool ok = false;
    int errorLine = 0;  // the line that is not three numbers, or 1 for a file that can't be read
    std::string error;
};

struct LinReaderLimits {
    std::size_t maxFileBytes = std::size_t(64) << 20;
};

// Reads the points; empty lines are skipped. A line that is not three
// numbers stops the reading with its line number ("Expected three numbers,
// but got '12 x 4'"); the points before it are kept.
LinFile ReadLinText(std::string_view text);

LinFile ReadLinFile(const std::string& path, const LinReaderLimits& limits = {});

} // namespace mapview
