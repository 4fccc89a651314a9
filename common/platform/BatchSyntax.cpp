/*
 * Sorts raw batch lines into kinds: blanks and one leading '@' come off, then the first word
 * decides. Results are views into the caller's text, which must outlive them. Two further checks
 * tell whether a value can go into a line without upsetting its quotes.
 */
#include "BatchSyntax.h"

#include "TextUtil.h"

#include <algorithm>

namespace platform {

std::string_view TrimBlanks(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool StartsWithWord(std::string_view line, std::string_view word, std::string_view after)
{
    // Only the line is lowered, so `word` must be given in lower case.
    if (line.size() < word.size() || text::LowerCase(line.substr(0, word.size())) != word)
        return false;
    return line.size() == word.size() || after.find(line[word.size()]) != std::string_view::npos;
}

BatchLine ClassifyBatchLine(std::string_view raw)
{
    BatchLine line;
    line.text = TrimBlanks(raw);
    if (!line.text.empty() && line.text.front() == '@') {
        line.quiet = true;
        line.text = TrimBlanks(line.text.substr(1));
    }
    if (line.text.empty() || line.text.front() == ':')
        line.kind = BatchLineKind::Nothing;
    else if (StartsWithWord(line.text, "rem"))
        line.kind = BatchLineKind::Remark;
    else if (StartsWithWord(line.text, "echo", " \t."))
        line.kind = BatchLineKind::Echo;
    else if (StartsWithWord(line.text, "pause"))
        line.kind = BatchLineKind::Pause;
    else
        line.kind = BatchLineKind::Command;
    return line;
}

bool FitsBetweenQuotes(std::string_view text)
{
    return text.find_first_of("\"\r\n") == std::string_view::npos;
}

bool KeepsLineQuoting(std::string_view switches)
{
    if (switches.find_first_of("\r\n") != std::string_view::npos)
        return false;
    // An even count means each run is closed: `-d "lm dir"` has two quotes and passes, `-d "lm`
    // has one and fails.
    return std::count(switches.begin(), switches.end(), '"') % 2 == 0;
}

} // namespace platform
