/*
 * Plans the package of a built map and writes it as a zip. PlanPackage checks the map's place and
 * files, reads the .map to find the assets it uses, and gathers each entry's bytes in memory;
 * ArenaText and TopDownPicture supply an arena script and levelshot where the mod has none.
 * WritePackage then zips those bytes without going back to the game files. It doesn't look at
 * plan.error, so the caller must check that first. Problems that don't stop the plan end up in its
 * warnings.
 */
#include "Package.h"

#include "AasFile.h"
#include "BrushGeometry.h"
#include "LoadedMap.h"
#include "MapReader.h"
#include "TextFile.h"
#include "TextUtil.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace package {
namespace fs = std::filesystem;

namespace {

// Wraps the path in a GameFile so that a single file goes through the same Read, with the same
// error text, as the files found by GameFiles.
bool ReadLoose(const fs::path& path, std::string& bytes, std::string& error)
{
    GameFile file;
    file.name = path.filename().string();
    file.loose = path;
    // A GameFiles of no folders reads loose files all the same.
    static const GameFiles none({}, {});
    return none.Read(file, bytes, error);
}

// Goes by the name alone: "sky" anywhere in it counts, in either case, whatever the shader says.
bool SkyTexture(const std::string& name)
{
    return text::LowerCase(name).find("sky") != std::string::npos;
}

// The game types of a map, from what its entities let players play.
std::string GameTypes(const mapview::MapFile& map)
{
    bool red = false, blue = false, spawns = false;
    for (const mapview::MapEntity& entity : map.entities) {
        const std::string className = text::LowerCase(entity.ClassName());
        red = red || className == "team_ctf_redflag";
        blue = blue || className == "team_ctf_blueflag";
        spawns = spawns || className == "info_player_deathmatch" || className == "info_player_start";
    }
    std::string types;
    if (spawns)
        types = "ffa tourney";
    // One flag is not enough for ctf. Spawns and both flags give "ffa tourney ctf"; none of them
    // gives an empty text, and ArenaText then leaves out the type line.
    if (red && blue)
        types += types.empty() ? "ctf" : " ctf";
    return types;
}

} // namespace

// An empty path means the map is not in a mod: "game/mod/maps/a.map" gives "game/mod", but
// "maps/a.map" gives nothing, as no folder is named above maps.
fs::path ModFolderOf(const fs::path& map)
{
    const fs::path folder = map.parent_path();
    if (text::LowerCase(folder.filename().string()) != "maps" || folder.parent_path().empty())
        return {};
    return folder.parent_path();
}

