#pragma once

#include "MapArguments.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// `--shard K/N`: N machines run the same command, each with its own K, and
// between them build every map once.
namespace cli {

struct Shard {
    int index = 1; // K, from 1
    int count = 1; // N
};

// The most shares a build can be split into.
inline constexpr int kMostShards = 1000;

// "K/N" with whole numbers, 1 <= K <= N <= kMostShards; nullopt otherwise.
std::optional<Shard> ParseShard(std::string_view text);

// The share (0 .. count-1) of each map. Shares are balanced by size: the
// largest map first, each to the share with the smallest total so far (the
// lowest share on a tie), so no two shares' totals differ by more than the
// largest map. Maps of one size go in the order of their keys (and files,
// for one key in two folders), so the shares depend on the keys, files and
// sizes alone, not on the maps' order.
std::vector<int> ShareOfEach(const std::vector<GivenMap>& maps, int count);

// The maps of the shard, in their order in `maps`.
std::vector<GivenMap> MapsOfShard(const std::vector<GivenMap>& maps, const Shard& shard);

} // namespace cli
