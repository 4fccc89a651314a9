/*
 * Reads the arguments of a windowless build in one pass, left to right. Flags and maps are stored
 * as they come, options with a value share a path that first splits off or fetches the value, and
 * the rules about the whole set are checked after the loop. The first mistake ends the reading
 * with a message in error, so a caller has to look there before using the rest.
 */
#include "BuildArgs.h"

#include <charconv>

namespace cli {

BuildArgs ParseBuildArgs(const std::vector<std::string>& args)
{
    BuildArgs result;
    // Returns a copy of result, which still holds what was read before the mistake.
    auto fail = [&result](std::string error) {
        result.error = std::move(error);
        return result;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as maps, not options.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            result.maps.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--play") {
            result.play = true;
            continue;
        }
        if (arg == "--full") {
            result.full = true;
            continue;
        }
        if (arg == "--json") {
            result.json = true;
            continue;
        }
        // Options with a value: "--name value" or "--name=value".
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so "--profile=a=b" gives the value "a=b".
        if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        if (name != "--jobs" && name != "--profile" && name != "--shard" && name != "--junit")
            return fail("unknown option " + arg);
        const std::string shardForm = "--shard needs K/N, the share K of N (whole numbers, 1 <= K <= N <= " +
                                      std::to_string(kMostShards) + ", as 2/4)";
        if (!hasValue) {
            if (i + 1 >= args.size())
                return fail(name == "--shard" ? shardForm : name + " needs a value");
            // Takes the next argument whatever it looks like; the increment keeps the loop from
            // reading it again as a map or option.
            value = args[++i];
        }
        if (name == "--profile") {
            if (value.empty())
                return fail("--profile needs a profile's name");
            result.profile = value;
        } else if (name == "--shard") {
            result.shard = ParseShard(value);
            if (!result.shard)
                return fail(shardForm + ", not \"" + value + "\"");
        } else if (name == "--junit") {
            if (value.empty())
                return fail("--junit needs the name of the report file to write");
            result.junit = value;
        } else {
            int jobs = 0;
            // from_chars stops at the first character that isn't part of the number, so the end
            // check refuses "4x"; an overflow shows in error.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > kMostJobs)
                return fail("--jobs needs a number from 1 to " + std::to_string(kMostJobs) + ", not \"" + value +
                            "\"");
            result.jobs = jobs;
        }
    }
    // Comes before the map checks, so that --help alone isn't answered with a complaint about
    // missing maps.
    if (result.help)
        return result;
    if (result.maps.empty())
        return fail("--build needs at least one map file or folder");
    if (result.play && result.maps.size() > 1)
        return fail("--play starts the game on one map: give only one");
    return result;
}

} // namespace cli
