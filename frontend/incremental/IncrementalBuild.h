#pragma once

#include "BuildChoice.h"
#include "BuildPlan.h"
#include "BuildRecord.h"
#include "ChoiceRecord.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One map's build that redoes only what changed, for the window's Build,
// Rebuild on save, Build all and `orvane --build` alike. The steps:
//
//   IncrementalBuild build(choices, mode, RecordsFolder());
//   if (build.NeedsDecision()) build.Decide();   // reads the map: off the window's thread
//   else build.ReadContentAside();               // the map read beside the build, to be recorded
//   plan = build.Apply(fullPlan);                // the short plan, or the full one unchanged
//   ... the batch file of `plan` runs ...
//   build.Ended(succeeded);                      // the record stored, or forgotten
//
// Decide and ReadContentAside touch nothing but the object, so they may run
// on another thread while the caller waits; nothing else may run meanwhile.
namespace incremental {

enum class IncrementalMode {
    OnlyWhatChanged, // "Only what changed": the record decides the path
    Full,            // "Build fully", `--full`, or the box off: every stage runs, the record is made anew
};

class IncrementalBuild {
public:
    // Takes the full plan's comparable lines (with any port: the lines leave
    // it out) and the paths of the map's outputs from the build's choices.
    // A .bsp entry (BSPC alone) and choices whose plan can't be made build
    // as they always did and keep no record.
    IncrementalBuild(const build::ChoiceRecord& choices, IncrementalMode mode,
                     std::filesystem::path recordsFolder);
    ~IncrementalBuild();
    IncrementalBuild(const IncrementalBuild&) = delete;
    IncrementalBuild& operator=(const IncrementalBuild&) = delete;

    // A .map built with a record there: the path depends on the map's
    // content, which Decide reads. False: the build is full, decided at once
    // (no record, Build fully, the box off, a .bsp entry).
    bool NeedsDecision() const;

    // Reads the record, the map, the outputs' states and the newest asset
    // time, and chooses the path. Without NeedsDecision it only states the
    // full path.
    void Decide();
    // For a full build that keeps a record: reads the map on a thread of its
    // own while the build runs; Ended takes it.
    void ReadContentAside();

    const BuildChoice& Choice() const { return m_choice; }
    // "entities only: 2 items moved"; "full: every stage asked for" for a
    // full build without a decision (box off, Build fully); empty for a
    // .bsp entry, which builds as it always did.
    const std::string& Reason() const { return m_choice.reason; }
    bool UpToDate() const { return m_choice.path == BuildPath::UpToDate; }
    // The map was compared with its record (Decide ran): the reason is news
    // worth a line in the build's log. A build as it always ran, without a
    // record or asked to be full, keeps its log as it always was.
    bool Compared() const { return m_compared; }

    // The plan this build runs: the full one unchanged on the full path, else
    // its short form (see ShortPlan).
    build::BuildPlan Apply(build::BuildPlan full) const;

    // After the build: on success the record of the full build's lines, the
    // map as read and the outputs as left is stored; on a failure, a leak or
    // a stop (any path) the record is forgotten, so the next build is full.
    // What went wrong storing or forgetting, for the caller to tell; empty when
    // nothing did.
    std::string Ended(bool succeeded);

    // The map file this build is about (empty for a .bsp entry).
    const std::string& MapPath() const { return m_mapPath; }

private:
    bool m_keepsRecord = false;
    bool m_hasRecord = true; // a record file is there to compare with
    IncrementalMode m_mode = IncrementalMode::Full;
    std::filesystem::path m_folder;
    std::string m_mapPath;
    std::string m_mapName;
    std::filesystem::path m_bsp;
    std::filesystem::path m_aas;
    std::vector<std::filesystem::path> m_gameFolders;
    StageLines m_stages;
    bool m_bspcOn = false;
    std::string m_q3map2;   // the compiler, whose -help tells whether it has -fixaas
    std::string m_baseGame; // the BaseGame setting, for -fixaas's -fs_basegame
    std::int64_t m_startedAt = 0;
    std::optional<MapContent> m_content;
    // The map file as it was just before its content was read: a map saved
    // after that may differ from what the compiler read, so no record is
    // kept of that build.
    FileState m_mapState;
    std::future<std::optional<MapContent>> m_aside;
    BuildChoice m_choice;
    bool m_ended = false;
    bool m_compared = false;
};

// The short plan of a choice: EntitiesOnly runs BSP with "-onlyents" and
// BSPC with "-reach" when `aasExists` (else "-bsp2aas"), or in its place
// Q3Map2's "-fixaas" when `fixAas` (the BSP stage's game switches, and
// "-fs_basegame" for `baseGame`: see build::FixAasInsteadOfBspc), VIS and
// LIGHT skipped "skipped (unchanged)"; EntitiesAndLight the same with LIGHT
// running; UpToDate every stage skipped; Full the plan unchanged. Custom
// lines go with their stage; the game line stays.
build::BuildPlan ShortPlan(build::BuildPlan full, const BuildChoice& choice, std::string_view baseGame = {});

// The record's form of a plan's comparable lines: stage key to line.
StageLines StageLinesOf(const build::BuildPlan& plan);

// The folders whose shaders and textures the compiler reads for a map of
// `mod`: the mod's and the base game's (`baseGame` when the compiler is
// told it, else that of the -game named by `compGame`, "baseq3" for Quake
// III or none named: see build::CompilerBaseFolder), under gameDir.
std::vector<std::filesystem::path> AssetFolders(const std::string& gameDir, const std::string& mod,
                                                const std::string& baseGame, const std::string& compGame);

} // namespace incremental
