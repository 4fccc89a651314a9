#pragma once

// A small mod for the package's tests: its own shader script, a texture
// only as .tga where the shader says .jpg, a sky, a texture without a
// shader, a model, a sound, music, an unused texture, its own copy of a
// file the base game ships, and a map (a sealed room) using them with the
// base game's caulk and two of its textures. And a stand-in base game: a
// .pk3 and a loose folder, shipping some of the same names. Plain C++ with
// libzip, for the package suite and the real tools' test.

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace testmod {

namespace fs = std::filesystem;

inline void Write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An 8x8 uncompressed TGA of one colour.
inline std::string Tga(unsigned char r, unsigned char g, unsigned char b)
{
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 8;
    tga[14] = 8;
    tga[16] = 24;
    for (int i = 0; i < 64; ++i)
        tga += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    return tga;
}

inline void Put32(std::string& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
}

inline void PutName(std::string& bytes, std::size_t at, const std::string& name)
{
    bytes.replace(at, name.size(), name);
}

// An MD3 model of one triangle per shader, each surface naming one shader.
inline std::string Md3(const std::vector<std::string>& shaders)
{
    constexpr std::size_t kSurface = 236;
    std::string md3(108 + 56 + kSurface * shaders.size(), '\0');
    PutName(md3, 0, "IDP3");
    Put32(md3, 4, 15);
    PutName(md3, 8, "thing.md3");
    Put32(md3, 76, 1);                                   // frames
    Put32(md3, 84, static_cast<std::int32_t>(shaders.size()));
    Put32(md3, 92, 108);                                 // frames at
    Put32(md3, 96, 164);                                 // tags at
    Put32(md3, 100, 164);                                // surfaces at
    Put32(md3, 104, static_cast<std::int32_t>(md3.size()));
    // The frame's bounds and radius, as floats.
    auto putFloat = [&](std::size_t at, float value) {
        std::uint32_t raw;
        std::memcpy(&raw, &value, 4);
        Put32(md3, at, static_cast<std::int32_t>(raw));
    };
    putFloat(108 + 12, 16);
    putFloat(108 + 16, 16);
    putFloat(108 + 36, 23);
    for (std::size_t s = 0; s < shaders.size(); ++s) {
        const std::size_t at = 164 + s * kSurface;
        PutName(md3, at, "IDP3");
        PutName(md3, at + 4, "surface" + std::to_string(s));
        Put32(md3, at + 72, 1);   // frames
        Put32(md3, at + 76, 1);   // shaders
        Put32(md3, at + 80, 3);   // vertices
        Put32(md3, at + 84, 1);   // triangles
        Put32(md3, at + 88, 176); // triangles at
        Put32(md3, at + 92, 108); // shaders at
        Put32(md3, at + 96, 188); // texture coordinates at
        Put32(md3, at + 100, 212);
        Put32(md3, at + 104, static_cast<std::int32_t>(kSurface));
        PutName(md3, at + 108, shaders[s]);
        Put32(md3, at + 176, 0);
        Put32(md3, at + 180, 1);
        Put32(md3, at + 184, 2);
        // Vertices (0,0,0), (16,0,0), (0,16,0) in 1/64 units.
        Put32(md3, at + 212 + 8, 1024);
        Put32(md3, at + 212 + 16 + 2, 1024);
    }
    return md3;
}

// A short silent WAVE sound.
inline std::string Wav()
{
    static const char kWav[] = "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0data\0\0\0\0";
    return std::string(kWav, sizeof kWav - 1);
}

inline void WritePk3(const fs::path& file, const std::map<std::string, std::string>& entries)
{
    fs::create_directories(file.parent_path());
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw std::runtime_error("can't make " + file.string());
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("can't write " + file.string());
}

// The names in a .pk3.
inline std::set<std::string> Pk3Names(const fs::path& file)
{
    std::set<std::string> names;
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.insert(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    return names;
}

// An entry's bytes from a .pk3.
inline std::string Pk3Entry(const fs::path& file, const std::string& name)
{
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return {};
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
        bytes.resize(stat.size);
        if (entry) {
            zip_fread(entry, bytes.data(), bytes.size());
            zip_fclose(entry);
        }
    }
    zip_discard(archive);
    return bytes;
}

// A brush from `min` to `max`, a texture per face: west, south, bottom,
// top, north, east.
inline std::string Brush(int x1, int y1, int z1, int x2, int y2, int z2, const std::vector<std::string>& t)
{
    auto p = [](int x, int y, int z) {
        return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " ) ";
    };
    const std::string tail = " 0 0 0 0.5 0.5 0 0 0\n";
    return "{\n" + p(x1, y1, z1) + p(x1, y1 + 1, z1) + p(x1, y1, z1 + 1) + t[0] + tail + p(x1, y1, z1) +
           p(x1, y1, z1 + 1) + p(x1 + 1, y1, z1) + t[1] + tail + p(x1, y1, z1) + p(x1 + 1, y1, z1) +
           p(x1, y1 + 1, z1) + t[2] + tail + p(x2, y2, z2) + p(x2, y2 + 1, z2) + p(x2 + 1, y2, z2) + t[3] + tail +
           p(x2, y2, z2) + p(x2 + 1, y2, z2) + p(x2, y2, z2 + 1) + t[4] + tail + p(x2, y2, z2) + p(x2, y2, z2 + 1) +
           p(x2, y2 + 1, z2) + t[5] + tail + "}\n";
}

inline std::vector<std::string> All(const std::string& texture) { return std::vector<std::string>(6, texture); }

// A flat 3x3 patch over the square from (x1, y1) to (x2, y2) at height z.
inline std::string FlatPatch(int x1, int y1, int x2, int y2, int z, const std::string& texture)
{
    std::string text = "{\npatchDef2\n{\n" + texture + "\n( 3 3 0 0 0 )\n(\n";
    for (int r = 0; r < 3; ++r) {
        const int x = x1 + (x2 - x1) * r / 2;
        text += "( ";
        for (int c = 0; c < 3; ++c) {
            const int y = y1 + (y2 - y1) * c / 2;
            text += "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                    std::to_string(r) + " " + std::to_string(c) + " ) ";
        }
        text += ")\n";
    }
    return text + ")\n}\n}\n";
}

