// Matching the entities of two maps: the fewest additions and removals,
// an entity changed in place paired with itself, and a bound on the work.

#include "EntityMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace incremental;

namespace {

// An entity per word: its class is the word's first letter ("i" an item,
// "l" a light), the rest its one value, so "i1" and "i2" are one item
// changed and "i1" and "l1" two entities.
std::vector<EntityContent> Entities(const std::vector<std::string>& words)
{
    // The order of the words is the order of the entities, so an index in a change is also an
    // index into the word list, which Shown relies on.
    std::vector<EntityContent> entities;
    for (const std::string& word : words) {
        EntityContent& entity = entities.emplace_back();
        entity.className = word.substr(0, 1);
        // The hash is taken of the whole word, so equal words give equal entities and different
        // words differ in this value.
        entity.pairs.push_back(PairContent{"origin", std::hash<std::string>()(word)});
    }
    return entities;
}

// The changes as "-i1" (removed), "+i2" (added) and "i1>i2" (changed).
std::vector<std::string> Shown(const std::vector<EntityChange>& changes, const std::vector<std::string>& before,
                               const std::vector<std::string>& after)
{
    std::vector<std::string> shown;
    for (const EntityChange& change : changes) {
        // A negative index marks the side on which the entity doesn't exist: both present is a
        // change in place, only before a removal, and what remains an addition.
        if (change.before >= 0 && change.after >= 0)
            shown.push_back(before[static_cast<std::size_t>(change.before)] + ">" +
                            after[static_cast<std::size_t>(change.after)]);
        else if (change.before >= 0)
            shown.push_back("-" + before[static_cast<std::size_t>(change.before)]);
        else
            shown.push_back("+" + after[static_cast<std::size_t>(change.after)]);
    }
    return shown;
}

} // namespace

// The expected lists are compared in order, so they also fix how changes are sorted: a removal
// comes before the addition at the same place.
TEST(EntityMatch, FewestChangesWithEntitiesChangedInPlacePaired)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<std::string> changes;
    };
    // Several items in a row with a light between them, so that pairing with a wrong neighbour of
    // the same class would be possible and would show.
    const std::vector<std::string> row = {"w0", "i1", "i2", "i3", "l4", "i5", "i6", "i7"};
    auto with = [&row](std::size_t at, const std::string& word) {
        std::vector<std::string> words = row;
        words[at] = word;
        return words;
    };
    auto inserted = [&row](std::size_t at, const std::string& word) {
        std::vector<std::string> words = row;
        words.insert(words.begin() + static_cast<long>(at), word);
        return words;
    };
    auto erased = [&row](std::size_t at) {
        std::vector<std::string> words = row;
        words.erase(words.begin() + static_cast<long>(at));
        return words;
    };
    // A change in place costs two edits, a removal and an addition, which are then joined if the
    // class agrees. So i3>i9 is one change, while l4 to i4 stays two. In the last case two items
    // face three: they pair from the front, i1>i4 and i2>i5, and i6 is left as added.
    const Case cases[] = {
        {"nothing changed", row, row, {}},
        {"both empty", {}, {}, {}},
        {"all new", {}, {"i1", "l2"}, {"+i1", "+l2"}},
        {"all gone", {"i1", "l2"}, {}, {"-i1", "-l2"}},
        {"one changed in the middle", row, with(3, "i9"), {"i3>i9"}},
        {"the last changed", row, with(7, "i9"), {"i7>i9"}},
        {"the first changed", row, with(0, "w9"), {"w0>w9"}},
        {"added in the middle leaves the rest alone", row, inserted(3, "i9"), {"+i9"}},
        {"removed in the middle", row, erased(2), {"-i2"}},
        {"a class changed is one removed and one added", row, with(4, "i4"), {"-l4", "+i4"}},
        {"moved within the file", row, {"w0", "i2", "i3", "l4", "i1", "i5", "i6", "i7"}, {"-i1", "+i1"}},
        {"two changed far apart", row, [&] { auto w = with(1, "i8"); w[6] = "i9"; return w; }(), {"i1>i8", "i6>i9"}},
        {"several of one class changed at one place pair in order", {"w0", "i1", "i2", "l3"},
         {"w0", "i4", "i5", "i6", "l3"}, {"i1>i4", "i2>i5", "+i6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bound of 100 edits is far above what these short lists need, so giving up plays no
        // part here.
        const std::optional<std::vector<EntityChange>> changes = EntityChanges(Entities(c.before), Entities(c.after), 100);
        ASSERT_TRUE(changes);
        EXPECT_EQ(Shown(*changes, c.before, c.after), c.changes);
    }
}

// The bound counts edits, not changes, and it is inclusive: 600 edits are found with a bound of
// 600 and refused with 599.
TEST(EntityMatch, GivesUpPastTheBound)
{
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (int i = 0; i < 3000; ++i) {
        before.push_back("i" + std::to_string(i));
        // Every tenth entity changed: 300 changes, 600 edits.
        after.push_back(i % 10 == 5 ? "i" + std::to_string(i) + "x" : before.back());
    }
    // No result at all, rather than a partial list that a caller could take for the whole
    // difference.
    EXPECT_FALSE(EntityChanges(Entities(before), Entities(after), 599));
    const std::optional<std::vector<EntityChange>> changes = EntityChanges(Entities(before), Entities(after), 600);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->size(), 300u);
    // An x at the end leaves the class letter alone, so each changed entity pairs with itself, at
    // the same index in both lists.
    for (const EntityChange& change : *changes)
        EXPECT_EQ(change.before, change.after);
}
