// The last build's problems of each map, kept between runs: written and read
// back, damaged files, the bound on their size, the folder they live in, and
// what the Map window of a map on its own lists from them.

#include "LastProblems.h"

#include "LeakTrailFile.h"
#include "MapChecks.h"
#include "MapText.h"
#include "ScopedVariable.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace progress;
using namespace mapview;
using namespace testsupport;
using TempFolder = testsupport::ScratchFolder;
namespace fs = std::filesystem;

namespace {

// Leaves file and line at their defaults; a test that needs them sets them on the result.
Problem Make(const std::string& stage, Severity severity, const std::string& text, Place place = {})
{
    Problem problem;
    problem.stage = stage;
    problem.severity = severity;
    problem.text = text;
    problem.place = std::move(place);
    return problem;
}

// For places made of several points or tied to an entity. The brush keeps its default, and an
// entity of -1 means that none is named.
Place Points(PlaceKind kind, std::vector<Vec3> points, int entity = -1)
{
    Place place;
    place.kind = kind;
    place.entity = entity;
    place.points = std::move(points);
    return place;
}

// std::to_string writes six decimals, so 0.5 becomes 0.500000 and coordinates are compared to that
// precision.
std::string PointsText(const std::vector<Vec3>& points)
{
    std::string text;
    for (const Vec3& p : points)
        text += " (" + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + ")";
    return text;
}

// Everything a list holds, one line per group, problem and leak.
std::vector<std::string> Everything(const ProblemList& list)
{
    // Two lists are compared through these lines, so the order of groups, and of problems within a
    // group, counts as well. A field of Problem or ProblemGroup that is not written here can be
    // lost without a test noticing.
    std::vector<std::string> lines;
    for (const ProblemGroup& group : list.Groups()) {
        // The count is written apart from the problems below it, because a group can count more
        // problems than it keeps.
        lines.push_back(group.stage + (group.severity == Severity::Error ? " E " : " W ") + group.text + " x" +
                        std::to_string(group.count));
        for (const Problem& p : group.problems) {
            lines.push_back("  " + p.stage + (p.severity == Severity::Error ? " E " : " W ") + p.text + " | " +
                            std::to_string(static_cast<int>(p.place.kind)) + " " + std::to_string(p.place.entity) +
                            " " + std::to_string(p.place.brush) + PointsText(p.place.points) + " | " + p.file + ":" +
                            std::to_string(p.line));
        }
    }
    // The totals also cover problems that no group lists, so they can't be worked out from the
    // lines above.
    lines.push_back("warnings " + std::to_string(list.Count(Severity::Warning)) + ", errors " +
                    std::to_string(list.Count(Severity::Error)) + ", unlisted " + std::to_string(list.Unlisted()));
    if (list.Leak())
        lines.push_back("leak " + std::to_string(list.Leak()->entity) + " " + list.Leak()->source +
                        PointsText(list.Leak()->points));
    return lines;
}

// A map of one room: the checks warn of its missing player start.
std::string RoomWithoutStart()
{
    // One floor slab, 16 units thick, as the only brush of entity 0. The last test relies on this
    // map giving exactly one check and on brush 0 of entity 0 being there.
    return "{\n\"classname\" \"worldspawn\"\n" + maptext::BoxBrush({-256, -256, -16}, {256, 256, 0}) + "}\n";
}

// Reads the time and size of the map file at the moment of the call, so the map has to be written
// first, and saved again only afterwards if it is to count as changed.
LastBuild Build(std::int64_t builtAt, const fs::path& map)
{
    const LinFileState state = LinFileStateOf(map.string());
    return LastBuild{builtAt, state.modified, state.size};
}

} // namespace

