#pragma once

#include "MapContent.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace incremental {

// An entity that differs between two lists of entities: one of the old
// list that is gone (removed), one of the new list that wasn't there
// (added), or one of each taken for the same entity changed.
struct EntityChange {
    int before = -1; // index into the old list; -1 when added
    int after = -1;  // index into the new list; -1 when removed
};

// The entities that differ from `before` to `after`, in file order: the
// fewest additions and removals that turn one list into the other (so an
// entity added in the middle leaves those after it alone, and entities
// moved within the file are removed and added), then, between two runs of
// equal entities, the removed and added ones of one class paired in order
// as changed. Nothing when more than `mostEdits` additions and removals
// (a changed entity counts two) would be needed; the time taken grows with
// the lists' length times that number.
std::optional<std::vector<EntityChange>> EntityChanges(std::span<const EntityContent> before,
                                                       std::span<const EntityContent> after, std::size_t mostEdits);

} // namespace incremental
