/*
 * Splits a list of maps into shares that separate machines can work out alone and still agree on.
 * Each run computes the shares of all the maps and then keeps its own, so nothing is exchanged,
 * but every run must be given the same maps with the same sizes and the same count.
 */
#include "Shard.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace cli {

std::optional<Shard> ParseShard(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole part must be used up: in "2/4/8" the second number stops at the slash and is
        // refused. Numbers too large for an int come back as an error.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return value;
    };
    const std::optional<int> index = number(text.substr(0, slash));
    const std::optional<int> count = number(text.substr(slash + 1));
    // A count below 1 needs no test of its own, as no index from 1 up could be within it.
    if (!index || !count || *index < 1 || *count > kMostShards || *index > *count)
        return std::nullopt;
    return Shard{*index, *count};
}

std::vector<int> ShareOfEach(const std::vector<GivenMap>& maps, int count)
{
    std::vector<int> shares(maps.size(), 0);
    if (count <= 1)
        return shares;
    std::vector<std::size_t> order(maps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes, not maps, so each share can be stored at its map's place in the caller's
    // list.
    std::sort(order.begin(), order.end(), [&maps](std::size_t a, std::size_t b) {
        if (maps[a].size != maps[b].size)
            return maps[a].size > maps[b].size;
        if (maps[a].key != maps[b].key)
            return maps[a].key < maps[b].key;
        return maps[a].file < maps[b].file;
    });
    // Sizes 5, 4, 3, 3 in two shares: 5 goes to share 0, 4 to share 1, 3 to share 1 (4 against 5),
    // the last 3 to share 0 (5 against 7). The totals are 8 and 7.
    std::vector<std::uintmax_t> totals(static_cast<std::size_t>(count), 0);
    for (const std::size_t map : order) {
        const auto smallest = std::min_element(totals.begin(), totals.end());
        *smallest += maps[map].size;
        shares[map] = static_cast<int>(smallest - totals.begin());
    }
    return shares;
}

std::vector<GivenMap> MapsOfShard(const std::vector<GivenMap>& maps, const Shard& shard)
{
    const std::vector<int> shares = ShareOfEach(maps, shard.count);
    std::vector<GivenMap> chosen;
    // Shares count from 0 and the shard's index from 1.
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (shares[i] == shard.index - 1)
            chosen.push_back(maps[i]);
    return chosen;
}

} // namespace cli
