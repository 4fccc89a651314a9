/*
 * Merges problems that share a stage, a severity and a text without its prefixes into one group,
 * so a message repeated for many brushes takes one entry. Single problems and ready-made groups go
 * through the same key, which m_index maps to a position in m_groups; reordering or removing
 * groups would break those positions. The totals by severity also count problems that found no
 * room in a group.
 */
#include "ProblemList.h"

namespace mapview {
namespace {

// Takes "Entity <n>" and, when it follows, ", Brush <n>", then ": ".
bool SkipEntityPrefix(std::string_view& text)
{
    // Parsing works on a copy, so text stays whole when the prefix breaks off halfway, as in
    // "Entity 3, Brush x: ".
    std::string_view rest = text;
    auto number = [&rest] {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        rest.remove_prefix(digits);
        return digits > 0;
    };
    if (rest.substr(0, 7) != "Entity ")
        return false;
    rest.remove_prefix(7);
    if (!number())
        return false;
    if (rest.substr(0, 8) == ", Brush ") {
        rest.remove_prefix(8);
        if (!number())
            return false;
    }
    if (rest.substr(0, 2) != ": ")
        return false;
    rest.remove_prefix(2);
    text = rest;
    return true;
}

} // namespace

// "WARNING: Entity 3, Brush 12: bad plane" becomes "bad plane". The result points into the
// caller's characters and must not outlive them.
std::string_view ProblemList::GroupText(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    text = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
    for (std::string_view prefix : {"WARNING: ", "ERROR: "}) {
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
            break;
        }
    }
    SkipEntityPrefix(text);
    return text;
}

void ProblemList::Add(Problem problem)
{
    ++m_revision;
    ++m_counts[problem.severity == Severity::Error ? 1 : 0];
    // This view looks into problem.text, so the group's text is copied from it before the problem
    // is moved away at the end.
    const std::string_view text = GroupText(problem.text);
    std::string key = problem.stage;
    key += '\n';
    key += problem.severity == Severity::Error ? 'E' : 'W';
    key += text;
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        // At the limit a new text is just counted, while groups already listed go on growing.
        if (m_groups.size() >= kMaxGroups) {
            ++m_unlisted;
            return;
        }
        ProblemGroup group;
        group.stage = problem.stage;
        group.severity = problem.severity;
        group.text = std::string(text);
        // The size before push_back is the position the new group is about to take.
        found = m_index.emplace(std::move(key), m_groups.size()).first;
        m_groups.push_back(std::move(group));
    }
    ProblemGroup& group = m_groups[found->second];
    ++group.count;
    if (group.problems.size() < kMaxKept)
        group.problems.push_back(std::move(problem));
}

void ProblemList::AddGroup(ProblemGroup group)
{
    if (group.count == 0)
        return;
    ++m_revision;
    // The group's count is added, not the size of its problems, since a group keeps at most
    // kMaxKept of them.
    m_counts[group.severity == Severity::Error ? 1 : 0] += group.count;
    std::string key = group.stage;
    key += '\n';
    key += group.severity == Severity::Error ? 'E' : 'W';
    key += group.text; // already a group's text
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        if (m_groups.size() >= kMaxGroups) {
            m_unlisted += group.count;
            return;
        }
        ProblemGroup added;
        added.stage = group.stage;
        added.severity = group.severity;
        added.text = group.text;
        found = m_index.emplace(std::move(key), m_groups.size()).first;
        m_groups.push_back(std::move(added));
    }
    ProblemGroup& into = m_groups[found->second];
    into.count += group.count;
    for (Problem& problem : group.problems) {
        if (into.problems.size() >= kMaxKept)
            break;
        into.problems.push_back(std::move(problem));
    }
}

void ProblemList::AddUnlisted(Severity severity, std::size_t count)
{
    if (count == 0)
        return;
    ++m_revision;
    m_counts[severity == Severity::Error ? 1 : 0] += count;
    m_unlisted += count;
}

void ProblemList::Add(const std::vector<Problem>& problems)
{
    for (const Problem& problem : problems)
        Add(problem);
}

// A later leak replaces the earlier one, and the counts stay as they are.
void ProblemList::SetLeak(LeakTrail leak)
{
    ++m_revision;
    m_leak = std::move(leak);
}

std::size_t ProblemList::Count(Severity severity) const
{
    return m_counts[severity == Severity::Error ? 1 : 0];
}

} // namespace mapview
