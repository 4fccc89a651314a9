#include "PackageCommand.h"

#include "MapChecks.h"
#include "MapReader.h"
#include "Package.h"

#include <filesystem>

namespace package {
namespace fs = std::filesystem;

namespace {

fs::path BaseFolder(const fs::path& map, const std::string& baseGame)
{
    return ModFolderOf(fs::absolute(map)).parent_path() / baseGame;
}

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
    const std::string mapFile = fs::path(command.map).replace_extension(".map").string();
    for (mapview::Problem problem : MissingAssetProblems(plan.assets, mapFile)) {
        if (!command.allowMissing)
            problem.severity = mapview::Severity::Error;
        std::fprintf(out, "%s\n", mapview::FindingLine(problem.file, problem).c_str());
    }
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
    std::fprintf(out, "%s: wrote %s: %s, %s the base game ships left out%s\n", name.c_str(), output.string().c_str(),
                 Plural(plan.entries.size(), "file", "files").c_str(),
                 Plural(static_cast<std::size_t>(plan.assets.fromBaseGame), "file", "files").c_str(),
                 plan.assets.missing.empty()
                     ? ""
                     : (", " + Plural(plan.assets.missing.size(), "file", "files") + " missing").c_str());
    std::fflush(out);
    return 0;
}

std::vector<mapview::Problem> AssetFindings(const std::string& map, const std::string& baseGame)
{
    std::vector<mapview::Problem> findings;
    const fs::path path = fs::absolute(map);
    const fs::path mod = ModFolderOf(path);
    if (mod.empty())
        return findings;
    const mapview::MapFile file = mapview::ReadMapFile(path.string());
    if (file.error)
        return findings; // the checks name the error
    const fs::path base = BaseFolder(path, baseGame);
    std::error_code ec;
    if (!fs::is_directory(base, ec)) {
        mapview::Problem problem;
        problem.stage = "Check";
        problem.text = "the base game's folder " + base.string() +
                       " is not there: the files the map uses were not looked for (the base game is set in "
                       "Directory Options)";
        problem.file = map;
        problem.line = 1;
        findings.push_back(std::move(problem));
        return findings;
    }
    const GameFiles files(mod, base);
    std::vector<std::string> notes;
    const ShaderTable shaders = LoadShaders(files, notes);
    return MissingAssetProblems(FindMapAssets(file, files, shaders), map);
}

} // namespace package
