// Benchmark: the choice of a build's path on a generated map of 30,000
// brushes, 3,000 curved patches and 3,000 point entities (about 16 MB, as
// bench_map_view's).
// Prints the time to read the map's content, to read its record and to
// choose, after one item moved (goal: 0.3 s in all, in a Release build),
// the record's size, and the time to find the newest of 20,000 textures.
// A folder named on the command line keeps the generated files.
#include "AssetTime.h"
#include "BenchMap.h"
#include "BuildChoice.h"
#include "BuildRecord.h"
#include "MapContent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace incremental;
using namespace benchmap;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;
constexpr int kTextures = 20000;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

int main(int argc, char** argv)
{
    const bool keep = argc > 1;
    const fs::path folder =
        keep ? fs::path(argv[1]) : fs::temp_directory_path() / ("orvane-bench-incremental-" + std::to_string(::getpid()));
    fs::create_directories(folder / "baseq3/maps");
    const fs::path mapFile = folder / "baseq3/maps/bench.map";
    const fs::path records = folder / "Orvane.records";

    std::string text = GenerateMap();
    Write(mapFile, text);
    std::printf("Map: %d brushes, %d patches, %d point entities, %.1f MB\n", kBrushes, kPatches, kPointEntities,
                static_cast<double>(text.size()) / (1 << 20));

    // The record of the last build: the map as it was, the stages, the outputs.
    BuildRecord record;
    record.map = *ReadMapContent(mapFile.string());
    record.stages = {{"BSP", "-meta"}, {"VIS", "-fast"}, {"LIGHT", "-fast"}, {"BSPC", "-forcesidesvisible"}};
    record.outputs.bsp = FileState{true, 9876543, 1'700'000'000'000'000'000};
    record.outputs.aas = FileState{true, 1234567, 1'700'000'000'000'000'000};
    record.recordedAt = 1'700'000'000'000'000'000;
    if (!StoreRecord(records, mapFile.string(), record).ok) {
        std::fprintf(stderr, "Can't write the record in %s\n", records.c_str());
        return 1;
    }
    std::printf("Record: %.1f KB\n", static_cast<double>(fs::file_size(RecordFile(records, mapFile.string()))) / 1024);

    // One item moved, in the middle of the point entities.
    const std::size_t item = text.find("\"item_health\"\n\"origin\" \"", text.size() / 2);
    text.insert(text.find('"', item + 25) - 4, "1");
    Write(mapFile, text);

    std::vector<double> reads, records_, choices, totals;
    BuildChoice choice;
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        BuildNow now;
        now.mapName = "bench";
        now.map = ReadMapContent(mapFile.string());
        reads.push_back(Seconds(start));
        Clock::time_point step = Clock::now();
        const RecordRead read = ReadRecord(records, mapFile.string());
        records_.push_back(Seconds(step));
        step = Clock::now();
        now.stages = record.stages;
        now.outputs = record.outputs;
        now.newestAsset = record.recordedAt - 3'600'000'000'000;
        now.bspcOn = true;
        choice = ChooseBuild(read.record, now);
        choices.push_back(Seconds(step));
        totals.push_back(Seconds(start));
    }
    // The next build reads the map with the record's content: only the
    // entities whose text changed are read again.
    std::vector<double> rereads;
    {
        const RecordRead read = ReadRecord(records, mapFile.string());
        for (int run = 0; run < kRuns && read.record; ++run) {
            const Clock::time_point start = Clock::now();
            const std::optional<MapContent> again = ReadMapContent(mapFile.string(), &read.record->map);
            rereads.push_back(Seconds(start));
            if (!again)
                return 1;
        }
    }
    auto best = [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); };
    auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::printf("Choice: %s\n", choice.reason.c_str());
    std::printf("Read the map's content: %.3f s (median of %d, best %.3f)\n", median(reads), kRuns, best(reads));
    std::printf("Read the record:        %.3f s (best %.3f)\n", median(records_), best(records_));
    if (!rereads.empty())
        std::printf("Read the map's content with the record's: %.3f s (best %.3f)\n", median(rereads), best(rereads));
    std::printf("Choose:                 %.3f s (best %.3f)\n", median(choices), best(choices));
    const double total = median(totals);
    std::printf("In all:                 %.3f s (goal: at most 0.3 s) %s\n", total, total <= 0.3 ? "OK" : "SLOW");

    // A textures folder of 20,000 files in 200 folders.
    const fs::path game = folder / "baseq3";
    for (int i = 0; i < kTextures; ++i) {
        const fs::path sub = game / "textures" / ("set" + std::to_string(i / 100));
        if (i % 100 == 0)
            fs::create_directories(sub);
        Write(sub / ("t" + std::to_string(i) + ".tga"), "");
    }
    std::vector<double> scans;
    std::int64_t newest = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        newest = NewestAssetTime({folder / "mymod", game});
        scans.push_back(Seconds(start));
    }
    std::printf("Newest of %d textures: %.3f s (median of %d, best %.3f)%s\n", kTextures, median(scans), kRuns,
                best(scans), newest > 0 ? "" : " (found none!)");

    if (!keep) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    return choice.path == BuildPath::EntitiesOnly && newest > 0 ? 0 : 1;
}