std::string ArenaText(const std::string& name, const mapview::MapFile& map)
{
    // The file's name stands in when worldspawn has no message or an empty one.
    std::string longName = name;
    for (const mapview::MapEntity& entity : map.entities) {
        if (entity.ClassName() != "worldspawn")
            continue;
        if (const std::string* message = entity.Value("message"); message && !message->empty())
            longName = *message;
        // Only the first worldspawn counts, even if it has no message.
        break;
    }
    // The arena's text has no escapes: a quote or a line break would end the value.
    for (char& c : longName) {
        if (c == '"')
            c = '\'';
        else if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::string text = "{\nmap \"" + name + "\"\nlongname \"" + longName + "\"\n";
    if (const std::string types = GameTypes(map); !types.empty())
        text += "type \"" + types + "\"\n";
    text += "}\n";
    return text;
}

// Draws the faces from lowest to highest, so higher ones paint over what lies beneath, and returns
// a whole TGA file: 18 bytes of header and 3 for each pixel, 196626 bytes at size 256. `size` must
// be above 8 for the margins to leave room, and must fit the header's 16 bits.
std::string TopDownPicture(const mapview::MapFile& map, int size)
{
    struct Face {
        double height = 0;
        std::vector<mapview::Vec3> corners;
    };
    // Up-facing faces of the world's brushes, below the highest entity
    // (a ceiling over the whole map would hide it all), sky brushes left out.
    double ceiling = -1e300;
    bool anyEntity = false;
    int world = -1;
    std::vector<Face> faces;
    for (const mapview::MapEntity& entity : map.entities) {
        const std::string className = entity.ClassName();
        if (world < 0 && className == "worldspawn")
            world = entity.number;
        const bool ofWorld = entity.number == world || mapview::IsWorldGroup(className);
        // Only entities without brushes raise the ceiling, with 64 units of headroom. If the
        // highest stands at z 100, a face at 164 stays and one at 165 goes.
        if (std::optional<mapview::Vec3> origin = entity.Origin(); origin && entity.brushes.empty()) {
            ceiling = std::max(ceiling, origin->z + 64);
            anyEntity = true;
        }
        if (!ofWorld)
            continue;
        for (const mapview::MapBrush& brush : entity.brushes) {
            const bool sky = std::any_of(brush.planes.begin(), brush.planes.end(), [&](const mapview::MapPlane& plane) {
                return SkyTexture(map.Texture(plane.texture));
            });
            const mapview::BrushShape shape = mapview::BuildBrushShape(brush);
            // One sky face rules out the whole brush, and a brush whose planes don't close has no
            // usable faces.
            if (sky || !shape.closed)
                continue;
            for (const mapview::BrushShape::Face& face : shape.faces) {
                // Drops walls and undersides; slopes stay, however steep, while their normal still
                // points a little upward.
                if (shape.planes[static_cast<std::size_t>(face.plane)].normal.z <= 0.01)
                    continue;
                Face top;
                // A face counts by its highest corner, so a slope sorts, and meets the ceiling, by
                // its top edge.
                top.height = -1e300;
                for (std::uint32_t i = 0; i < face.count; ++i) {
                    const mapview::Vec3& corner = shape.corners[face.first + i];
                    top.corners.push_back(corner);
                    top.height = std::max(top.height, corner.z);
                }
                faces.push_back(std::move(top));
            }
        }
    }
    // This waits until every entity has been seen, since the highest may come after the world.
    // With no such entity the ceiling is still -1e300 and would remove every face.
    if (anyEntity)
        faces.erase(std::remove_if(faces.begin(), faces.end(), [&](const Face& face) { return face.height > ceiling; }),
                    faces.end());
    // The drawing order depends on this, and so do the lowest and highest heights taken from the
    // two ends below.
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.height < b.height; });

    // The fill value is the dark grey background that shows wherever no face is drawn.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3, 24);
    if (!faces.empty()) {
        double minZ = faces.front().height, maxZ = faces.back().height;
        mapview::Bounds3 drawn;
        for (const Face& face : faces)
            for (const mapview::Vec3& corner : face.corners)
                drawn.Add(corner);
        // The longer side sets one scale for both axes, keeping the proportions, with 4 pixels of
        // margin at each end. At size 256, a map 1024 by 512 gets scale 248 / 1024, offsetX 4 and
        // offsetY (256 - 124) / 2 = 66.
        const double width = std::max(drawn.max.x - drawn.min.x, drawn.max.y - drawn.min.y);
        const double scale = width > 0 ? (size - 8) / width : 1;
        const double offsetX = (size - (drawn.max.x - drawn.min.x) * scale) / 2;
        const double offsetY = (size - (drawn.max.y - drawn.min.y) * scale) / 2;
        for (const Face& face : faces) {
            // Shades run from 70 for the lowest face to 240 for the highest. When all heights are
            // equal the division would be by zero, so each face gets 240.
            const double level = maxZ > minZ ? (face.height - minZ) / (maxZ - minZ) : 1;
            const auto shade = static_cast<unsigned char>(70 + 170 * level);
            std::vector<std::pair<double, double>> points;
            double top = 1e300, bottom = -1e300;
            for (const mapview::Vec3& corner : face.corners) {
                const double x = offsetX + (corner.x - drawn.min.x) * scale;
                const double y = offsetY + (corner.y - drawn.min.y) * scale;
                points.emplace_back(x, y);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            const int firstRow = std::max(0, static_cast<int>(std::floor(top)));
            const int lastRow = std::min(size - 1, static_cast<int>(std::ceil(bottom)));
            for (int row = firstRow; row <= lastRow; ++row) {
                // Each row is sampled at its centre. The span between the outermost crossings
                // fills the face exactly because a brush's faces are convex.
                const double y = row + 0.5;
                double left = 1e300, right = -1e300;
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const auto [x0, y0] = points[i];
                    const auto [x1, y1] = points[(i + 1) % points.size()];
                    // One end is inclusive and the other not, so a corner right on the sample line
                    // isn't counted twice along a rising or falling outline. A level edge never
                    // passes, which keeps y1 - y0 from being zero in the division.
                    if ((y0 <= y && y1 > y) || (y1 <= y && y0 > y)) {
                        const double x = x0 + (y - y0) / (y1 - y0) * (x1 - x0);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
                // A row that crosses no edge still has the starting values, which are far too
                // large for lround.
                if (left > right)
                    continue;
                const int from = std::max(0, static_cast<int>(std::lround(left)));
                // The last column is left to the neighbour, so faces that share an edge don't
                // overlap: a span from 10 to 20 fills columns 10 to 19, and the next face starts
                // at 20.
                const int to = std::min(size - 1, static_cast<int>(std::lround(right)) - 1);
                for (int column = from; column <= to; ++column) {
                    // Rows from the bottom, as the TGA header below says.
                    const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
                                            static_cast<std::size_t>(column)) * 3;
                    // The first and last pixel of each row are darkened to half the shade, which
                    // outlines the sides of a face so that neighbours of equal height can be told
                    // apart.
                    const bool edge = column == from || column == to;
                    // TGA stores blue, green, red. Holding back blue and green gives a warm tint:
                    // shade 200 becomes 170, 190, 200, and an edge pixel 100 in all three.
                    pixels[at] = static_cast<unsigned char>(edge ? shade / 2 : shade * 0.85);
                    pixels[at + 1] = static_cast<unsigned char>(edge ? shade / 2 : shade * 0.95);
                    pixels[at + 2] = edge ? static_cast<unsigned char>(shade / 2) : shade;
                }
            }
        }
    }
    // Fields left at zero matter too: no colour map, no image ID, and in the last byte an origin
    // at the bottom left, so the first row stored is the smallest y and the map's +y points up.
    std::string tga(18, '\0');
    tga[2] = 2; // uncompressed true colour
    // Width and height are stored low byte first: 256 becomes 0, then 1.
    tga[12] = static_cast<char>(size & 0xff);
    tga[13] = static_cast<char>(size >> 8);
    tga[14] = static_cast<char>(size & 0xff);
    tga[15] = static_cast<char>(size >> 8);
    tga[16] = 24;
    tga.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return tga;
}

