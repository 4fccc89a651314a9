/*
 * Works out the choices for the game boxes from two sources: the compiler's help text, parsed line
 * by line, and the folders on disk, listed one level deep. Names are compared without regard to
 * letter case through one shared helper. File system errors are never thrown from the listing
 * steps; they end a listing early or leave an entry out.
 */
#include "GameFolders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace dialogs {

namespace fs = std::filesystem;

namespace {

std::string_view Trimmed(std::string_view text)
{
    // The cast matters: isspace on a negative char is undefined, and bytes past 0x7F are negative
    // where char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsPk3(const fs::path& file)
{
    return SameNoCase(file.extension().string(), ".pk3");
}

bool HoldsPackage(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // Stops at the first package found. An error while opening or advancing ends the loop too, so
    // an unreadable folder counts as holding none.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        if (IsPk3(it->path()) && it->is_regular_file(statusError))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> ParseQ3Map2Games(std::string_view helpText)
{
    std::vector<std::string> games;
    bool inList = false;
    while (!helpText.empty()) {
        const std::size_t end = helpText.find('\n');
        const std::string_view line = helpText.substr(0, end);
        // The last line may lack a newline; the text is then emptied, which ends the loop.
        helpText = end == std::string_view::npos ? std::string_view() : helpText.substr(end + 1);
        // Trimming also drops the "\r" of Windows line ends, so "\tquake3\r" gives "quake3". The
        // indent is tested on the untrimmed line.
        const std::string_view name = Trimmed(line);
        if (!inList) {
            inList = name == "Available games:";
            continue;
        }
        // The list is the indented lines of one word each; anything else
        // (an empty line, the next heading, the compiler's own output) ends it.
        const bool indented = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        // An empty line straight after the heading also ends the list, leaving it empty.
        if (!indented || name.empty() || name.find_first_of(" \t") != std::string_view::npos)
            break;
        games.emplace_back(name);
    }
    return games;
}

const std::vector<std::string>& KnownQ3Map2Games()
{
    static const std::vector<std::string> games = {
        "quake3", "quakelive", "nexuiz",     "xonotic", "tremulous", "unvanquished", "tenebrae",
        "wolf",   "et",        "etut",       "ef",      "qfusion",   "reaction",     "darkplaces",
        "dq",     "prophecy",  "sof2",       "jk2",     "ja",
    };
    return games;
}

std::string UnknownGameWarning(const std::vector<std::string>& games, std::string_view name)
{
    name = Trimmed(name);
    if (name.empty())
        return {};
    // With an empty list every name that isn't blank gets the warning.
    for (const std::string& game : games) {
        if (SameNoCase(game, name))
            return {};
    }
    return "Game \"" + std::string(name) + "\" is unknown to this Q3Map2, which then builds for quake3";
}

std::vector<std::string> PackageFolders(const std::string& gameDir)
{
    std::vector<std::string> folders;
    if (gameDir.empty())
        return folders;
    std::error_code ec;
    fs::directory_iterator it(gameDir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // An error of its own, so that one entry whose status can't be read is skipped without
        // ending the whole listing.
        std::error_code statusError;
        if (it->is_directory(statusError) && HoldsPackage(it->path()))
            folders.push_back(it->path().filename().string());
    }
    // Directory iteration has no set order; sorting keeps the list the same each time.
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace dialogs
