// Shares of a build spread over N machines: every map in exactly one share,
// the same shares whatever the order of the arguments, totals balanced.
#include "Shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using cli::GivenMap;

namespace {

// One set of maps to deal out. The name goes into the trace with N, so a failure inside the nested
// loops tells which set and which count it came from.
struct MapList {
    const char* name;
    std::vector<GivenMap> maps;
};

std::vector<MapList> MapLists()
{
    std::vector<GivenMap> many;
    // Sizes run from 10 to 5009 and come out the same on every run: m0 gets 10, m1 gets 2929 (7919
    // % 5000 + 10), m2 gets 848. No two of the 37 are equal, so here size alone can order the
    // maps.
    for (int i = 0; i < 37; ++i)
        many.push_back({"maps/m" + std::to_string(i) + ".map", "m" + std::to_string(i) + ".map",
                        static_cast<std::uintmax_t>((i * 7919) % 5000 + 10)});
    std::vector<GivenMap> sameSize;
    // With equal sizes nothing but the names can settle who gets which map, so a tie left to the
    // order of the arguments shows up here.
    for (int i = 0; i < 11; ++i)
        sameSize.push_back({"maps/s" + std::to_string(i) + ".map", "s" + std::to_string(i) + ".map", 4096});
    return {
        {"none", {}},
        {"one", {{"maps/box.map", "box.map", 1200}}},
        {"a few of different sizes",
         {{"maps/a.map", "a.map", 900000}, {"maps/b.map", "b.map", 12000}, {"maps/c.map", "c.map", 450000},
          {"maps/d.map", "d.map", 300000}, {"maps/e.map", "e.map", 0}}},
        // One key in two folders ("baseq3/maps/" and "othermod/maps/" given), same size.
        {"one key in two folders",
         {{"baseq3/maps/box.map", "box.map", 5000}, {"othermod/maps/box.map", "box.map", 5000},
          {"baseq3/maps/dm1.map", "dm1.map", 5000}}},
        {"all the same size", sameSize},
        {"many", many},
    };
}

// Whose share each map is in, by file.
std::map<std::string, int> Owners(const std::vector<GivenMap>& maps, int count)
{
    // Keyed by file and not by key, since "box.map" may come from two folders. A map in two shares
    // keeps only the last k, so this can't show a double; the test below counts those for itself.
    std::map<std::string, int> owners;
    for (int k = 1; k <= count; ++k)
        for (const GivenMap& map : cli::MapsOfShard(maps, cli::Shard{k, count}))
            owners[map.file] = k;
    return owners;
}

} // namespace

TEST(Shard, EveryMapIsInExactlyOneShareWhateverTheOrder)
{
    // A fixed seed, so that a failing order comes back on the next run.
    std::mt19937 random(7);
    for (const MapList& list : MapLists()) {
        // Eight is more than the small lists hold: "one" with N=8 must leave seven shares empty,
        // and "none" all of them.
        for (int count = 1; count <= 8; ++count) {
            SCOPED_TRACE(std::string(list.name) + ", N=" + std::to_string(count));
            std::map<std::string, int> seen;
            for (int k = 1; k <= count; ++k)
                for (const GivenMap& map : cli::MapsOfShard(list.maps, cli::Shard{k, count}))
                    ++seen[map.file];
            // The files in a list are all different, so a smaller size means a lost map. A map
            // dealt twice leaves the size alone and is caught by the counts below.
            EXPECT_EQ(seen.size(), list.maps.size());
            for (const auto& [file, times] : seen)
                EXPECT_EQ(times, 1) << file;
            // Another machine given the maps in another order deals them alike.
            const std::map<std::string, int> owners = Owners(list.maps, count);
            for (int round = 0; round < 4; ++round) {
                std::vector<GivenMap> shuffled = list.maps;
                std::shuffle(shuffled.begin(), shuffled.end(), random);
                if (round == 0)
                    std::reverse(shuffled.begin(), shuffled.end());
                // Compares share numbers too, not just the grouping: the same groups under swapped
                // numbers would make two machines build one share and leave another out.
                EXPECT_EQ(Owners(shuffled, count), owners);
            }
        }
    }
}

