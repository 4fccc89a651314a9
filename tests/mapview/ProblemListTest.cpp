// Grouping a build's problems: repeated texts counted, places kept per
// problem, stages and severities apart, and memory bounded.

#include "ProblemList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mapview;

namespace {

// Puts the fields together unchanged, so any prefix in the text reaches the list as given. The
// place is passed separately and is not worked out from the text here; a test that wants one must
// supply it.
Problem Make(const std::string& stage, Severity severity, const std::string& text, Place place = {})
{
    Problem problem;
    problem.stage = stage;
    problem.severity = severity;
    problem.text = text;
    problem.place = std::move(place);
    return problem;
}

// Flattens each group to one line, such as "BSP error duplicate plane x1", in the order Groups()
// returns them, so a single comparison checks order, stage, severity, text and count. Any severity
// other than Error reads as "warning".
std::vector<std::string> Summary(const ProblemList& list)
{
    std::vector<std::string> lines;
    for (const ProblemGroup& group : list.Groups())
        lines.push_back(group.stage + (group.severity == Severity::Error ? " error " : " warning ") + group.text +
                        " x" + std::to_string(group.count));
    return lines;
}

} // namespace

TEST(ProblemList, GroupText)
{
    struct Case {
        const char* text;
        const char* group;
    };
    // Prefixes can stack: in the third case the outer blanks, "WARNING:" and "Entity 3, Brush 7:"
    // all go. An entity prefix counts only in its exact form, so a brush "x" or a missing comma
    // leaves the text whole.
    const Case cases[] = {
        {"WARNING: Couldn't find image for shader textures/base_wall/concrete",
         "Couldn't find image for shader textures/base_wall/concrete"},
        {"Entity 0, Brush 12: duplicate plane", "duplicate plane"},
        {"  WARNING: Entity 3, Brush 7: mixed face contentFlags \r\n", "mixed face contentFlags"},
        {"Entity 2: light outside the world's brushes", "light outside the world's brushes"},
        {"ERROR: MAX_MAP_BRUSHES", "MAX_MAP_BRUSHES"},
        {"Entity leaked", "Entity leaked"},
        {"Entity 2, Brush x: odd", "Entity 2, Brush x: odd"},
        {"Entity 2 Brush 0: odd", "Entity 2 Brush 0: odd"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProblemList::GroupText(c.text), c.group) << c.text;
}

TEST(ProblemList, RepeatedProblemsAreCountedWithTheirPlaces)
{
    ProblemList list;
    EXPECT_TRUE(list.Empty());
    const std::uint64_t before = list.Revision();
    for (int i = 0; i < 12; ++i)
        list.Add(Make("BSP", Severity::Warning, "WARNING: Couldn't find image for shader textures/base_wall/concrete"));
    list.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 3: duplicate plane", Place::OfBrush(0, 3)));
    list.Add(Make("Check", Severity::Error, "No worldspawn entity"));
    // Joins the group begun by brush 3 although another problem came between them, so grouping
    // doesn't depend on repeats being adjacent.
    list.Add(Make("BSP", Severity::Warning, "Entity 0, Brush 9: duplicate plane", Place::OfBrush(0, 9)));
    // The same text from another stage, or as an error, is another group.
    list.Add(Make("LIGHT", Severity::Warning, "WARNING: Couldn't find image for shader textures/base_wall/concrete"));
    list.Add(Make("BSP", Severity::Error, "Entity 0, Brush 9: duplicate plane", Place::OfBrush(0, 9)));
    EXPECT_GT(list.Revision(), before);
    // Groups stand in the order their first problem was added.
    EXPECT_EQ(Summary(list), (std::vector<std::string>{
                                 "BSP warning Couldn't find image for shader textures/base_wall/concrete x12",
                                 "BSP warning duplicate plane x2",
                                 "Check error No worldspawn entity x1",
                                 "LIGHT warning Couldn't find image for shader textures/base_wall/concrete x1",
                                 "BSP error duplicate plane x1",
                             }));
    const ProblemGroup& planes = list.Groups()[1];
    ASSERT_EQ(planes.problems.size(), 2u);
    // The group's text loses its prefix, but each kept problem holds its full original text.
    EXPECT_EQ(planes.problems[0].text, "Entity 0, Brush 3: duplicate plane");
    EXPECT_EQ(planes.problems[0].place.brush, 3);
    EXPECT_EQ(planes.problems[1].place.brush, 9);
    // Counts problems, not groups: 12 + 2 + 1 warnings, and 2 errors.
    EXPECT_EQ(list.Count(Severity::Warning), 15u);
    EXPECT_EQ(list.Count(Severity::Error), 2u);
    EXPECT_FALSE(list.Empty());

    LeakTrail leak;
    leak.points = {{1, 2, 3}, {4, 5, 6}};
    leak.entity = 2;
    // Read again after the adds, so that the rise below can come only from SetLeak.
    const std::uint64_t revision = list.Revision();
    list.SetLeak(leak);
    EXPECT_GT(list.Revision(), revision);
    // Must stop the test on failure, since the next line dereferences the leak.
    ASSERT_TRUE(list.Leak());
    EXPECT_EQ(list.Leak()->entity, 2);
}

TEST(ProblemList, MemoryStaysBounded)
{
    ProblemList list;
    for (std::size_t i = 0; i < ProblemList::kMaxGroups + 10; ++i)
        list.Add(Make("BSP", Severity::Warning, "distinct " + std::to_string(i)));
    // "distinct 0" already has a group, so these repeats are still counted with the groups full.
    for (std::size_t i = 0; i < ProblemList::kMaxKept + 10; ++i)
        list.Add(Make("BSP", Severity::Warning, "distinct 0"));
    EXPECT_EQ(list.Groups().size(), ProblemList::kMaxGroups);
    EXPECT_EQ(list.Unlisted(), 10u);
    // One from the first loop plus kMaxKept + 10 repeats; the count goes on past the kept
    // problems, which stop at kMaxKept.
    EXPECT_EQ(list.Groups()[0].count, ProblemList::kMaxKept + 11);
    EXPECT_EQ(list.Groups()[0].problems.size(), ProblemList::kMaxKept);
    // The total takes in the 10 unlisted problems too: (kMaxGroups + 10) + (kMaxKept + 10).
    EXPECT_EQ(list.Count(Severity::Warning), ProblemList::kMaxGroups + ProblemList::kMaxKept + 20);
}