// The folder comes from the platform's variable for settings, which is pointed at a scratch folder
// here so that the result doesn't depend on the user's own. The file name is worked out from the
// map's path alone.
TEST(LastProblems, LiveBesideTheTimingsHistoryOneFilePerMap)
{
    TempFolder config;
#ifdef _WIN32
    const ScopedVariable appData("APPDATA", config.Path().string());
#else
    const ScopedVariable xdg("XDG_CONFIG_HOME", config.Path().string());
#endif
    EXPECT_EQ(LastProblemsFolder(), config.Path() / "Kestrova" / "Orvane.problems");

    const fs::path folder = "/lists";
    const fs::path base = LastProblemsFile(folder, "/game/baseq3/maps/box.map");
    EXPECT_EQ(base.parent_path(), folder);
    // The map's name, a dash and then a part that keeps maps of the same name in different folders
    // apart.
    EXPECT_EQ(base.filename().string().substr(0, 4), "box-");
    EXPECT_EQ(base.extension(), ".problems");
    // The same name in another mod, and the same file named otherwise.
    EXPECT_NE(LastProblemsFile(folder, "/game/mymod/maps/box.map"), base);
    // "./" and the doubled slash are dropped before the name is made; otherwise one map would get
    // two lists, depending on how its path was typed.
    EXPECT_EQ(LastProblemsFile(folder, "/game/baseq3/./maps//box.map"), base);
    // Names no file name can hold are cleaned.
    const std::string odd = LastProblemsFile(folder, "/game/maps/a b\t\xC3\xA9/../dm 1*?.map").filename().string();
    EXPECT_EQ(odd.substr(0, 5), "dm_1_");
}

// Writes lists as text, parses them again and compares both through Everything, so whatever the
// format can't carry shows up as a differing line.
TEST(LastProblems, GoThereAndBack)
{
    ProblemList rich;
    Problem check = Make(kCheckStage, Severity::Warning, "no player start");
    check.file = "box.map";
    check.line = 7;
    rich.Add(check);
    // Twelve equal warnings, so that a group's count above one has to survive.
    for (int i = 0; i < 12; ++i)
        rich.Add(Make("BSP", Severity::Warning, "WARNING: Couldn't find image for shader textures/standin/missing"));
    // This text and the next differ only in the brush number and fall into one group, yet each
    // problem must keep its own text and place.
    rich.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 3: duplicate plane", Place::OfBrush(0, 3)));
    rich.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 9: duplicate plane", Place::OfBrush(0, 9)));
    rich.Add(Make("BSP", Severity::Warning, "Stand-in point", Place::OfPoint({0.5, -0.25, 128.5})));
    rich.Add(Make("BSP", Severity::Warning, "Stand-in winding",
                  Points(PlaceKind::Polygon, {{0, 0, 1}, {64, 0, 1}, {64, 64, 1}, {1e-7, 64, 1}})));
    rich.Add(Make("LIGHT", Severity::Warning, "Entity 2: light in a wall", Points(PlaceKind::Entity, {{8, 8, 8}}, 2)));
    // Tabs part the fields, line ends part the lines and the backslash starts an escape, so the
    // writer has to escape all of them for this text to come back unchanged.
    rich.Add(Make("VIS", Severity::Error, "odd\ttext\\with\r\nbreaks"));
    // The leak goes in twice: as a problem in the list and, through SetLeak, as the trail itself.
    // Neither call does the work of the other.
    LeakTrail leak{{{-30000, 0, 64}, {-128, 0, 64}, {0, 0, 40}}, 1, "box.lin"};
    rich.Add(LeakProblem(leak, "BSP"));
    rich.SetLeak(leak);

    // The severities alternate so that the totals of both have to include the seven groups that
    // find no room.
    ProblemList many; // more groups than a list holds: the rest counted
    for (std::size_t i = 0; i < ProblemList::kMaxGroups + 7; ++i)
        many.Add(Make("BSP", i % 2 ? Severity::Error : Severity::Warning, "problem " + std::to_string(i)));

    // An entity of -1 and an empty source are the values of a leak about which nothing more is
    // known, and both must come back as they are.
    ProblemList leakOnly;
    leakOnly.SetLeak(LeakTrail{{{1, 2, 3}}, -1, ""});

    const struct {
        const char* name;
        const ProblemList* list;
    } cases[] = {{"nothing found", nullptr}, {"every kind of problem", &rich}, {"too many groups", &many},
                 {"a leak alone", &leakOnly}};
    const ProblemList empty;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProblemList& list = c.list ? *c.list : empty;
        const std::string map = "/game/baseq3/maps/box.map";
        // The time of the map is above 2^53, about 9.0e15, and can't be held exactly by a double,
        // so a detour through floating point would change its last digits.
        const LastBuild build{1700000000, 1699999999123456789, 4321};
        const std::string text = LastProblemsText(map, list, build);
        const LastProblemsRead read = ParseLastProblems(text, map);
        ASSERT_TRUE(read.last) << read.problem;
        EXPECT_EQ(read.problem, "");
        EXPECT_EQ(Everything(read.last->problems), Everything(list));
        EXPECT_EQ(read.last->build.builtAt, build.builtAt);
        EXPECT_EQ(read.last->build.mapModified, build.mapModified);
        EXPECT_EQ(read.last->build.mapSize, build.mapSize);
        // Another map's list is none of this map's, and says nothing wrong.
        const LastProblemsRead other = ParseLastProblems(text, "/game/baseq3/maps/other.map");
        EXPECT_FALSE(other.last);
        EXPECT_EQ(other.problem, "");
    }
}

