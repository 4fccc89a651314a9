#pragma once

#include <string>
#include <vector>

namespace build {

// The batch files written in this run, each once, in the order first
// written. The list starts with one empty entry, which the first path
// fills; later new paths are appended. Paths compare exactly (letter case
// counts).
class MadeBatchList {
public:
    MadeBatchList();

    // Back to the single empty entry.
    void Clear();

    // Adds a path unless an entry already equals it.
    void Add(const std::string& path);

    // Every entry, the empty first one included while it is empty.
    const std::vector<std::string>& Entries() const { return m_entries; }

    // The non-empty entries, in list order: the files to delete at exit.
    std::vector<std::string> Paths() const;

private:
    std::vector<std::string> m_entries;
};

} // namespace build
