/*
 * Builds the text of a whole map in memory and returns it as one string. GenerateMap opens the
 * worldspawn, has Brush and Patch append their blocks to the same stream, closes it, and only then
 * writes the point entities, each a block of its own. Brush in turn writes its six sides through
 * Face. Nothing is kept between calls, and the fixed seed makes repeated runs of one build give
 * the same text.
 */
#pragma once

// The generated map of the benchmarks of short builds: 30,000 axial
// brushes in a grid of 200 columns, a curved patch on every tenth, and
// 3,000 point entities (items, weapons, ammo, player starts, lights, jump
// targets) above them, about 16 MB. With a hull, six caulk brushes close
// it all in, so the real compiler finds no leak.

#include <ostream>
#include <random>
#include <sstream>
#include <string>

namespace benchmap {

constexpr int kBrushes = 30000;
constexpr int kPatches = kBrushes / 10;
constexpr int kPointEntities = 3000;
constexpr int kColumns = 200;
constexpr int kCell = 96;

// Three points give the side's plane, and their order tells which way it faces; swapping two turns
// the side inside out.
inline void Face(std::ostream& out, int ax, int ay, int az, int bx, int by, int bz, int cx, int cy, int cz, const char* texture)
{
    out << "( " << ax << ' ' << ay << ' ' << az << " ) ( " << bx << ' ' << by << ' ' << bz << " ) ( " << cx << ' ' << cy
        << ' ' << cz << " ) " << texture << " 0 0 0 0.5 0.5\n";
}

// An axial box as editors write it.
inline void Brush(std::ostream& out, int x0, int y0, int z0, int x1, int y1, int z1, const char* texture)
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
inline void Patch(std::ostream& out, int x0, int y0, int z0)
{
    out << "{\npatchDef2\n{\ngothic_trim/arch\n( 5 3 0 0 0 )\n(\n";
    for (int r = 0; r < 5; ++r) {
        out << "( ";
        for (int c = 0; c < 3; ++c)
            out << "( " << x0 + r * 16 << ' ' << y0 + c * 8 << ' ' << z0 + 96 + (r == 0 || r == 4 ? 0 : 24) << ' '
                << r * 0.25 << ' ' << c * 0.5 << " ) ";
        out << ")\n";
    }
    // Closes the control points, then patchDef2, then the brush block around it.
    out << ")\n}\n}\n";
}

// GenerateMap picks with i % 6 and gives index 4 its light value, so the count and order here must
// match it.
inline const char* const kPointClasses[] = {"item_health", "weapon_railgun", "ammo_slugs", "info_player_deathmatch", "light",
                                     "target_position"};

inline std::string GenerateMap(bool hull = false)
{
    std::ostringstream out;
    // The standard fixes this engine's sequence but not the distribution's, so heights can differ
    // between standard libraries.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> height(16, 256);
    const char* const textures[] = {"base_wall/concrete", "base_floor/tile", "gothic_block/blocks18", "base_trim/border"};
    out << "// entity 0\n{\n\"classname\" \"worldspawn\"\n\"message\" \"Benchmark\"\n\"_color\" \"1 1 1\"\n";
    for (int i = 0; i < kBrushes; ++i) {
        const int x = (i % kColumns) * kCell;
        const int y = (i / kColumns) * kCell;
        // Boxes are 88 wide in cells of 96, leaving gaps of 8.
        Brush(out, x, y, 0, x + kCell - 8, y + kCell - 8, height(random), textures[i % 4]);
        if (i % (kBrushes / kPatches) == 0)
            Patch(out, x, y, 0);
    }
    if (hull) {
        const int x1 = kColumns * kCell + 64;
        const int y1 = (kBrushes / kColumns) * kCell + 64;
        const char* caulk = "common/caulk";
        // Floor and ceiling span the full outline; the four walls fit between them from -64 to
        // 512.
        Brush(out, -128, -128, -128, x1 + 64, y1 + 64, -64, caulk);
        Brush(out, -128, -128, 512, x1 + 64, y1 + 64, 576, caulk);
        Brush(out, -128, -128, -64, -64, y1 + 64, 512, caulk);
        Brush(out, x1, -128, -64, x1 + 64, y1 + 64, 512, caulk);
        Brush(out, -64, -128, -64, x1, -64, 512, caulk);
        Brush(out, -64, y1, -64, x1, y1 + 64, 512, caulk);
    }
    out << "}\n";
    for (int i = 0; i < kPointEntities; ++i) {
        const int x = (i % kColumns) * kCell + kCell / 2;
        // Steps ten cells a row, so 15 rows spread over the grid's 150: entity 200 lands at 48
        // 1008. Height 300 clears the tallest box, 256.
        const int y = (i / kColumns) * kCell * 10 + kCell / 2;
        out << "// entity " << i + 1 << "\n{\n\"classname\" \"" << kPointClasses[i % 6] << "\"\n\"origin\" \"" << x
            << ' ' << y << " 300\"\n";
        if (i % 6 == 4)
            out << "\"light\" \"300\"\n";
        out << "}\n";
    }
    return out.str();
}

} // namespace benchmap