// Takes one good list and damages a single spot in each case. The reader must then give no list at
// all, not the part before the damage, and name the line.
TEST(LastProblems, ADamagedListSaysWhereAndIsNotUsed)
{
    const std::string map = "/game/baseq3/maps/box.map";
    ProblemList list;
    list.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 3: duplicate plane", Place::OfBrush(0, 3)));
    list.SetLeak(LeakTrail{{{1, 2, 3}, {4, 5, 6}}, 1, "box.lin"});
    const std::string good = LastProblemsText(map, list, LastBuild{1, 2, 3});
    // If the undamaged list were refused already, the cases below would pass without testing their
    // damage.
    ASSERT_TRUE(ParseLastProblems(good, map).last);
    // Changes the first match only. A text that isn't found fails the test, since a change of the
    // format would otherwise leave the list undamaged.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Looks for the newline before the text, so it matches only at the start of a line and can't
    // take out the first one. With that newline at 10 and the next at 25 it erases 15 characters,
    // 11 to 25, and leaves no empty line.
    auto withoutLine = [&good](const std::string& start) {
        std::string text = good;
        const std::size_t at = text.find("\n" + start);
        EXPECT_NE(at, std::string::npos) << start;
        return at == std::string::npos ? text : text.erase(at + 1, text.find('\n', at + 1) - at);
    };

    // The problem is only a part of the message, as the line number in front of it depends on the
    // layout of the good list. Cutting two characters removes the last newline and the character
    // before it, which is how an unfinished write would look.
    const struct {
        const char* name;
        std::string text;
        const char* problem;
    } cases[] = {
        {"empty", "", "line 1: not a list of a build's problems"},
        {"another kind of file", "box\tBSP\tdone\t1.0\n", "line 1: not a list of a build's problems"},
        {"another version", replaced("problems\t1\n", "problems\t2\n"), "line 1: a list of another version (2)"},
        {"cut before its end", good.substr(0, good.find("end\n")), "ends before its end"},
        {"cut within a line", good.substr(0, good.size() - 2), "the last line is cut short"},
        {"more after the end", good + "group\tW\t1\tBSP\tx\n", "more follows the end"},
        {"a count that is no number", replaced("group\tW\t1\t", "group\tW\tone\t"), "a group that can't be read"},
        {"a group of none", replaced("group\tW\t1\t", "group\tW\t0\t"), "a group that can't be read"},
        {"a point that is no number", replaced("point\t1\t2\t3", "point\t1\tx\t3"),
         "a point that is not three numbers"},
        {"a point of nothing", replaced("built", "point\t1\t2\t3\nbuilt"), "a point that is not three numbers"},
        {"an unknown place", replaced("problem\tbrush", "problem\tcorner"), "a problem that can't be read"},
        {"a bad escape", replaced("duplicate plane", "duplicate \\q plane"), "a group that can't be read"},
        {"an unknown line", replaced("built\t", "when\t"), "\"when\" is not what this line of the list can be"},
        {"a line twice", replaced("built\t", "file\t0\t0\nbuilt\t"), "\"file\" is not what this line"},
        {"no map", withoutLine("map\t"), "the map, its file or the time of the build is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LastProblemsRead read = ParseLastProblems(c.text, map);
        EXPECT_FALSE(read.last);
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
        // Even a list that merely ends too early must say at which line.
        EXPECT_EQ(read.problem.substr(0, 5), "line ") << read.problem;
    }

    // A problem beyond its group's count.
    std::string twice = good;
    // The tab keeps the header, which has "problems", from matching. The copied line includes its
    // newline and goes in right after the first, so two problems stand under a group that counts
    // one.
    const std::size_t problem = twice.find("problem\t");
    const std::size_t next = twice.find('\n', problem);
    twice.insert(next + 1, twice.substr(problem, next + 1 - problem));
    const LastProblemsRead read = ParseLastProblems(twice, map);
    EXPECT_FALSE(read.last);
    EXPECT_NE(read.problem.find("more problems than its group counts"), std::string::npos) << read.problem;
}

// Checks that the size of the file is bounded by leaving out places and groups, never by losing
// count of them.
TEST(LastProblems, AHundredThousandWarningsMakeASmallFile)
{
    const std::string map = "/game/baseq3/maps/huge.map";
    // Texts that differ only in the brush number end up in one group and test the bound per group;
    // the others each make a group and test the bound on the whole file.
    const struct {
        const char* name;
        bool sameText;
    } cases[] = {{"all different", false}, {"all the same", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProblemList list;
        for (int i = 0; i < 100000; ++i) {
            const std::string text = c.sameText ? "Entity 0, Brush " + std::to_string(i) + ": duplicate plane"
                                                : "WARNING: a warning that says something else, number " +
                                                      std::to_string(i) + ", with a fair amount of text after it";
            // A polygon for each warning makes the places a large part of what would have to be
            // stored.
            list.Add(Make("BSP", Severity::Warning, text,
                          Points(PlaceKind::Polygon, {{double(i), 0, 0}, {double(i), 64, 0}, {double(i), 64, 64}})));
        }
        const std::string text = LastProblemsText(map, list, LastBuild{});
        EXPECT_LE(text.size(), kMaxLastProblemsBytes);
        const LastProblemsRead read = ParseLastProblems(text, map);
        ASSERT_TRUE(read.last) << read.problem;
        const ProblemList& back = read.last->problems;
        // Every warning is counted, listed or not.
        EXPECT_EQ(back.Count(Severity::Warning), 100000u);
        std::size_t listed = 0;
        for (const ProblemGroup& group : back.Groups()) {
            // A group's count includes the problems whose places were not stored, so the counts
            // and the unlisted ones together must give 100000 again.
            listed += group.count;
            // Each listed group keeps a first place before any keeps a second.
            EXPECT_GE(group.problems.size(), 1u) << group.text;
            EXPECT_LE(group.problems.size(), kMaxStoredPerGroup);
        }
        EXPECT_EQ(listed + back.Unlisted(), 100000u);
        if (c.sameText) {
            ASSERT_EQ(back.Groups().size(), 1u);
            EXPECT_EQ(back.Groups()[0].problems.size(), kMaxStoredPerGroup);
        } else {
            // Keeps the size bound from being met by simply dropping nearly all groups.
            EXPECT_GT(back.Groups().size(), 1000u);
        }
    }

    // A trail longer than a list keeps: points spread along it, both ends kept.
    ProblemList leak;
    std::vector<Vec3> trail;
    // Each point has its index as x, so the x of a kept point tells which point of the trail it
    // was.
    for (int i = 0; i < 3 * int(kMaxStoredPoints); ++i)
        trail.push_back({double(i), 0, 0});
    leak.SetLeak(LeakTrail{trail, 3, ""});
    const LastProblemsRead read = ParseLastProblems(LastProblemsText(map, leak, LastBuild{}), map);
    ASSERT_TRUE(read.last) << read.problem;
    const std::vector<Vec3>& kept = read.last->problems.Leak()->points;
    ASSERT_EQ(kept.size(), kMaxStoredPoints);
    EXPECT_EQ(kept.front().x, 0);
    EXPECT_EQ(kept.back().x, trail.back().x);
    // Even spacing lands about one point past the middle. If 1000 of 3000 points were kept, number
    // 500 would be point 500 * 2999 / 999, about 1501, against 1500; the tolerance leaves room for
    // rounding.
    EXPECT_NEAR(kept[kMaxStoredPoints / 2].x, trail.size() / 2.0, 3.0);
}

// Storing replaces the map's earlier list and then removes the lists that were written longest
// ago, beyond kMaxLastProblemsMaps.
TEST(LastProblems, StoredWholeAndOnlyTheNewestMapsKept)
{
    TempFolder folder;
    // Neither of the two folders exists yet; the first store has to make both.
    const fs::path lists = folder / "deep" / "Orvane.problems";
    const std::string map = "/game/baseq3/maps/box.map";
    ProblemList first;
    first.Add(Make("BSP", Severity::Warning, "first"));
    ProblemList second;
    second.Add(Make("LIGHT", Severity::Error, "second"));
    ASSERT_TRUE(StoreLastProblems(lists, map, first, LastBuild{1, 0, 0}).ok);
    ASSERT_TRUE(StoreLastProblems(lists, map, second, LastBuild{2, 0, 0}).ok);
    const LastProblemsRead read = ReadLastProblems(lists, map);
    ASSERT_TRUE(read.last) << read.problem;
    EXPECT_EQ(Everything(read.last->problems), Everything(second));
    EXPECT_EQ(read.last->build.builtAt, 2);
    // Nothing but the list itself is left in the folder.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(lists))
        names.push_back(entry.path().filename().string());
    // Exactly one name: the second store wrote over the first, and no temporary file stayed
    // behind.
    EXPECT_EQ(names, std::vector<std::string>{LastProblemsFile(lists, map).filename().string()});
    // A map never built has none, and nothing is wrong.
    const LastProblemsRead none = ReadLastProblems(lists, "/game/baseq3/maps/never.map");
    EXPECT_FALSE(none.last);
    EXPECT_EQ(none.problem, "");

    // The lists of the maps built longest ago go.
    const auto now = fs::file_time_type::clock::now();
    // m0 is the oldest at 1000 hours and each next map is an hour younger. i goes up to
    // kMaxLastProblemsMaps + 4, so the age stays above zero only while that limit is below 996.
    for (std::size_t i = 0; i < kMaxLastProblemsMaps + 5; ++i) {
        const std::string other = "/game/baseq3/maps/m" + std::to_string(i) + ".map";
        WriteFile(LastProblemsFile(lists, other), LastProblemsText(other, first, LastBuild{}));
        fs::last_write_time(LastProblemsFile(lists, other), now - std::chrono::hours(1000 - i));
    }
    // Makes box.map the oldest by its file time. Its builtAt of 2 is later than the 0 of the
    // others, so it is the file time that decides who goes.
    fs::last_write_time(LastProblemsFile(lists, map), now - std::chrono::hours(2000));
    // With box.map, the numbered maps and this one there are kMaxLastProblemsMaps + 7 lists, so
    // seven must go: box.map and m0 to m5. That makes m6 the oldest one kept.
    ASSERT_TRUE(StoreLastProblems(lists, "/game/baseq3/maps/new.map", first, LastBuild{}).ok);
    std::size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(lists))
        ++count;
    EXPECT_EQ(count, kMaxLastProblemsMaps);
    EXPECT_FALSE(fs::exists(LastProblemsFile(lists, map)));
    EXPECT_FALSE(fs::exists(LastProblemsFile(lists, "/game/baseq3/maps/m5.map")));
    EXPECT_TRUE(fs::exists(LastProblemsFile(lists, "/game/baseq3/maps/m6.map")));
    EXPECT_TRUE(fs::exists(LastProblemsFile(lists, "/game/baseq3/maps/new.map")));

    // A folder that can't be made: the failure is told, nothing throws.
    WriteFile(folder / "file", "");
    // A plain file stands where the parent folder would have to be, so making the folder fails on
    // any platform.
    const platform::WriteResult failed = StoreLastProblems(folder / "file" / "lists", map, first, LastBuild{});
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.errorText, "");
}

