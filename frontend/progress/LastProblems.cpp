/*
 * Keeps the problems of a map's last build as tab-separated text, and joins them with fresh checks
 * when a map file is shown. StoreLastProblems writes what LastProblemsText composes;
 * ReadLastProblems hands the file to ParseLastProblems, which accepts the same kinds of line.
 * Writer and parser therefore have to change together: first line, field order and place names.
 * The text is kept under a size limit by leaving problems out. A read gives a list, an error text,
 * or neither when there is no list for the map, and ProblemsForMapFile builds on that result.
 */
#include "LastProblems.h"

#include "FileBytes.h"
#include "LeakTrailFile.h"
#include "MapChecks.h"
#include "PerMapFiles.h"
#include "StageHistory.h"
#include "TextUtil.h"
#include "TimeParts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace progress {
namespace {

// ParseLastProblems compares the name and the 1 after the tab on its own, not through this
// constant, so a new format number has to be set in both places.
constexpr std::string_view kFirstLine = "Orvane last build problems\t1";

// At most kMaxStoredText bytes, cut before a character that goes on in
// the bytes after it.
std::string_view Bounded(std::string_view text)
{
    if (text.size() <= kMaxStoredText)
        return text;
    std::size_t cut = kMaxStoredText;
    // text[cut] is the first byte left out, and it exists because the text is longer than the
    // limit. While it has the form 10xxxxxx, a UTF-8 character is being split, so the cut moves
    // back to that character's first byte and drops it whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string Number(double value)
{
    char text[64];
    // Without a format argument to_chars gives the shortest text that reads back as the same
    // double, whatever the locale, so 0.1 is stored as "0.1" and stays exact.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

// The points, or as many spread along them, the first and the last among them.
std::vector<mapview::Vec3> Kept(const std::vector<mapview::Vec3>& points)
{
    if (points.size() <= kMaxStoredPoints)
        return points;
    std::vector<mapview::Vec3> kept;
    kept.reserve(kMaxStoredPoints);
    // Spreads the indices evenly over the points. Were the limit 5, 9 points would give a step of
    // 8 / 4 = 2 and the indices 0, 2, 4, 6, 8; the min below keeps rounding from going past the
    // last point.
    const double step = static_cast<double>(points.size() - 1) / static_cast<double>(kMaxStoredPoints - 1);
    for (std::size_t i = 0; i < kMaxStoredPoints; ++i)
        kept.push_back(points[std::min(points.size() - 1, static_cast<std::size_t>(std::lround(i * step)))]);
    return kept;
}

std::string PointLines(const std::vector<mapview::Vec3>& points)
{
    std::string lines;
    for (const mapview::Vec3& p : Kept(points))
        lines += "point\t" + Number(p.x) + "\t" + Number(p.y) + "\t" + Number(p.z) + "\n";
    return lines;
}

// Indexed by the value of PlaceKind, and ParseLastProblems turns a name's index back into the
// kind, so the order has to be that of the enum. Renaming an entry makes lists stored with the old
// name unreadable.
constexpr const char* kPlaceNames[] = {"none", "brush", "entity", "point", "polygon", "trail"};

bool SamePoints(const std::vector<mapview::Vec3>& a, const std::vector<mapview::Vec3>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const mapview::Vec3& p, const mapview::Vec3& q) {
        return p.x == q.x && p.y == q.y && p.z == q.z;
    });
}

// A problem's line and its place's points; the leak's own trail, which its
// problem's place repeats, is written once, with the leak.
std::string ProblemLines(const mapview::Problem& problem, const std::optional<mapview::LeakTrail>& leak)
{
    const mapview::Place& place = problem.place;
    // Compared on the full points, before PointLines thins them. The problem is then written as a
    // trail with no points, which flushGroup in ParseLastProblems takes as the sign to copy the
    // leak's.
    const bool leakTrail = place.kind == mapview::PlaceKind::Trail && leak && SamePoints(place.points, leak->points);
    return "problem\t" + std::string(kPlaceNames[static_cast<int>(place.kind)]) + "\t" +
           std::to_string(place.entity) + "\t" + std::to_string(place.brush) + "\t" + std::to_string(problem.line) +
           "\t" + text::FieldEscaped(Bounded(problem.file)) + "\t" + text::FieldEscaped(Bounded(problem.text)) + "\n" +
           (leakTrail ? std::string() : PointLines(place.points));
}

// Problems of that severity the list counted without listing them.
std::size_t UnlistedOf(const mapview::ProblemList& list, mapview::Severity severity)
{
    std::size_t listed = 0;
    for (const mapview::ProblemGroup& group : list.Groups()) {
        if (group.severity == severity)
            listed += group.count;
    }
    const std::size_t all = list.Count(severity);
    // The counts are unsigned, so the difference is taken only when it is positive: 12 counted and
    // 10 in groups gives 2, while 10 and 12 gives 0 instead of wrapping round.
    return all > listed ? all - listed : 0;
}

// Lines split off the text one at a time; the last one must end in a line feed.
class Lines {
public:
    explicit Lines(std::string_view text)
        : m_rest(text)
    {
    }

