/*
 * Compares, applies, captures and checks sets of build choices whose values are optional.
 * Comparing and applying share one rule: an absent value is skipped, so choices returned by
 * Applied match the same profile until one of its held values changes. Saved option entries take a
 * separate path, cut out of stored lines when a profile is captured and merged back into the old
 * lines later. The text checks return an empty string for success and otherwise a message, which
 * ValueProblems gathers into one list. Nothing here keeps state or touches a file.
 */
#include "Profile.h"

#include "BatchSyntax.h"
#include "SavedOptions.h"

namespace profiles {

// A profile that holds no values matches any choices, because each test fails only on a value that
// is present and different.
bool Matches(const Profile& profile, const BuildChoices& choices)
{
    for (std::size_t i = 0; i < build::StageCount; ++i) {
        if (profile.modes[i] && *profile.modes[i] != choices.modes[i])
            return false;
        // The texts are compared exactly, so "-fast" and " -fast" count as different;
        // NormalisedCommandText removes that difference.
        if (profile.commandTexts[i] && *profile.commandTexts[i] != choices.commandTexts[i])
            return false;
        if (profile.pauses[i] && *profile.pauses[i] != choices.pauses[i])
            return false;
    }
    if (profile.gameCmd && *profile.gameCmd != choices.gameCmd)
        return false;
    if (profile.playAfterBuild && *profile.playAfterBuild != choices.playAfterBuild)
        return false;
    if (profile.useLogging && choices.useLoggingAvailable && *profile.useLogging != choices.useLogging)
        return false;
    return true;
}

BuildChoices Applied(const Profile& profile, BuildChoices choices)
{
    for (std::size_t i = 0; i < build::StageCount; ++i) {
        if (profile.modes[i])
            choices.modes[i] = *profile.modes[i];
        if (profile.commandTexts[i])
            choices.commandTexts[i] = *profile.commandTexts[i];
        if (profile.pauses[i])
            choices.pauses[i] = *profile.pauses[i];
    }
    if (profile.gameCmd)
        choices.gameCmd = *profile.gameCmd;
    if (profile.playAfterBuild)
        choices.playAfterBuild = *profile.playAfterBuild;
    // This condition must stay the same as the one in Matches, or a profile could differ from the
    // choices right after being applied.
    if (profile.useLogging && choices.useLoggingAvailable)
        choices.useLogging = *profile.useLogging;
    return choices;
}

Profile Capture(std::string name, const BuildChoices& choices, const std::vector<std::string>& savedOptionLines)
{
    Profile profile;
    profile.name = std::move(name);
    for (std::size_t i = 0; i < build::StageCount; ++i) {
        profile.modes[i] = choices.modes[i];
        profile.commandTexts[i] = choices.commandTexts[i];
        profile.pauses[i] = choices.pauses[i];
    }
    profile.gameCmd = choices.gameCmd;
    profile.playAfterBuild = choices.playAfterBuild;
    profile.useLogging = choices.useLogging;
    // Every option stage gets a key, even when no entries are found. SavedOptionLinesWith then
    // drops that stage's old lines instead of keeping them.
    for (const char* stage : kOptionStages)
        profile.options[stage] = StageOptionEntries(savedOptionLines, stage);
    return profile;
}

std::vector<std::string> StageOptionEntries(const std::vector<std::string>& lines, std::string_view stageKey)
{
    // As the readers take a stage's lines: the padded key in the first five
    // characters, the entry from the seventh on.
    const std::string padded = options::PaddedStageKey(stageKey);
    std::vector<std::string> entries;
    for (const std::string& line : lines) {
        // The size test demands at least one character after the separator, so a bare key yields
        // no entry. "LIGHT:-fast,1" has 13 characters, more than 6, and gives "-fast,1".
        if (line.size() > padded.size() + 1 && line.compare(0, padded.size(), padded) == 0)
            entries.push_back(line.substr(padded.size() + 1));
    }
    return entries;
}

std::vector<std::string> SavedOptionLinesWith(const Profile& profile, const std::vector<std::string>& oldLines)
{
    std::vector<std::string> lines;
    // Walking the array gives stage order; the map itself would put BSPC before VIS and LIGHT.
    for (const char* stage : kOptionStages) {
        auto held = profile.options.find(stage);
        if (held == profile.options.end())
            continue;
        for (const std::string& entry : held->second)
            lines.push_back(options::PaddedStageKey(stage) + ":" + entry);
    }
    for (const std::string& line : oldLines) {
        if (line.empty())
            continue;
        bool replaced = false;
        for (const auto& [stage, entries] : profile.options)
            replaced = replaced || line.compare(0, 5, options::PaddedStageKey(stage)) == 0;
        if (!replaced)
            lines.push_back(line);
    }
    return lines;
}

std::string NormalisedCommandText(std::string_view text)
{
    // Empty text stays empty; "-fast" becomes " -fast".
    if (text.empty() || text.front() == ' ')
        return std::string(text);
    return " " + std::string(text);
}

std::string CommandTextProblem(std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return "holds a line break, which would end the batch line";
    if (!platform::KeepsLineQuoting(text))
        return "holds a double quote it never closes, which would change how the rest of the batch line is split";
    return {};
}

std::string OptionEntryProblem(std::string_view entry)
{
    // The comma must be found first, since the slices below are measured from it.
    const std::size_t comma = entry.find(',');
    if (comma == std::string_view::npos)
        return "needs an entry \"switch,value\"";
    if (entry.find_first_of("\r\n") != std::string_view::npos)
        return "holds a line break";
    // The text runs to the next comma, as the dialog reads it.
    const std::string_view text = entry.substr(comma + 1, entry.find(',', comma + 1) - comma - 1);
    if (entry.substr(0, 3) == "txt" && !platform::FitsBetweenQuotes(text))
        return "holds a double quote in the text of \"" + std::string(entry.substr(3, comma - 3)) +
               "\", which can't stand in a command line";
    if (!platform::KeepsLineQuoting(entry))
        return "holds a double quote it never closes";
    return {};
}

std::vector<std::string> ValueProblems(const Profile& profile)
{
    std::vector<std::string> problems;
    auto command = [&problems](const std::string& name, const std::optional<std::string>& text) {
        if (!text)
            return;
        const std::string problem = CommandTextProblem(*text);
        if (!problem.empty())
            problems.push_back(name + " " + problem + ": \"" + *text + "\"");
    };
    for (std::size_t i = 0; i < build::StageCount; ++i)
        command(std::string(build::StageKey(static_cast<build::Stage>(i))) + "Cmd", profile.commandTexts[i]);
    command("GAMECmd", profile.gameCmd);
    for (const auto& [stage, entries] : profile.options) {
        for (const std::string& entry : entries) {
            const std::string problem = OptionEntryProblem(entry);
            if (!problem.empty())
                problems.push_back(stage + "Options " + problem + ": \"" + entry + "\"");
        }
    }
    return problems;
}

std::string NameProblem(std::string_view name)
{
    // This must come first, as front() and back() are undefined on an empty view.
    if (name.empty())
        return "A profile needs a name.";
    if (name.front() == ' ' || name.back() == ' ')
        return "A profile's name can't start or end with a space.";
    for (char c : name) {
        if (c == '[' || c == ']')
            return "A profile's name can't hold '[' or ']'.";
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast, refusing accented names in UTF-8.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "A profile's name can't hold a control character.";
    }
    return {};
}

std::string ShownName(std::string_view name, bool changed)
{
    return changed ? std::string(name) + " *" : std::string(name);
}

} // namespace profiles
