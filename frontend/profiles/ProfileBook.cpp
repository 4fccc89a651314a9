/*
 * Reads a profiles text into sections and writes it back. Parsing sorts every line one of three
 * ways: it opens a section, it becomes a value of the current profile, or it is kept as raw text
 * with the section. Writing prints a profile's values first, in a fixed order, and then the lines
 * kept with it. Lookups and edits walk the same section list, so file order is the order of names.
 * The two functions at the end join this to the disk and turn failures into result fields or text
 * instead of throwing them on purpose.
 */
#include "ProfileBook.h"

#include "FileStatus.h"
#include "TextFile.h"
#include "TextUtil.h"

#include <cerrno>
#include <cstring>

namespace profiles {
namespace {

// Indexed by the numeric value of build::StageMode, for reading and writing alike, so the order of
// the words must follow the enum.
const char* const kModeWords[] = {"None", "Normal", "Custom"};

// Every line starts with ';', so on the next read the whole header lands in the first section as
// kept comments. That read also sets m_read, which stops Text() from adding the header a second
// time.
const char* const kHeader =
    "; Orvane's compile profiles: one block per profile, chosen in the main window's\n"
    "; Profile box or with `orvane --build MAP --profile NAME`. Save and Save as in\n"
    "; the menu beside the box write your own profiles into this file too.\n"
    ";\n"
    ";   [Name]\n"
    ";   BSP = None, Normal or Custom          (likewise VIS, LIGHT and BSPC)\n"
    ";   BSPCmd = \" -meta\"                     the Custom switches (VISCmd, LIGHTCmd,\n"
    ";                                         BSPCCmd; GAMECmd for the game)\n"
    ";   PauseAfterBSP = 0 or 1                (PauseAfterVis, PauseAfterLight,\n"
    ";                                         PauseAfterBSPC)\n"
    ";   PlayAfterBuild = 0 or 1\n"
    ";   UseLogging = 0 or 1\n"
    ";   BSPOptions = \"-meta,1\"                what the stage's Options dialog shows,\n"
    ";                                         one entry a line (VISOptions, ...)\n"
    ";\n"
    "; A value a profile leaves out is left as it is when the profile is chosen.\n"
    "; Double quotes keep the spaces of a value; quotes within a value come in pairs.\n"
    "; Lines starting with ';' are comments.\n";

std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank text has no first character to cut from; substr with npos as its start would throw.
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string Unquoted(const std::string& value)
{
    // A lone quote is both front and back of its text, so two characters are needed to make a
    // pair. Only the outer pair goes; quotes further in stay as written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

std::string Quoted(const std::string& value)
{
    // Nothing inside is escaped, which matches Unquoted: a"b is written as "a"b" and comes back as
    // a"b. The quotes also carry leading spaces past Trimmed.
    return "\"" + value + "\"";
}

std::optional<build::StageMode> ParseMode(const std::string& value)
{
    const std::string lower = text::LowerCase(value);
    for (int i = 0; i < 3; ++i) {
        // Takes the word in any letter case or the mode's number: "custom" and "2" both stop at i
        // = 2.
        if (lower == text::LowerCase(kModeWords[i]) || value == std::to_string(i))
            return static_cast<build::StageMode>(i);
    }
    return std::nullopt;
}

// Where a value of a profile goes.
struct Slot {
    enum Kind { Mode, Command, GameCommand, Pause, Play, Logging, Options } kind;
    int index = 0; // stage index, or the option stage's index
};

// Finds the place for a value name, in any letter case. Names are compared whole, which keeps the
// stages BSP and BSPC apart: "bspcmd" is the command of BSP, "bspc" the mode of BSPC and "bspccmd"
// the command of BSPC.
std::optional<Slot> SlotNamed(const std::string& name)
{
    const std::string lower = text::LowerCase(name);
    for (int i = 0; i < build::StageCount; ++i) {
        const std::string key = text::LowerCase(build::StageKey(static_cast<build::Stage>(i)));
        if (lower == key)
            return Slot{Slot::Mode, i};
        if (lower == key + "cmd")
            return Slot{Slot::Command, i};
        if (lower == text::LowerCase(kPauseNames[static_cast<std::size_t>(i)]))
            return Slot{Slot::Pause, i};
    }
    for (std::size_t i = 0; i < kOptionStages.size(); ++i) {
        if (lower == text::LowerCase(kOptionStages[i]) + "options")
            return Slot{Slot::Options, static_cast<int>(i)};
    }
    if (lower == "gamecmd")
        return Slot{Slot::GameCommand, 0};
    if (lower == "playafterbuild")
        return Slot{Slot::Play, 0};
    if (lower == "uselogging")
        return Slot{Slot::Logging, 0};
    return std::nullopt;
}

// Takes one "Name = value" line into the profile; the problem's text when it
// can't. A line whose value can't be read is told as such wherever it
// stands, before and after a good line of the same name, and never counts
// as the value's first line.
std::string TakeValue(Profile& profile, const std::string& line, std::vector<std::string>& seen)
{
    // The first '=' splits the line, so a value may hold more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return "\"" + line + "\" is no \"Name = value\" line.";
    const std::string name = Trimmed(std::string_view(line).substr(0, equals));
    const std::string written = Trimmed(std::string_view(line).substr(equals + 1));
    const std::optional<Slot> slot = SlotNamed(name);
    if (!slot)
        return "\"" + name + "\" is no value a profile holds.";
    // Has to look at the text before Unquoted, which leaves an unpaired quote in place and would
    // let it pass as part of the value. The size test catches a value that is a single quote.
    if (!written.empty() && written.front() == '"' && (written.size() < 2 || written.back() != '"'))
        return name + " opens a double quote it never closes (" + written + ").";
    const std::string value = Unquoted(written);
    auto told = [&](const std::string& problem) { return name + " " + problem + ": \"" + value + "\"."; };

    // Filled by the first switch and used by the second. Every check of the value returns before
    // the profile or seen is touched, so a refused line leaves both as they were.
    std::optional<build::StageMode> mode;
    std::optional<bool> state;
    switch (slot->kind) {
    case Slot::Mode:
        mode = ParseMode(value);
        if (!mode)
            return name + " must be None, Normal or Custom, not \"" + value + "\".";
        break;
    case Slot::Command:
    case Slot::GameCommand:
        if (std::string problem = CommandTextProblem(value); !problem.empty())
            return told(problem);
        break;
    case Slot::Pause:
    case Slot::Play:
    case Slot::Logging: {
        const std::string lower = text::LowerCase(value);
        if (lower != "0" && lower != "1" && lower != "true" && lower != "false")
            return name + " must be 0 or 1, not \"" + value + "\".";
        state = lower == "1" || lower == "true";
        break;
    }
    case Slot::Options:
        // An empty entry is valid and skips the entry check: it says that the stage has no
        // options.
        if (value.empty())
            break;
        if (std::string problem = OptionEntryProblem(value); !problem.empty())
            return told(problem);
        break;
    }

    const std::string lowerName = text::LowerCase(name);
    // Option entries repeat by design, one a line. Any other name counts once per profile,
    // compared in lower case, so "bsp" after "BSP" is a repeat.
    if (slot->kind != Slot::Options) {
        for (const std::string& earlier : seen) {
            if (earlier == lowerName)
                return name + " is given twice in the profile \"" + profile.name + "\"; the first one counts.";
        }
        seen.push_back(lowerName);
    }
    const std::size_t i = static_cast<std::size_t>(slot->index);
    switch (slot->kind) {
    case Slot::Mode:
        profile.modes[i] = *mode;
        break;
    case Slot::Command:
        profile.commandTexts[i] = NormalisedCommandText(value);
        break;
    case Slot::GameCommand:
        profile.gameCmd = NormalisedCommandText(value);
        break;
    case Slot::Pause:
        profile.pauses[i] = state;
        break;
    case Slot::Play:
        profile.playAfterBuild = state;
        break;
    case Slot::Logging:
        profile.useLogging = state;
        break;
    case Slot::Options: {
        // The lookup by itself creates the stage's list, even for an empty value. An empty list
        // (no options) thus stays distinct from a missing one (nothing said about the stage), and
        // WriteProfile keeps the two apart.
        std::vector<std::string>& entries = profile.options[kOptionStages[i]];
        if (!value.empty())
            entries.push_back(value);
        break;
    }
    }
    return {};
}

// Writes only the values that are set, since a missing line means "leave as it is". The order is
// fixed here and doesn't depend on the order in which the lines were read.
void WriteProfile(std::string& out, const Profile& profile)
{
    out += "[" + profile.name + "]\n";
    auto line = [&out](const std::string& name, const std::string& value) { out += name + " = " + value + "\n"; };
    for (std::size_t i = 0; i < build::StageCount; ++i) {
        const std::string key = build::StageKey(static_cast<build::Stage>(i));
        if (profile.modes[i])
            line(key, kModeWords[static_cast<int>(*profile.modes[i])]);
        if (profile.commandTexts[i])
            line(key + "Cmd", Quoted(*profile.commandTexts[i]));
    }
    if (profile.gameCmd)
        line("GAMECmd", Quoted(*profile.gameCmd));
    for (std::size_t i = 0; i < build::StageCount; ++i) {
        if (profile.pauses[i])
            line(kPauseNames[i], *profile.pauses[i] ? "1" : "0");
    }
    if (profile.playAfterBuild)
        line("PlayAfterBuild", *profile.playAfterBuild ? "1" : "0");
    if (profile.useLogging)
        line("UseLogging", *profile.useLogging ? "1" : "0");
    for (const char* stage : kOptionStages) {
        auto held = profile.options.find(stage);
        if (held == profile.options.end())
            continue;
        // An empty list still needs one line, or the next read would take the stage as not
        // mentioned.
        if (held->second.empty())
            line(std::string(stage) + "Options", Quoted(""));
        for (const std::string& entry : held->second)
            line(std::string(stage) + "Options", Quoted(entry));
    }
}

} // namespace

std::string ProfileProblem::Text() const
{
    return "line " + std::to_string(line) + ": " + message;
}

ProfileBook ProfileBook::Parse(std::string_view text)
{
    ProfileBook book;
    // The section for text before the first name. It is there even when it stays empty, so back()
    // below has something to return.
    book.m_sections.push_back(Section{});
    std::vector<std::string> seen; // value names given in the current profile
    // True from a refused name line up to the next line starting with '['. Lines between are kept
    // without a report of their own, as the name line's report covers the block.
    bool inRawBlock = false;
    int number = 0;
    for (const std::string& raw : platform::SplitLines(std::string(text))) {
        ++number;
        const std::string line = Trimmed(raw);
        book.m_read = book.m_read || !line.empty();
        // Refers into m_sections, so it must not be used after the push_back below, which may move
        // the sections.
        Section& current = book.m_sections.back();
        auto problem = [&](std::string message) {
            book.m_problems.push_back(ProfileProblem{number, std::move(message)});
        };
        if (!line.empty() && line.front() == '[') {
            // "[Quick test]" has 12 characters, and substr(1, 10) gives the name. Spaces just
            // inside the brackets stay part of it. A lone "[" doesn't end in ']' and never gets to
            // the subtraction.
            const std::string name = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string();
            Section section;
            std::string nameProblem =
                line.back() == ']' ? NameProblem(name) : "A profile's name ends with ']'.";
            // Find sees accepted profiles only, so a name that was refused earlier doesn't block a
            // later block.
            if (nameProblem.empty() && book.Find(name))
                nameProblem = "There is a profile named \"" + name + "\" already; the first one counts.";
            inRawBlock = !nameProblem.empty();
            if (inRawBlock) {
                problem("\"" + line + "\": " + nameProblem + " Its block is kept as it stands.");
                // Without a profile there is nothing to print the name line from, so it is kept as
                // the block's first raw line.
                section.lines.push_back(raw);
            } else {
                section.profile = Profile{};
                section.profile->name = name;
            }
            // Repeats are judged within one profile; the next may give the same names again.
            seen.clear();
            book.m_sections.push_back(std::move(section));
            continue;
        }
        if (line.empty()) {
            // Blank lines are where the writer puts them, except in text
            // kept as it was read.
            if (!current.profile)
                current.lines.push_back(raw);
            continue;
        }
        if (line.front() == ';' || inRawBlock) {
            current.lines.push_back(raw);
            continue;
        }
        // Only the first section gets here, as lines of a refused block were taken above.
        if (!current.profile) {
            problem("\"" + line +
                    "\" stands outside a profile; a profile starts with its name in brackets. The line is kept as "
                    "it stands.");
            current.lines.push_back(raw);
            continue;
        }
        const std::string taken = TakeValue(*current.profile, line, seen);
        if (!taken.empty()) {
            problem(taken + " The line is kept as it stands.");
            current.lines.push_back(raw);
        }
    }
    // Blank lines at the end of kept text would pile up with each rewrite.
    for (Section& section : book.m_sections) {
        // A profile's section never receives blank lines. Kept text does: the blank line Text()
        // puts before the next section reads back as the end of this one.
        if (section.profile)
            continue;
        while (!section.lines.empty() && Trimmed(section.lines.back()).empty())
            section.lines.pop_back();
    }
    return book;
}

std::string ProfileBook::Text() const
{
    std::string out;
    if (!m_read)
        out = kHeader;
    for (const Section& section : m_sections) {
        // One blank line between sections, none at the very top. The first section is skipped when
        // it holds nothing, so it leaves no stray blank line.
        if (!out.empty() && (section.profile || !section.lines.empty()))
            out += "\n";
        if (section.profile)
            WriteProfile(out, *section.profile);
        for (const std::string& line : section.lines)
            out += line + "\n";
    }
    return out;
}

std::vector<std::string> ProfileBook::Names() const
{
    std::vector<std::string> names;
    for (const Section& section : m_sections) {
        if (section.profile)
            names.push_back(section.profile->name);
    }
    return names;
}

// The pointer leads into the book's own section list. It may dangle once Put adds a profile or
// Remove takes one out.
const Profile* ProfileBook::Find(std::string_view name) const
{
    for (const Section& section : m_sections) {
        if (section.profile && section.profile->name == name)
            return &*section.profile;
    }
    return nullptr;
}

void ProfileBook::Put(const Profile& profile)
{
    for (Section& section : m_sections) {
        if (section.profile && section.profile->name == profile.name) {
            // Only the profile is replaced; the section's kept comments and unread lines stay with
            // it.
            section.profile = profile;
            return;
        }
    }
    Section section;
    section.profile = profile;
    m_sections.push_back(std::move(section));
}

bool ProfileBook::Remove(std::string_view name)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (it->profile && it->profile->name == name) {
            // The lines kept in the profile's block go with it. Erasing invalidates the iterator,
            // so the loop must end here.
            m_sections.erase(it);
            return true;
        }
    }
    return false;
}

