/*
 * Packs a map from the command line and looks up the files a map uses before a build.
 * RunPackageCommand resolves the paths, has PlanPackage gather the contents, prints what the plan
 * found, and calls WritePackage only once no error or unallowed missing file stands in the way.
 * CheckMapAssets looks for missing files without making a package, and AssetFindings reads the map
 * from disk and hands it to CheckMapAssets. Both routes find the base game as a sibling of the mod
 * folder through BaseFolder.
 */
#include "PackageCommand.h"

#include "MapChecks.h"
#include "MapReader.h"
#include "Package.h"
#include "TextUtil.h"

#include <filesystem>

namespace package {
namespace fs = std::filesystem;

namespace {

// For /q3/mymod/maps/box.map and "baseq3", ModFolderOf gives /q3/mymod, its parent is /q3, and the
// result is /q3/baseq3. Outside a maps folder only the bare base game name is left, so callers
// test ModFolderOf as well.
fs::path BaseFolder(const fs::path& map, const std::string& baseGame)
{
    return ModFolderOf(fs::absolute(map)).parent_path() / baseGame;
}

// The verb can be part of the phrase: with "file is" and "files are", 1 gives "1 file is" and 3
// gives "3 files are".
std::string Plural(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

int RunPackageCommand(const PackageCommand& command, std::FILE* out, std::FILE* err)
{
    const fs::path map = fs::absolute(command.map);
    const std::string name = map.stem().string();
    const fs::path output = command.output.empty() ? fs::current_path() / (name + ".pk3") : fs::absolute(command.output);
    PackageRequest request;
    request.map = map;
    request.baseFolder = BaseFolder(map, command.baseGame);
    request.output = output;
    std::error_code ec;
    // The error_code overload returns false instead of throwing. A map outside a maps folder
    // passes this test and is left to PlanPackage.
    if (!ModFolderOf(map).empty() && !fs::is_directory(request.baseFolder, ec)) {
        std::fprintf(err, "orvane: the base game's folder %s is not there, so what it ships can't be left out "
                          "(the base game is set in Directory Options)\n",
                     request.baseFolder.string().c_str());
        return 1;
    }
    const PackagePlan plan = PlanPackage(request);
    if (!plan.error.empty()) {
        std::fprintf(err, "orvane: %s: %s\n", name.c_str(), plan.error.c_str());
        return 1;
    }
    for (const std::string& warning : plan.warnings)
        std::fprintf(out, "%s: warning: %s\n", name.c_str(), warning.c_str());
    // Findings name the .map even when the command names the .bsp, and keep the path as typed:
    // maps/box.bsp is reported as maps/box.map.
    const std::string mapFile = fs::path(command.map).replace_extension(".map").string();
    for (mapview::Problem problem : MissingAssetProblems(plan.assets, mapFile)) {
        if (!command.allowMissing)
            problem.severity = mapview::Severity::Error;
        std::fprintf(out, "%s\n", mapview::FindingLine(problem.file, problem).c_str());
    }
    // Tested after the loop above, so every missing file is listed before the run gives up.
    if (!plan.assets.missing.empty() && !command.allowMissing) {
        std::fprintf(out, "%s: not packed: %s missing (--allow-missing packs the map all the same)\n", name.c_str(),
                     Plural(plan.assets.missing.size(), "file is", "files are").c_str());
        std::fflush(out);
        return 1;
    }
    const std::string failure = WritePackage(output, plan);
    if (!failure.empty()) {
        std::fprintf(err, "orvane: %s: the package was not written: %s\n", name.c_str(), failure.c_str());
        return 1;
    }
    for (const PackageEntry& entry : plan.entries)
        std::fprintf(out, "  %s (%s)\n", entry.name.c_str(), entry.source.c_str());
    // The strings behind these c_str() calls are temporaries that live until the whole fprintf
    // call ends; moving one into a pointer variable first would leave it dangling.
    std::fprintf(out, "%s: wrote %s: %s, %s the base game ships left out%s\n", name.c_str(), output.string().c_str(),
                 Plural(plan.entries.size(), "file", "files").c_str(),
                 Plural(static_cast<std::size_t>(plan.assets.fromBaseGame), "file", "files").c_str(),
                 plan.assets.missing.empty()
                     ? ""
                     : (", " + Plural(plan.assets.missing.size(), "file", "files") + " missing").c_str());
    std::fflush(out);
    return 0;
}

AssetCheck CheckMapAssets(const mapview::MapFile& file, const std::string& mapPath, const std::string& baseGame)
{
    AssetCheck check;
    const fs::path path = fs::absolute(mapPath);
    const fs::path mod = ModFolderOf(path);
    if (mod.empty() || file.error)
        return check; // the checks name a map that can't be read
    const fs::path base = BaseFolder(path, baseGame);
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        check.note = "the base game's folder " + base.string() +
                     " is not there: the files the map uses were not looked for (the base game is set in "
                     "Directory Options)";
        return check;
    }
    bool packed = false;
    // One .pk3 is enough to end the search. The extension is compared in lower case, so PAK0.PK3
    // counts, while a folder with such a name doesn't.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end && !packed; it.increment(ec)) {
        std::string extension = it->path().extension().string();
        packed = text::LowerCase(extension) == ".pk3" && it->is_regular_file(ec);
    }
    if (!packed) {
        check.note = "the base game's folder " + base.string() +
                     " holds no .pk3 files: the files the map uses were not looked for (the base game is set in "
                     "Directory Options)";
        return check;
    }
    const GameFiles files(mod, base);
    std::vector<std::string> notes;
    const ShaderTable shaders = LoadShaders(files, notes);
    check.problems = MissingAssetProblems(FindMapAssets(file, files, shaders), mapPath);
    return check;
}

std::vector<mapview::Problem> AssetFindings(const std::string& map, const std::string& baseGame)
{
    const fs::path path = fs::absolute(map);
    if (ModFolderOf(path).empty())
        return {};
    const mapview::MapFile file = mapview::ReadMapFile(path.string());
    AssetCheck check = CheckMapAssets(file, map, baseGame);
    // A note is set only on returns made before any lookup, so the result holds either this one
    // finding or the missing assets, not both.
    if (!check.note.empty()) {
        mapview::Problem problem;
        problem.stage = "Check";
        problem.text = check.note;
        problem.file = map;
        problem.line = 1;
        check.problems.push_back(std::move(problem));
    }
    return check.problems;
}

} // namespace package