struct Options {
    bool missingTexture = true; // a pillar with two faces of a texture found nowhere
    bool missingPatch = false;  // and a patch of it on the floor, after the pillar
};

// The mod's files, and maps/tmbox.map. Returns the map's path.
inline fs::path MakeMod(const fs::path& mod, const Options& options = {})
{
    Write(mod / "scripts/tmbox.shader",
          "// The test mod's shaders\n"
          "textures/tm/glow\n{\n\tqer_editorImage textures/tm/editor.tga\n\tq3map_lightImage textures/tm/glowlight.tga\n"
          "\tq3map_surfacelight 100\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap textures/tm/glow.jpg\n"
          "\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n}\n\n"
          "textures/tm/sky\n{\n\tqer_editorImage textures/tm/editor.tga\n\tsurfaceparm sky\n\tsurfaceparm noimpact\n"
          "\tsurfaceparm nolightmap\n\tq3map_sun 1 1 1 100 45 60\n\tskyParms env/tmsky 512 -\n}\n\n"
          "/* A shader no map of the mod uses */\ntextures/tm/spare\n{\n\t{\n\t\tmap textures/tm/unused.jpg\n\t}\n}\n");
    Write(mod / "textures/tm/glow.tga", Tga(200, 160, 40));      // the shader says .jpg
    Write(mod / "textures/tm/glowlight.tga", Tga(255, 220, 80));
    Write(mod / "textures/tm/editor.tga", Tga(255, 0, 255));     // only the editor's
    Write(mod / "textures/tm/plain.jpg", Tga(90, 90, 90));       // (the game looks at the bytes, not the name)
    Write(mod / "textures/tm/unused.jpg", Tga(0, 255, 0));
    for (const char* side : {"rt", "bk", "lf", "ft", "up", "dn"})
        Write(mod / (std::string("env/tmsky_") + side + ".tga"), Tga(40, 60, 200));
    Write(mod / "models/tm/thing.md3", Md3({"models/tm/thing.tga"}));
    Write(mod / "models/tm/thing.tga", Tga(180, 30, 30));
    Write(mod / "sound/tm/drip.wav", Wav());
    Write(mod / "music/tm.wav", Wav());
    // A copy of a file the base game ships: never packed.
    Write(mod / "textures/base_floor/clangdark.jpg", Tga(1, 2, 3));

    std::string map = "// entity 0\n{\n\"classname\" \"worldspawn\"\n\"message\" \"Test mod box\"\n"
                      "\"music\" \"music/tm.wav\"\n";
    map += Brush(-272, -272, -16, 272, 272, 0, All("tm/plain"));                 // floor
    map += Brush(-272, -272, 256, 272, 272, 272, All("tm/sky"));                 // ceiling
    map += Brush(-272, -272, 0, -256, 272, 256, All("tm/glow"));                 // west
    map += Brush(256, -272, 0, 272, 272, 256, All("common/caulk"));              // east
    map += Brush(-256, 256, 0, 256, 272, 256, All("base_floor/clangdark"));      // north
    map += Brush(-256, -272, 0, 256, -256, 256, All("base_floor/clanggrate"));   // south
    if (options.missingTexture) {
        std::vector<std::string> pillar = All("tm/plain");
        pillar[0] = pillar[5] = "tm/missing";
        map += Brush(100, 100, 0, 132, 132, 64, pillar);
    }
    if (options.missingPatch)
        map += FlatPatch(-200, 100, -136, 164, 8, "tm/missing");
    map += "}\n";
    map += "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 40\"\n\"angle\" \"90\"\n}\n";
    map += "{\n\"classname\" \"light\"\n\"origin\" \"0 0 200\"\n\"light\" \"400\"\n}\n";
    map += "{\n\"classname\" \"misc_model\"\n\"origin\" \"-100 -100 0\"\n\"model\" \"models/tm/thing.md3\"\n}\n";
    map += "{\n\"classname\" \"target_speaker\"\n\"origin\" \"0 100 64\"\n\"noise\" \"sound/tm/drip.wav\"\n"
           "\"spawnflags\" \"1\"\n}\n";
    const fs::path file = mod / "maps/tmbox.map";
    Write(file, map);
    return file;
}

