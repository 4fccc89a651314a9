/*
 * Cuts bytes into lines in one pass, treating CR LF as a single ending. "a\r\nb\r\rc" gives "a",
 * "b", "" and "c"; empty input gives no lines, and "\n" gives one empty line.
 */
#include "TextFile.h"

namespace platform {

std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string current;
    bool pending = false; // characters seen since the last line end
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // is gathered.
            current.clear();
            pending = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        lines.push_back(std::move(current));
    return lines;
}

} // namespace platform