TEST(Shard, SharesKeepTheOrderOfTheMapsGiven)
{
    // Neither by size (a, m, z, b) nor by name (a, b, m, z), so any sorting done for the dealing
    // would be seen in the result.
    const std::vector<GivenMap> maps = {
        {"z.map", "z.map", 10}, {"a.map", "a.map", 30}, {"m.map", "m.map", 20}, {"b.map", "b.map", 5}};
    std::vector<std::string> files;
    for (const GivenMap& map : cli::MapsOfShard(maps, cli::Shard{1, 1}))
        files.push_back(map.file);
    EXPECT_EQ(files, (std::vector<std::string>{"z.map", "a.map", "m.map", "b.map"}));
}

// Giving each map to the share with the smallest total so far keeps this bound: a share is the
// lightest when it receives a map, so it ends up ahead by that map's size at most.
TEST(Shard, TotalsDifferByNoMoreThanTheLargestMap)
{
    for (const MapList& list : MapLists()) {
        std::uintmax_t largest = 0;
        for (const GivenMap& map : list.maps)
            largest = std::max(largest, map.size);
        for (int count = 1; count <= 8; ++count) {
            SCOPED_TRACE(std::string(list.name) + ", N=" + std::to_string(count));
            std::vector<std::uintmax_t> totals;
            for (int k = 1; k <= count; ++k) {
                std::uintmax_t total = 0;
                for (const GivenMap& map : cli::MapsOfShard(list.maps, cli::Shard{k, count}))
                    total += map.size;
                totals.push_back(total);
            }
            const auto [least, most] = std::minmax_element(totals.begin(), totals.end());
            // The unsigned difference can't wrap, as most is never below least, and count >= 1
            // means there is a total to point at. For the five maps of different sizes with N=8
            // some share is empty, so the fullest may hold 900000 and no more.
            EXPECT_LE(*most - *least, largest);
        }
    }
    // Eight maps dealt round-robin by name would put both big ones in one
    // share of two; by size they go apart, and the small ones even out.
    const std::vector<GivenMap> maps = {
        {"a.map", "a.map", 1000}, {"b.map", "b.map", 10}, {"c.map", "c.map", 1000}, {"d.map", "d.map", 10},
        {"e.map", "e.map", 10},   {"f.map", "f.map", 10}, {"g.map", "g.map", 10},   {"h.map", "h.map", 10}};
    for (int k = 1; k <= 2; ++k) {
        std::uintmax_t total = 0;
        for (const GivenMap& map : cli::MapsOfShard(maps, cli::Shard{k, 2}))
            total += map.size;
        // The sizes add up to 2 * 1000 + 6 * 10 = 2060, so each half is one big map and three
        // small ones.
        EXPECT_EQ(total, 1030u) << "share " << k;
    }
}

TEST(Shard, ParsesKOfN)
{
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> shard;
    };
    // K runs from 1 to N and N from 1 to 1000, with both ends tried on each side. The whole text
    // has to match: a blank in front, a tail or a second slash refuses it, and a number too large
    // for an int is refused, not wrapped.
    const Case cases[] = {
        {"1/1", std::pair{1, 1}},   {"3/4", std::pair{3, 4}},      {"4/4", std::pair{4, 4}},
        {"1/1000", std::pair{1, 1000}},
        {"", std::nullopt},         {"4", std::nullopt},           {"/4", std::nullopt},
        {"1/", std::nullopt},       {"0/4", std::nullopt},         {"5/4", std::nullopt},
        {"1/0", std::nullopt},      {"-1/4", std::nullopt},        {"1/4x", std::nullopt},
        {"a/b", std::nullopt},      {"1/1001", std::nullopt},      {"1/4/2", std::nullopt},
        {" 1/4", std::nullopt},     {"99999999999/4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<cli::Shard> shard = cli::ParseShard(c.text);
        // Stops the test on a mismatch, so c.shard below is read only when it holds a value.
        ASSERT_EQ(shard.has_value(), c.shard.has_value());
        if (shard) {
            EXPECT_EQ(shard->index, c.shard->first);
            EXPECT_EQ(shard->count, c.shard->second);
        }
    }
}