// A stand-in base game: pak0.pk3 with the common shaders and two
// textures, pak1.pk3 with one of them anew, a loose texture beside them.
inline void MakeBase(const fs::path& base)
{
    WritePk3(base / "pak0.pk3",
             {{"scripts/common.shader",
               "textures/common/caulk\n{\n\tsurfaceparm nodraw\n\tsurfaceparm nolightmap\n}\n"
               "textures/common/stone\n{\n\t{\n\t\tmap textures/common/stone.tga\n\t}\n}\n"},
              {"textures/common/stone.tga", Tga(5, 5, 5)},
              {"textures/base_floor/clangdark.jpg", Tga(1, 1, 1)},
              {"textures/base_floor/clanggrate.jpg", Tga(2, 2, 2)}});
    WritePk3(base / "pak1.pk3", {{"textures/base_floor/clanggrate.jpg", Tga(3, 3, 3)}});
    Write(base / "textures/base_floor/clangdark.jpg", Tga(4, 4, 4));
}

// What the package of tmbox holds: the map's own files and exactly the
// mod's files it uses.
inline std::set<std::string> ExpectedPackage(bool withAas)
{
    std::set<std::string> names{"maps/tmbox.bsp",
                                "scripts/tmbox.arena",
                                "levelshots/tmbox.tga",
                                "scripts/tmbox.shader",
                                "textures/tm/glow.tga",
                                "textures/tm/glowlight.tga",
                                "textures/tm/plain.jpg",
                                "env/tmsky_rt.tga",
                                "env/tmsky_bk.tga",
                                "env/tmsky_lf.tga",
                                "env/tmsky_ft.tga",
                                "env/tmsky_up.tga",
                                "env/tmsky_dn.tga",
                                "models/tm/thing.md3",
                                "models/tm/thing.tga",
                                "sound/tm/drip.wav",
                                "music/tm.wav"};
    if (withAas)
        names.insert("maps/tmbox.aas");
    return names;
}

} // namespace testmod
