// Benchmark: the choice of a build's path on a generated map of 30,000
// brushes, 3,000 curved patches and 3,000 point entities (about 16 MB, as
// bench_map_view's).
// Prints the time to read the map's content, to read its record and to
// choose, after one item moved (goal: 0.3 s in all, in a Release build),
// the record's size, and the time to find the newest of 20,000 textures.
// A folder named on the command line keeps the generated files.
#include "AssetTime.h"
#include "BuildChoice.h"
#include "BuildRecord.h"
#include "MapContent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace incremental;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kBrushes = 30000;
constexpr int kPatches = kBrushes / 10;
constexpr int kPointEntities = 3000;
constexpr int kColumns = 200;
constexpr int kCell = 96;
constexpr int kRuns = 5;
constexpr int kTextures = 20000;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Face(std::ostream& out, int ax, int ay, int az, int bx, int by, int bz, int cx, int cy, int cz, const char* texture)
{
    out << "( " << ax << ' ' << ay << ' ' << az << " ) ( " << bx << ' ' << by << ' ' << bz << " ) ( " << cx << ' ' << cy
        << ' ' << cz << " ) " << texture << " 0 0 0 0.5 0.5\n";
}

// An axial box as editors write it.
void Brush(std::ostream& out, int x0, int y0, int z0, int x1, int y1, int z1, const char* texture)
{
    out << "{\n";
    Face(out, x0, y0, z0, x0, y0 + 1, z0, x0, y0, z0 + 1, texture);
    Face(out, x0, y0, z0, x0, y0, z0 + 1, x0 + 1, y0, z0, texture);
    Face(out, x0, y0, z0, x0 + 1, y0, z0, x0, y0 + 1, z0, texture);
    Face(out, x1, y1, z1, x1 + 1, y1, z1, x1, y1, z1 + 1, texture);
    Face(out, x1, y1, z1, x1, y1 + 1, z1, x1 + 1, y1, z1, texture);
    Face(out, x1, y1, z1, x1, y1, z1 + 1, x1, y1 + 1, z1, texture);
    out << "}\n";
}

// A 5×3 arch over the cell.
void Patch(std::ostream& out, int x0, int y0, int z0)
{
    out << "{\npatchDef2\n{\ngothic_trim/arch\n( 5 3 0 0 0 )\n(\n";
    for (int r = 0; r < 5; ++r) {
        out << "( ";
        for (int c = 0; c < 3; ++c)
            out << "( " << x0 + r * 16 << ' ' << y0 + c * 8 << ' ' << z0 + 96 + (r == 0 || r == 4 ? 0 : 24) << ' '
                << r * 0.25 << ' ' << c * 0.5 << " ) ";
        out << ")\n";
    }
    out << ")\n}\n}\n";
}

const char* const kPointClasses[] = {"item_health", "weapon_railgun", "ammo_slugs", "info_player_deathmatch", "light",
                                     "target_position"};

std::string GenerateMap()
{
    std::ostringstream out;
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> height(16, 256);
    const char* const textures[] = {"base_wall/concrete", "base_floor/tile", "gothic_block/blocks18", "base_trim/border"};
    out << "// entity 0\n{\n\"classname\" \"worldspawn\"\n\"message\" \"Benchmark\"\n\"_color\" \"1 1 1\"\n";
    for (int i = 0; i < kBrushes; ++i) {
        const int x = (i % kColumns) * kCell;
        const int y = (i / kColumns) * kCell;
        Brush(out, x, y, 0, x + kCell - 8, y + kCell - 8, height(random), textures[i % 4]);
        if (i % (kBrushes / kPatches) == 0)
            Patch(out, x, y, 0);
    }
    out << "}\n";
    for (int i = 0; i < kPointEntities; ++i) {
        const int x = (i % kColumns) * kCell + kCell / 2;
        const int y = (i / kColumns) * kCell * 10 + kCell / 2;
        out << "// entity " << i + 1 << "\n{\n\"classname\" \"" << kPointClasses[i % 6] << "\"\n\"origin\" \"" << x
            << ' ' << y << " 300\"\n";
        if (i % 6 == 4)
            out << "\"light\" \"300\"\n";
        out << "}\n";
    }
    return out.str();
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
    auto best = [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); };
    auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::printf("Choice: %s\n", choice.reason.c_str());
    std::printf("Read the map's content: %.3f s (median of %d, best %.3f)\n", median(reads), kRuns, best(reads));
    std::printf("Read the record:        %.3f s (best %.3f)\n", median(records_), best(records_));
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