ProfileBookRead ReadProfileBook(const std::filesystem::path& file)
{
    ProfileBookRead result;
    const platform::FileStatus status = platform::StatusOf(file);
    if (!status.Found()) {
        // A file that isn't there is no failure: ok stays true, exists stays false and the book is
        // empty, so writing it later starts with the header.
        if (status.errorNumber == ENOENT)
            return result;
        result.ok = false;
        result.errorNumber = status.errorNumber;
        result.errorText = std::strerror(status.errorNumber);
        return result;
    }
    result.exists = true;
    // Whatever isn't a regular file is reported as EISDIR, not directories alone.
    if (status.kind != platform::FileKind::Regular) {
        result.ok = false;
        result.errorNumber = EISDIR;
        result.errorText = std::strerror(EISDIR);
        return result;
    }
    platform::TextLines read = platform::ReadTextLines(file);
    if (!read.ok) {
        result.ok = false;
        result.errorNumber = read.errorNumber;
        result.errorText = read.errorText;
        return result;
    }
    std::string text;
    for (const std::string& line : read.lines)
        text += line + "\n";
    // Lines that Parse could not read don't clear ok; a caller finds them in the book's
    // Problems().
    result.book = ProfileBook::Parse(text);
    return result;
}

std::string WriteProfileBook(const std::filesystem::path& file, const ProfileBook& book)
{
    const platform::FileStatus status = platform::StatusOf(file);
    // Needs its own check, because a rename asks for write permission on the folder and not on the
    // file it replaces, so a read-only file would be overwritten. A file that doesn't exist yet
    // passes on to the write.
    if (status.Found() && status.writeMarksClear)
        return std::string(std::strerror(EACCES)) + ": " + file.string();
    const platform::WriteResult written = platform::WriteFileAtomically(file, book.Text());
    if (!written.ok)
        return written.errorText + ": " + file.string();
    return {};
}

} // namespace profiles
