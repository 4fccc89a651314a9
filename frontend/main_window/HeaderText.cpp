#include "HeaderText.h"

#include "ProgramVersion.h"

#include <cmath>

namespace {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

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
    std::string first = Trim(sloganLines->front());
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
    auto index = static_cast<size_t>(std::floor(r * static_cast<double>(n - 1))) + 1;
    if (index >= n) // r is below 1, but keep a rounding edge inside the list
        index = n - 1;
    return kept[index];
}