// Returns early with plan.error set while the map's own files are checked; from the .aas on,
// trouble with optional parts becomes a warning instead.
PackagePlan PlanPackage(const PackageRequest& request)
{
    PackagePlan plan;
    const fs::path mod = ModFolderOf(request.map);
    if (mod.empty()) {
        plan.error = request.map.string() + " doesn't lie in the maps folder of a mod folder (<game folder>/<mod>/maps/)";
        return plan;
    }
    // Only the stem is used, so the request may name the .map or the .bsp; the related files are
    // looked for beside it.
    const std::string name = request.map.stem().string();
    const fs::path folder = request.map.parent_path();
    const fs::path mapFile = folder / (name + ".map");
    const fs::path bspFile = folder / (name + ".bsp");
    const fs::path aasFile = folder / (name + ".aas");
    std::error_code ec;
    // The error_code form doesn't throw; a path that can't be examined counts as absent.
    if (!fs::exists(bspFile, ec)) {
        plan.error = "there is no " + name + ".bsp beside the map: build the map first";
        return plan;
    }
    if (!fs::exists(mapFile, ec)) {
        plan.error = "there is no " + name + ".map beside " + name + ".bsp: the files the map uses can't be known";
        return plan;
    }
    const mapview::MapFile map = mapview::ReadMapFile(mapFile.string());
    if (map.error) {
        plan.error = mapFile.string() + ":" + std::to_string(map.error->line) + ": " + map.error->message;
        return plan;
    }
    std::string bsp;
    std::string error;
    if (!ReadLoose(bspFile, bsp, error)) {
        plan.error = error;
        return plan;
    }
    // try_emplace keeps the first entry for a key, so the order of the add calls decides which
    // wins: the map's own .bsp and .aas go in before any found asset. The key is taken before
    // entryName is moved away.
    std::map<std::string, PackageEntry> entries; // by GamePathKey
    auto add = [&](std::string entryName, std::string source, std::string bytes) {
        const std::string key = GamePathKey(entryName);
        entries.try_emplace(key, PackageEntry{std::move(entryName), std::move(source), std::move(bytes)});
    };
    {
        const auto mapTime = fs::last_write_time(mapFile, ec);
        const auto bspTime = fs::last_write_time(bspFile, ec);
        if (!ec && mapTime > bspTime)
            plan.warnings.push_back(name + ".bsp is older than " + name +
                                    ".map: the package holds the map as it was last built, not as it is now");
    }
    // The checksum has to be taken before the next line moves the bytes out of `bsp`.
    const std::string bspChecksum = std::to_string(BlockChecksum(bsp));
    add("maps/" + name + ".bsp", bspFile.string(), std::move(bsp));
    if (fs::exists(aasFile, ec)) {
        std::string aas;
        if (!ReadLoose(aasFile, aas, error)) {
            // The .aas is packed only if it can be read, carries a checksum and that checksum
            // matches this .bsp. Any other outcome leaves it out with a warning, and the package
            // is still made.
            plan.warnings.push_back(error + ": the bots' areas are not packed");
        } else if (const std::optional<std::uint32_t> carried = AasBspChecksum(aas, error); !carried) {
            plan.warnings.push_back(aasFile.string() + ": " + error + "; not packed");
        } else if (std::to_string(*carried) != bspChecksum) {
            plan.warnings.push_back(name + ".aas was made from another build of " + name +
                                    ".bsp, and bots could not use it: not packed (run BSPC again)");
        } else {
            add("maps/" + name + ".aas", aasFile.string(), std::move(aas));
        }
    } else {
        plan.warnings.push_back("there is no " + name + ".aas: bots can't play the map (run BSPC to make it)");
    }

    std::vector<fs::path> skip;
    if (!request.output.empty())
        skip.push_back(request.output);
    const GameFiles files(mod, request.baseFolder, skip);
    plan.warnings.insert(plan.warnings.end(), files.Problems().begin(), files.Problems().end());
    std::vector<std::string> notes;
    const ShaderTable shaders = LoadShaders(files, notes);
    plan.assets = FindMapAssets(map, files, shaders);
    // The script notes go in front, and must be in place before the next line copies all notes to
    // the warnings.
    plan.assets.notes.insert(plan.assets.notes.begin(), notes.begin(), notes.end());
    plan.warnings.insert(plan.warnings.end(), plan.assets.notes.begin(), plan.assets.notes.end());

    // A failed read doesn't end the planning: the remaining files are still gathered, and
    // plan.error holds the latest failure.
    auto addFound = [&](const GameFile& file) {
        std::string bytes;
        if (files.Read(file, bytes, error))
            add(file.name, file.Where(), std::move(bytes));
        else
            plan.error = error;
    };
    for (const UsedFile& used : plan.assets.files)
        addFound(used.source);
    // The mapper's own arena script and levelshot, else ones made here.
    if (std::optional<GameFile> arena = files.Find("scripts/" + name + ".arena"); arena && !arena->base)
        addFound(*arena);
    else
        add("scripts/" + name + ".arena", "made from the map", ArenaText(name, map));
    // The candidates cover several extensions, so a .jpg levelshot of the mod's is used as it is.
    // One from the base game doesn't count, and a picture is drawn instead.
    std::optional<GameFile> shot = files.FindFirst(ImageCandidates("levelshots/" + name));
    if (shot && !shot->base)
        addFound(*shot);
    else
        add("levelshots/" + name + ".tga", "made from the map", TopDownPicture(map, 256));
    // External lightmaps: maps/NAME/lm_*.
    for (const std::string& lightmap : files.List("maps/" + text::LowerCase(name), "")) {
        const std::optional<GameFile> file = files.Find(lightmap);
        const std::string base = fs::path(lightmap).filename().string();
        // Other files under the map's folder are passed over, as are lightmaps that come from the
        // base game.
        if (file && !file->base && base.rfind("lm_", 0) == 0)
            addFound(*file);
    }
    // The map hands its entries over in key order, so the package's order doesn't depend on the
    // order in which files were found.
    for (auto& [key, entry] : entries)
        plan.entries.push_back(std::move(entry));
    return plan;
}

