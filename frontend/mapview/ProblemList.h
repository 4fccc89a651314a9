#pragma once

#include "Problem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mapview {

// Problems of one stage and severity that say the same thing, with a count.
struct ProblemGroup {
    std::string stage;
    Severity severity = Severity::Warning;
    std::string text;               // what the group's problems share (see ProblemList::GroupText)
    std::size_t count = 0;
    std::vector<Problem> problems;  // the first ones, each with its place and whole text
};

// The warnings and errors of a build, grouped, and its leak trail.
//
// Problems that say the same thing in the same stage at the same severity
// form one group: "Couldn't find image for shader textures/base_wall/concrete"
// twelve times is one group of 12; "Entity 0, Brush 3: duplicate plane" and
// "Entity 0, Brush 9: duplicate plane" are one group of two places. Groups
// keep the order in which they first came.
//
// Memory stays bounded: at most kMaxGroups groups (problems of further
// groups are only counted, in Unlisted()) and kMaxKept problems of each.
class ProblemList {
public:
    static constexpr std::size_t kMaxGroups = 5000;
    static constexpr std::size_t kMaxKept = 500;

    void Add(Problem problem);
    void Add(const std::vector<Problem>& problems);
    // A whole group as an earlier list held it (read back from a file): its
    // count, and its problems as far as kMaxKept allows; it joins a group
    // that says the same.
    void AddGroup(ProblemGroup group);
    // Problems an earlier list counted without listing them.
    void AddUnlisted(Severity severity, std::size_t count);

    // The leak trail; a later one replaces it.
    void SetLeak(LeakTrail leak);
    const std::optional<LeakTrail>& Leak() const { return m_leak; }

    const std::vector<ProblemGroup>& Groups() const { return m_groups; }
    std::size_t Count(Severity severity) const;
    // Problems counted but not listed, beyond kMaxGroups.
    std::size_t Unlisted() const { return m_unlisted; }
    bool Empty() const { return m_groups.empty() && m_unlisted == 0 && !m_leak; }

    // Goes up with every change, so a window redraws only when there is news.
    std::uint64_t Revision() const { return m_revision; }

    // What a problem's text says without its "WARNING: " or "ERROR: " and
    // without the "Entity 2, Brush 0: " or "Entity 2: " that names its place.
    static std::string_view GroupText(std::string_view text);

private:
    std::vector<ProblemGroup> m_groups;
    std::unordered_map<std::string, std::size_t> m_index;
    std::size_t m_counts[2] = {0, 0};
    std::size_t m_unlisted = 0;
    std::optional<LeakTrail> m_leak;
    std::uint64_t m_revision = 0;
};

} // namespace mapview
