#include "EntityMatch.h"

#include <algorithm>

namespace incremental {
namespace {

// One addition or removal, where it happens on the path through the two
// lists: x counts the old list's entities passed, y the new list's.
struct Edit {
    bool removal = false;
    int x = 0;
    int y = 0;
};

// Myers' shortest edit script between a and b (of n and m entities each),
// as the additions and removals in order; nothing past `most` edits. The
// furthest point reached on each diagonal is kept for every number of
// edits, so the path can be walked back.
std::optional<std::vector<Edit>> ShortestEdits(const EntityContent* a, int n, const EntityContent* b, int m, int most)
{
    // trace[d][i]: the furthest x on diagonal k = -d + 2i after d edits; -1
    // where that diagonal leaves the lists.
    std::vector<std::vector<int>> trace;
    auto furthest = [&trace](int d, int k) {
        return trace[static_cast<std::size_t>(d)][static_cast<std::size_t>((k + d) / 2)];
    };
    int found = -1;
    for (int d = 0; d <= most && found < 0; ++d) {
        std::vector<int>& row = trace.emplace_back(static_cast<std::size_t>(d) + 1, -1);
        for (int k = -d; k <= d; k += 2) {
            int x = -1;
            if (d == 0) {
                x = 0;
            } else {
                // Down from diagonal k + 1 (an addition) or right from k - 1 (a removal).
                const int down = k + 1 <= d - 1 ? furthest(d - 1, k + 1) : -1;
                const int right = k - 1 >= -(d - 1) ? furthest(d - 1, k - 1) : -1;
                const int downX = down >= 0 && down - k <= m ? down : -1;
                const int rightX = right >= 0 && right + 1 <= n ? right + 1 : -1;
                x = std::max(downX, rightX);
            }
            if (x < 0)
                continue;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            row[static_cast<std::size_t>((k + d) / 2)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return std::nullopt;

    // Back from the end, one edit per step, choosing as the way forward did.
    std::vector<Edit> edits;
    edits.reserve(static_cast<std::size_t>(found));
    int k = n - m;
    for (int d = found; d > 0; --d) {
        const int down = k + 1 <= d - 1 ? furthest(d - 1, k + 1) : -1;
        const int right = k - 1 >= -(d - 1) ? furthest(d - 1, k - 1) : -1;
        const int downX = down >= 0 && down - k <= m ? down : -1;
        const int rightX = right >= 0 && right + 1 <= n ? right + 1 : -1;
        if (downX >= rightX) {
            edits.push_back(Edit{false, down, down - (k + 1)});
            ++k;
        } else {
            edits.push_back(Edit{true, right, right - (k - 1)});
            --k;
        }
    }
    std::reverse(edits.begin(), edits.end());
    return edits;
}

} // namespace

std::optional<std::vector<EntityChange>> EntityChanges(std::span<const EntityContent> before,
                                                       std::span<const EntityContent> after, std::size_t mostEdits)
{
    // The equal entities at both ends first: most saves change a few.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const int n = static_cast<int>(before.size() - head - tail);
    const int m = static_cast<int>(after.size() - head - tail);
    const int most = static_cast<int>(std::min<std::size_t>(mostEdits, static_cast<std::size_t>(n + m)));
    const std::optional<std::vector<Edit>> edits =
        ShortestEdits(before.data() + head, n, after.data() + head, m, most);
    if (!edits)
        return std::nullopt;

    // The edits between two runs of equal entities: one place that changed.
    std::vector<EntityChange> changes;
    const int offset = static_cast<int>(head);
    for (std::size_t first = 0; first < edits->size();) {
        std::size_t last = first + 1;
        int x = (*edits)[first].x + ((*edits)[first].removal ? 1 : 0);
        int y = (*edits)[first].y + ((*edits)[first].removal ? 0 : 1);
        while (last < edits->size() && (*edits)[last].x == x && (*edits)[last].y == y) {
            x += (*edits)[last].removal ? 1 : 0;
            y += (*edits)[last].removal ? 0 : 1;
            ++last;
        }
        std::vector<int> removed;
        std::vector<int> added;
        for (std::size_t i = first; i < last; ++i) {
            const Edit& edit = (*edits)[i];
            if (edit.removal)
                removed.push_back(edit.x);
            else
                added.push_back(edit.y);
        }
        // A removed entity and an added one of the same class: the same
        // entity, changed. What is left was removed or added.
        std::vector<bool> paired(added.size(), false);
        for (int r : removed) {
            EntityChange change{r + offset, -1};
            for (std::size_t i = 0; i < added.size(); ++i) {
                if (!paired[i] && before[static_cast<std::size_t>(r + offset)].className ==
                                      after[static_cast<std::size_t>(added[i] + offset)].className) {
                    paired[i] = true;
                    change.after = added[i] + offset;
                    break;
                }
            }
            changes.push_back(change);
        }
        for (std::size_t i = 0; i < added.size(); ++i) {
            if (!paired[i])
                changes.push_back(EntityChange{-1, added[i] + offset});
        }
        first = last;
    }
    return changes;
}

} // namespace incremental