// Builds the archive in memory first, so a failure while zipping leaves `output` untouched.
// Returns an empty text on success, else the reason.
std::string WritePackage(const fs::path& output, const PackagePlan& plan)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return why;
    }
    // The archive takes over one reference to the buffer and releases it on closing. This second
    // one keeps the finished bytes readable afterwards and is given up at the end.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    std::string why;
    if (!archive) {
        why = zip_error_strerror(&error);
    } else {
        for (const PackageEntry& entry : plan.entries) {
            // The zero tells libzip not to free the bytes. It doesn't copy them either and reads
            // them in zip_close, so `plan` must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
                // libzip owns the source only once zip_file_add succeeds; after a failure it must
                // be freed here.
                if (source)
                    zip_source_free(source);
                why = entry.name + ": " + zip_strerror(archive);
                break;
            }
        }
        if (!why.empty()) {
            zip_discard(archive);
        } else if (zip_close(archive) != 0) {
            // A failed close leaves the archive open, so its message is read first and the archive
            // discarded after.
            why = zip_strerror(archive);
            zip_discard(archive);
        }
    }
    std::string bytes;
    // The zip's contents reach the buffer in zip_close, so it can be read only after a successful
    // close.
    if (why.empty() && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size >= 0) {
            bytes.resize(static_cast<std::size_t>(size));
            if (zip_source_read(buffer, bytes.data(), bytes.size()) != size)
                why = "the package could not be read back from memory";
        }
        zip_source_close(buffer);
    } else if (why.empty()) {
        why = "the package could not be read back from memory";
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    if (!why.empty())
        return why;
    const platform::WriteResult written = platform::WriteFileAtomically(output, bytes);
    if (!written.ok)
        return output.string() + ": " + written.errorText;
    return {};
}

} // namespace package
