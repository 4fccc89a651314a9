/*
 * Parses the text of a leak trail into points, strictly, and reports the first bad line.
 * ReadLinFile fetches the bytes within a size limit and hands them to ReadLinText, which cuts them
 * into lines and takes three numbers from each with TakeNumber. `ok` is set only when the whole
 * text was read, while `points` may hold a usable beginning even when it is false.
 */
#include "LinFile.h"

#include "FileBytes.h"

#include <charconv>
#include <cmath>

namespace mapview {
namespace {

bool TakeNumber(std::string_view& text, double& value)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return false;
    text.remove_prefix(begin);
    // std::from_chars accepts a minus sign but not a leading plus, so that is dropped first.
    if (text[0] == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    // A number must end at a blank or at the end of the line, which makes "12x" fail instead of
    // reading as 12.
    return text.empty() || text[0] == ' ' || text[0] == '\t';
}

} // namespace

LinFile ReadLinText(std::string_view text)
{
    LinFile lin;
    int number = 0;
    while (!text.empty()) {
        ++number;
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // "\r\n" is taken as one line end; counting it as two would double the line numbers in
            // errors.
            text.remove_prefix(end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1));
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        Vec3 p;
        std::string_view rest = line;
        if (!TakeNumber(rest, p.x) || !TakeNumber(rest, p.y) || !TakeNumber(rest, p.z) ||
            rest.find_first_not_of(" \t") != std::string_view::npos) {
            std::string shown(line.substr(0, 40));
            if (line.size() > 40)
                shown += "...";
            lin.errorLine = number;
            lin.error = "Expected three numbers, but got '" + shown + "'";
            return lin;
        }
        lin.points.push_back(p);
    }
    lin.ok = true;
    return lin;
}

LinFile ReadLinFile(const std::string& path, const LinReaderLimits& limits)
{
    FileBytes file = ReadFileBytes(path, limits.maxFileBytes);
    if (!file.ok) {
        LinFile lin;
        lin.errorLine = 1;
        lin.error = file.error;
        return lin;
    }
    return ReadLinText(file.bytes);
}

} // namespace mapview
