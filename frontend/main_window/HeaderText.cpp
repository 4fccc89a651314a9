/*
 * Builds the header line from the slogan file's first line and the program version, and picks the
 * slogans that may replace it. KeptSlogans' result is what PickSlogan expects.
 */
#include "HeaderText.h"

#include "ProgramVersion.h"
#include "TextUtil.h"

#include <cmath>

namespace {

std::string VersionNumbers()
{
    const dialogs::ProgramVersionNumbers v = dialogs::ProgramVersion();
    return std::to_string(v.major) + "." + std::to_string(v.minor) + " build " + std::to_string(v.build);
}

} // namespace

std::string VersionHeader()
{
    return "Version " + VersionNumbers();
}

std::string HeaderText(const std::optional<std::vector<std::string>>& sloganLines)
{
    if (!sloganLines || sloganLines->empty())
        return VersionHeader();
    std::string first(text::TrimSpaces(sloganLines->front()));
    if (first.empty())
        return VersionHeader();
    return first + " - " + VersionNumbers();
}

std::vector<std::string> KeptSlogans(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const auto& line : lines)
        if (!line.empty())
            kept.push_back(line);
    return kept;
}

std::optional<std::string> PickSlogan(const std::vector<std::string>& kept, double r)
{
    if (kept.size() < 2)
        return std::nullopt;
    size_t n = kept.size();
    // Spreads r over the n - 1 places after the first. With four lines, r = 0 gives index 1, r =
    // 0.5 gives floor(1.5) + 1 = 2, and r = 0.99 gives floor(2.97) + 1 = 3.
    auto index = static_cast<size_t>(std::floor(r * static_cast<double>(n - 1))) + 1;
    if (index >= n) // r is below 1, but keep a rounding edge inside the list
        index = n - 1;
    return kept[index];
}
