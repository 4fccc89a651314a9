/*
 * Collects batch paths in a vector that holds at least one entry at all times, so Add can look at
 * the front without testing for an empty list.
 */
#include "MadeBatchList.h"

#include <algorithm>

namespace build {

MadeBatchList::MadeBatchList()
{
    Clear();
}

void MadeBatchList::Clear()
{
    m_entries.assign(1, std::string());
}

void MadeBatchList::Add(const std::string& path)
{
    if (std::find(m_entries.begin(), m_entries.end(), path) != m_entries.end())
        return;
    // An empty front means no path has been added yet.
    if (m_entries.front().empty())
        m_entries.front() = path;
    else
        m_entries.push_back(path);
}

std::vector<std::string> MadeBatchList::Paths() const
{
    std::vector<std::string> paths;
    for (const std::string& entry : m_entries) {
        if (!entry.empty())
            paths.push_back(entry);
    }
    return paths;
}

} // namespace build