    // The fields are views into the text given to the constructor, which has to outlive them. An
    // empty line gives one empty field, and a line with n tabs gives n + 1.
    bool Next(std::vector<std::string_view>& fields)
    {
        // Counted either way: a line that isn't there is the one at fault.
        ++m_number;
        const std::size_t end = m_rest.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view line = m_rest.substr(0, end);
        m_rest.remove_prefix(end + 1);
        fields.clear();
        for (;;) {
            const std::size_t tab = line.find('\t');
            fields.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos)
                break;
            line.remove_prefix(tab + 1);
        }
        return true;
    }

    int Number() const { return m_number; }
    bool AtEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
    int m_number = 0;
};

template <typename T>
bool ParseInteger(std::string_view text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseNumber(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also takes "inf" and "nan", which are no use as coordinates, hence the check for
    // a finite value.
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

std::string FileName(const std::filesystem::path& path)
{
    return path.filename().string();
}

// The map's path as both the builds and the map list name it.
std::string Normalised(const std::string& mapPath)
{
    return platform::NormalisedMapPath(mapPath);
}

std::string TimeText(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local {};
    char text[64] = {};
    if (!platform::LocalTimeParts(time, local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
        return "an unknown time";
    return text;
}

} // namespace

std::filesystem::path LastProblemsFolder()
{
    return StageHistoryPath().parent_path() / "Orvane.problems";
}

// Two maps can end up with the same file name here, which is why the list holds the map's path and
// ParseLastProblems compares it.
std::filesystem::path LastProblemsFile(const std::filesystem::path& folder, const std::string& mapPath)
{
    return platform::PerMapFile(folder, mapPath, ".problems");
}

// Fills the text in order of importance: the head and the leak, then the groups with their first
// problems, then further problems while there is room. A group's line keeps its full count even
// when fewer of its problems follow.
std::string LastProblemsText(const std::string& mapPath, const mapview::ProblemList& list, const LastBuild& build)
{
    std::string head = std::string(kFirstLine) + "\n";
    head += "map\t" + text::FieldEscaped(Normalised(mapPath)) + "\n";
    head += "built\t" + std::to_string(build.builtAt) + "\n";
    head += "file\t" + std::to_string(build.mapModified) + "\t" + std::to_string(build.mapSize) + "\n";
    if (const std::optional<mapview::LeakTrail>& leak = list.Leak()) {
        head += "leak\t" + std::to_string(leak->entity) + "\t" + text::FieldEscaped(Bounded(leak->source)) + "\n";
        head += PointLines(leak->points);
    }
    // The end: the problems not listed, then "end"; room is kept for it.
    constexpr std::size_t kTailRoom = 64;
    // The longest tail is "unlisted", two tabs, two counts of up to 20 digits and a line feed, 51
    // bytes, then "end" and its line feed, 4 more: 55 of the 64 bytes.
    const std::size_t room = kMaxLastProblemsBytes - kTailRoom;

    // Every group, with its first problem, as long as they fit; those after
    // the first that doesn't are counted as not listed.
    const std::vector<mapview::ProblemGroup>& groups = list.Groups();
    std::vector<std::string> groupLines;
    std::vector<std::vector<std::string>> problemLines;
    std::size_t size = head.size();
    std::size_t unlisted[2] = {UnlistedOf(list, mapview::Severity::Warning),
                               UnlistedOf(list, mapview::Severity::Error)};
    bool full = false;
    for (const mapview::ProblemGroup& group : groups) {
        std::string line = "group\t" + std::string(group.severity == mapview::Severity::Error ? "E" : "W") + "\t" +
                           std::to_string(group.count) + "\t" + text::FieldEscaped(Bounded(group.stage)) + "\t" +
                           text::FieldEscaped(Bounded(group.text)) + "\n";
        std::string first = group.problems.empty() ? std::string() : ProblemLines(group.problems.front(), list.Leak());
        // Once set, `full` stays set, even for a later group small enough to fit. That keeps the
        // stored groups a run from the front, so groupLines[g] belongs to groups[g] in the loop
        // below.
        full = full || size + line.size() + first.size() > room;
        if (full) {
            unlisted[group.severity == mapview::Severity::Error ? 1 : 0] += group.count;
            continue;
        }
        size += line.size() + first.size();
        groupLines.push_back(std::move(line));
        problemLines.emplace_back();
        if (!first.empty())
            problemLines.back().push_back(std::move(first));
    }

    // Then more of each group's problems, a second of each before any third.
    for (std::size_t depth = 1; depth < kMaxStoredPerGroup; ++depth) {
        bool more = false;
        for (std::size_t g = 0; g < groupLines.size(); ++g) {
            const std::vector<mapview::Problem>& problems = groups[g].problems;
            // A group goes on only while all its earlier problems were stored, so what is kept is
            // a run from its front without gaps. If its second problem (depth 1) did not fit, its
            // size is still 1 at depth 2 and it is passed over, while other groups may still use
            // the room.
            if (depth >= problems.size() || problemLines[g].size() != depth)
                continue;
            std::string lines = ProblemLines(problems[depth], list.Leak());
            if (size + lines.size() > room)
                continue;
            size += lines.size();
            problemLines[g].push_back(std::move(lines));
            more = true;
        }
        if (!more)
            break;
    }

    std::string text = std::move(head);
    text.reserve(size + kTailRoom);
    for (std::size_t g = 0; g < groupLines.size(); ++g) {
        text += groupLines[g];
        for (const std::string& lines : problemLines[g])
            text += lines;
    }
    if (unlisted[0] + unlisted[1] > 0)
        text += "unlisted\t" + std::to_string(unlisted[0]) + "\t" + std::to_string(unlisted[1]) + "\n";
    text += "end\n";
    return text;
}

LastProblemsRead ParseLastProblems(std::string_view text, const std::string& mapPath)
{
    LastProblemsRead read;
    Lines lines(text);
    std::vector<std::string_view> fields;
    auto fail = [&read, &lines](const std::string& what) {
        read.last.reset();
        read.problem = "line " + std::to_string(lines.Number()) + ": " + what;
        return read;
    };
    if (!lines.Next(fields) || fields.size() != 2 || fields[0] != "Orvane last build problems")
        return fail("not a list of a build's problems");
    if (fields[1] != "1")
        return fail("a list of another version (" + std::string(fields[1]) + ")");

    LastProblems last;
    bool haveMap = false;
    bool sameMap = false;
    bool haveBuilt = false;
    bool haveFile = false;
    std::optional<mapview::LeakTrail> leak;
    std::optional<mapview::ProblemGroup> group;
    std::vector<mapview::Vec3>* points = nullptr; // where "point" lines go
    std::size_t unlisted[2] = {0, 0};
    std::string field;
    auto flushGroup = [&] {
        if (!group)
            return;
        // A trail without points of its own is the leak's.
        for (mapview::Problem& problem : group->problems) {
            if (leak && problem.place.kind == mapview::PlaceKind::Trail && problem.place.points.empty())
                problem.place.points = leak->points;
        }
        last.problems.AddGroup(std::move(*group));
        group.reset();
    };
    for (;;) {
        if (!lines.Next(fields))
            return fail(lines.AtEnd() ? "the list ends before its end" : "the last line is cut short");
        const std::string_view kind = fields[0];
        if (kind == "end" && fields.size() == 1) {
            if (!lines.AtEnd())
                return fail("more follows the end");
            break;
        }
        if (kind == "point" && fields.size() == 4) {
            mapview::Vec3 p;
            if (!points || !ParseNumber(fields[1], p.x) || !ParseNumber(fields[2], p.y) || !ParseNumber(fields[3], p.z))
                return fail("a point that is not three numbers after a leak or a problem");
            if (points->size() >= kMaxStoredPoints)
                return fail("more points than a list keeps");
            points->push_back(p);
            continue;
        }
        // Any other kind of line ends the run of points, so points have to follow their leak or
        // problem directly. It also keeps the pointer from dangling: adding a problem may move the
        // group's vector, and flushGroup moves the group away; the pointer is set anew after each
        // problem is added.
        points = nullptr;
        if (kind == "map" && fields.size() == 2 && !haveMap) {
            if (!text::FieldUnescaped(fields[1], field))
                return fail("a map path that can't be read");
            haveMap = true;
            // Another map's path is no failure at this point: the rest of the list is still
            // checked, so a damaged list is reported even when it belongs to another map.
            sameMap = field == Normalised(mapPath);
        } else if (kind == "built" && fields.size() == 2 && !haveBuilt) {
            if (!ParseInteger(fields[1], last.build.builtAt))
                return fail("a build time that is not a number");
            haveBuilt = true;
        } else if (kind == "file" && fields.size() == 3 && !haveFile) {
            if (!ParseInteger(fields[1], last.build.mapModified) || !ParseInteger(fields[2], last.build.mapSize))
                return fail("a map file's time or size that is not a number");
            haveFile = true;
        } else if (kind == "leak" && fields.size() == 3 && !leak && !group) {
            // Taken once and only before the first group, because flushGroup needs the leak's
            // points for trails stored without their own. A leak line after a group falls through
            // to the error at the end of the chain.
            leak.emplace();
            if (!ParseInteger(fields[1], leak->entity) || !text::FieldUnescaped(fields[2], leak->source))
                return fail("a leak that can't be read");
            points = &leak->points;
        } else if (kind == "group" && fields.size() == 5) {
            flushGroup();
            group.emplace();
            if ((fields[1] != "W" && fields[1] != "E") || !ParseInteger(fields[2], group->count) || group->count == 0 ||
                !text::FieldUnescaped(fields[3], group->stage) || !text::FieldUnescaped(fields[4], group->text))
                return fail("a group that can't be read");
            group->severity = fields[1] == "E" ? mapview::Severity::Error : mapview::Severity::Warning;
        } else if (kind == "problem" && fields.size() == 7 && group) {
            // Fewer problems than the count are fine, since the writer leaves out those that don't
            // fit. With a count of 3, a fourth problem fails; with a large count,
            // kMaxStoredPerGroup is the limit.
            if (group->problems.size() >= std::min(group->count, kMaxStoredPerGroup))
                return fail("more problems than its group counts");
            mapview::Problem problem;
            problem.stage = group->stage;
            problem.severity = group->severity;
            const auto name = std::find(std::begin(kPlaceNames), std::end(kPlaceNames), fields[1]);
            if (name == std::end(kPlaceNames) || !ParseInteger(fields[2], problem.place.entity) ||
                !ParseInteger(fields[3], problem.place.brush) || !ParseInteger(fields[4], problem.line) ||
                !text::FieldUnescaped(fields[5], problem.file) || !text::FieldUnescaped(fields[6], problem.text))
                return fail("a problem that can't be read");
            problem.place.kind = static_cast<mapview::PlaceKind>(name - std::begin(kPlaceNames));
            group->problems.push_back(std::move(problem));
            points = &group->problems.back().place.points;
        } else if (kind == "unlisted" && fields.size() == 3) {
            if (!ParseInteger(fields[1], unlisted[0]) || !ParseInteger(fields[2], unlisted[1]))
                return fail("a count of problems not listed that is not a number");
        } else {
            return fail("\"" + std::string(kind.substr(0, 40)) + "\" is not what this line of the list can be");
        }
    }
    if (!haveMap || !haveBuilt || !haveFile)
        return fail("the map, its file or the time of the build is missing");
    flushGroup();
    // Given back with neither a list nor an error, the same as for a map without a stored list.
    if (!sameMap)
        return {}; // the list of another map that gives the same file name
    // Has to come after the last flushGroup, which copies points from the leak that is moved away
    // here.
    if (leak)
        last.problems.SetLeak(std::move(*leak));
    last.problems.AddUnlisted(mapview::Severity::Warning, unlisted[0]);
    last.problems.AddUnlisted(mapview::Severity::Error, unlisted[1]);
    read.last = std::move(last);
    return read;
}

platform::WriteResult StoreLastProblems(const std::filesystem::path& folder, const std::string& mapPath,
                                        const mapview::ProblemList& problems, const LastBuild& build)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = LastProblemsFile(folder, mapPath);
    platform::WriteResult written = platform::WriteFileAtomically(file, LastProblemsText(mapPath, problems, build));
    if (!written.ok)
        return written;

    // The lists of the maps built longest ago go.
    platform::RemoveOldestPerMapFiles(folder, ".problems", kMaxLastProblemsMaps, file);
    return written;
}

LastProblemsRead ReadLastProblems(const std::filesystem::path& folder, const std::string& mapPath)
{
    const std::filesystem::path file = LastProblemsFile(folder, mapPath);
    std::error_code ec;
    // No stored list is a normal case: neither `last` nor `problem` is set. With the error code,
    // exists doesn't throw, and a path that can't be looked at counts as missing too.
    if (!std::filesystem::exists(file, ec))
        return {};
    // Twice what is written: a list this long was not written by a build.
    const mapview::FileBytes bytes = mapview::ReadFileBytes(file.string(), 2 * kMaxLastProblemsBytes);
    LastProblemsRead read;
    if (!bytes.ok) {
        read.problem = FileName(file) + ": " + bytes.error;
        return read;
    }
    read = ParseLastProblems(bytes.bytes, mapPath);
    if (!read.problem.empty())
        read.problem = FileName(file) + ", " + read.problem;
    return read;
}

MapFileProblems ProblemsForMapFile(const mapview::LoadedMap& map, const std::filesystem::path& folder,
                                   const std::vector<mapview::Problem>& assets)
{
    MapFileProblems shown;
    LastProblemsRead read = ReadLastProblems(folder, map.path);
    // Without a usable list the map file's own problems and the assets are shown. The note is set
    // only when a list is there but can't be read, so a map with no stored list gets none.
    if (!read.last) {
        shown.problems = mapview::ProblemsOfMapFile(map);
        shown.problems.Add(assets);
        if (!read.problem.empty())
            shown.note = "The problems of the map's last build can't be read (" + read.problem + ")";
        return shown;
    }
    // The checks see the map as it is now; the compiler's problems are the build's.
    shown.problems.Add(mapview::CheckMap(map));
    shown.problems.Add(assets);
    const mapview::ProblemList& built = read.last->problems;
    for (const mapview::ProblemGroup& group : built.Groups()) {
        // The build's own check problems are left out: CheckMap has just made them afresh, and
        // they would show twice.
        if (group.stage != mapview::kCheckStage)
            shown.problems.AddGroup(group);
    }
    // Measured on the stored list, not on `shown`: the check groups skipped above still count as
    // listed there, so they don't come back as unlisted ones.
    for (mapview::Severity severity : {mapview::Severity::Warning, mapview::Severity::Error})
        shown.problems.AddUnlisted(severity, UnlistedOf(built, severity));
    if (built.Leak())
        shown.problems.SetLeak(*built.Leak());

    const mapview::LinFileState now = mapview::LinFileStateOf(map.path);
    const LastBuild& build = read.last->build;
    const bool changed = !now.exists || now.modified != build.mapModified || now.size != build.mapSize;
    shown.note = "Problems of the build of " + TimeText(read.last->build.builtAt);
    if (changed)
        shown.note += "; the map has changed since (the checks are of the map as it is now)";
    return shown;
}

} // namespace progress
