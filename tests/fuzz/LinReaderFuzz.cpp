// Fuzz target: the leak trail (.lin) reader. The input is the file's text.
// It reads finite points, stops at a broken line that it names, and keeps
// the points before it.

#include "FuzzSupport.h"

#include "LinFile.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::Text(data, size);
    const mapview::LinFile lin = mapview::ReadLinText(text);
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
    FUZZ_CHECK(lin.ok == (lin.errorLine == 0) && lin.ok == lin.error.empty());
    FUZZ_CHECK(lin.errorLine <= lines);
    FUZZ_CHECK(lin.points.size() <= static_cast<std::size_t>(lines));
    for (const mapview::Vec3& p : lin.points)
        FUZZ_CHECK(mapview::Finite(p));
    return 0;
}