// Goes through the states a map can be in, one after the other on the same file: never built,
// built, saved since and left with a damaged list. Each step builds on the files of the one
// before, so their order matters.
TEST(LastProblems, AMapShownOnItsOwnListsItsLastBuild)
{
    TempFolder folder;
    const fs::path lists = folder / "lists";
    const fs::path mapFile = folder / "maps" / "room.map";
    WriteFile(mapFile, RoomWithoutStart());
    // Loaded once and not again when the file is rewritten below. The later calls therefore differ
    // only in what they find on disk.
    const std::shared_ptr<const LoadedMap> map = LoadMap(mapFile.string());
    const std::vector<Problem> checks = CheckMap(*map);
    ASSERT_EQ(checks.size(), 1u); // no player start

    // Never built: the checks alone, and no note.
    MapFileProblems shown = ProblemsForMapFile(*map, lists);
    EXPECT_EQ(Everything(shown.problems), Everything(ProblemsOfMapFile(*map)));
    EXPECT_EQ(shown.note, "");

    // Built: a check of the map as it was then, the compiler's problems and the leak.
    ProblemList built;
    // Stored with the build but not to be shown: checks are made anew from the map at hand, so one
    // that has been mended since would mislead.
    built.Add(Make(kCheckStage, Severity::Error, "a check of the map before it was mended"));
    built.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 0: duplicate plane", Place::OfBrush(0, 0)));
    const LeakTrail leak{{{-4096, 0, 0}, {0, 0, -8}}, -1, "room.lin"};
    built.Add(LeakProblem(leak, "BSP"));
    built.SetLeak(leak);
    ASSERT_TRUE(StoreLastProblems(lists, mapFile.string(), built, Build(1700000000, mapFile)).ok);
    shown = ProblemsForMapFile(*map, lists);
    // The order is part of what is compared: the checks of today first, then the compiler's
    // problems in the order they were stored.
    ProblemList expected;
    expected.Add(checks);
    expected.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 0: duplicate plane", Place::OfBrush(0, 0)));
    expected.Add(LeakProblem(leak, "BSP"));
    expected.SetLeak(leak);
    EXPECT_EQ(Everything(shown.problems), Everything(expected));
    // Stops at the first digit of the year, so the result doesn't depend on the time zone.
    EXPECT_EQ(shown.note.substr(0, 26), "Problems of the build of 2");
    EXPECT_EQ(shown.note.find("changed"), std::string::npos) << shown.note;

    // The map saved since: the same list, and the note says so.
    WriteFile(mapFile, RoomWithoutStart() + "// saved again\n");
    shown = ProblemsForMapFile(*map, lists);
    EXPECT_EQ(Everything(shown.problems), Everything(expected));
    EXPECT_NE(shown.note.find("the map has changed since"), std::string::npos) << shown.note;

    // A damaged list: the map on its own, and the note tells why.
    WriteFile(LastProblemsFile(lists, mapFile.string()), "Orvane last build problems\t1\nmap\t");
    shown = ProblemsForMapFile(*map, lists);
    EXPECT_EQ(Everything(shown.problems), Everything(ProblemsOfMapFile(*map)));
    EXPECT_NE(shown.note.find("can't be read"), std::string::npos) << shown.note;
    EXPECT_NE(shown.note.find(LastProblemsFile(lists, mapFile.string()).filename().string() + ", line 2:"),
              std::string::npos)
        << shown.note;
}
